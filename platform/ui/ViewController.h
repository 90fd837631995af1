#pragma once
// A screen: lazily loaded root view (loadView, viewDidLoad), the appearance cycle (will/did
// appear and disappear with the animated flag, in the platform's order), layout callbacks,
// child controllers (automatic or manual appearance forwarding), orientations, the status
// bar preference and modal presentation (nested; a new presentation may start in a
// dismissal's completion). Animated transitions take kTransitionSeconds on
// foundation::Clock. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Responder.h"

namespace ui {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class View;

enum class ModalPresentationStyle : unsigned char { FullScreen = 0, OverFullScreen, OverCurrentContext };
enum class ModalTransitionStyle : unsigned char { CoverVertical = 0, CrossDissolve };

class ViewController : public Responder {
 public:
  ViewController();
  ~ViewController() override;

  std::shared_ptr<View> view();
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);
  void loadViewIfNeeded() { view(); }

  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}

  const std::string& title() const { return title_; }
  virtual void setTitle(std::string title);
  NavigationItem& navigationItem();
  TabBarItem& tabBarItem();

  // Children.
  ViewController* parentViewController() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
  virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
  // When false, the parent calls begin/endAppearanceTransition on its children itself.
  virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  bool isAppeared() const { return appearance_ == Appearance::Appeared; }
  bool isAppearingOrAppeared() const {
    return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing;
  }

  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;
  bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
  void setHidesBottomBarWhenPushed(bool h) { hidesBottomBarWhenPushed_ = h; }

  virtual InterfaceOrientationMask supportedInterfaceOrientations() const { return InterfaceOrientations::Portrait; }
  virtual bool shouldAutorotate() const { return false; }
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  virtual bool prefersStatusBarHidden() const { return false; }

  // Presentation. Presenting from a child presents from its outermost parent. A controller
  // that already presents one logs and ignores a second request (no completion), as the
  // platform does; present from the presented one to nest.
  void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion = {});
  // Dismisses what this controller presents or, when it presents nothing, itself.
  // The completion runs after the screens are gone (at once when there is nothing to dismiss).
  void dismissViewController(bool animated, std::function<void()> completion = {});
  ViewController* presentedViewController() const { return presented_.get(); }
  std::shared_ptr<ViewController> presentedViewControllerShared() const { return presented_; }
  ViewController* presentingViewController() const;
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
  ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }

  Responder* nextResponder() const override;

  static constexpr double kTransitionSeconds = 0.35;

 protected:
  // The children that follow this controller's appearance: by default the loaded children
  // whose views are inside this view; containers return their visible child.
  virtual std::vector<ViewController*> appearanceChildren() const;
  // Containers manage their children's appearance themselves.
  virtual bool managesChildAppearance() const { return false; }

 private:
  friend class View;
  friend class Window;
  enum class Appearance : unsigned char { Disappeared = 0, Appearing, Appeared, Disappearing };
  void rootViewWindowChanged(bool inWindow, bool before);
  void tearDownPresentations();
  ViewController* outermost();

  std::shared_ptr<View> view_;
  std::string title_;
  std::unique_ptr<NavigationItem> navigationItem_;
  std::unique_ptr<TabBarItem> tabBarItem_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  bool hidesBottomBarWhenPushed_ = false;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
  ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
};

}  // namespace ui
