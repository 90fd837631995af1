#pragma once
// Tabs of screens over a tab bar: the screens, the selected index, a delegate asked before
// and told after a selection the user makes (selection by code asks nobody), and the bar
// hidden while the selected navigation stack shows a screen that hides the bottom bar.
// An opaque bar shortens the screens above it. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBar;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
  virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
 public:
  TabBarController();
  ~TabBarController() override;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  std::size_t selectedIndex() const { return selected_; }
  void setSelectedIndex(std::size_t index);
  ViewController* selectedViewController() const;
  void setSelectedViewController(const ViewController* controller);

  TabBar& tabBar();
  void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
  // A tap on the item at `index`, as the user makes it (asks and tells the delegate).
  void userSelectedIndex(std::size_t index);
  // Re-reads hidesBottomBarWhenPushed of the selected stack.
  void updateTabBarVisibility();
  Rect contentFrame() const;

  void loadView() override;
  InterfaceOrientationMask supportedInterfaceOrientations() const override;
  StatusBarStyle preferredStatusBarStyle() const override;

 protected:
  std::vector<ViewController*> appearanceChildren() const override;
  bool managesChildAppearance() const override { return true; }

 private:
  void show(std::size_t index, bool notifyAppearance);
  void rebuildItems();

  std::vector<std::shared_ptr<ViewController>> tabs_;
  std::size_t selected_ = 0;
  std::shared_ptr<TabBar> bar_;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
