#pragma once
// A stack of screens under a navigation bar: push, pop, pop-to, pop-to-root and replacing
// the stack, animated (kTransitionSeconds on foundation::Clock) or not, with the platform's
// appearance order (push: old will-disappear, new will-appear, old did-disappear, new
// did-appear). A push or pop during a running transition completes that one first. A
// screen with hidesBottomBarWhenPushed above the root hides the tab bar. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

namespace ui {

class NavigationBar;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
  virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
};

class NavigationController : public ViewController {
 public:
  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> root);
  ~NavigationController() override;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  // The top screen, or what it presents.
  ViewController* visibleViewController() const;

  void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);

  NavigationBar& navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);
  // The frame a screen's view takes (under a translucent bar: everything).
  Rect contentFrame() const;
  bool isTransitioning() const { return static_cast<bool>(transitionEnd_); }

  void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

  void loadView() override;
  InterfaceOrientationMask supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override;
  StatusBarStyle preferredStatusBarStyle() const override;

 protected:
  std::vector<ViewController*> appearanceChildren() const override;
  bool managesChildAppearance() const override { return true; }

 private:
  // Moves from `from` (may be null) to the new top, removing `removed` at the end.
  void transition(std::shared_ptr<ViewController> from, std::vector<std::shared_ptr<ViewController>> removed,
                  bool push, bool animated);
  void finishTransition();
  void updateBar();
  void layoutContent();

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
  std::function<void()> transitionEnd_;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
};

}  // namespace ui
