#pragma once
// A window: the root of a view tree, sized to the screen. It holds a root view controller
// (replaced wholesale), delivers touches by hit testing through gesture recognisers to
// views, and runs the coalesced layout pass. Windows become visible with makeKeyAndVisible()
// or setHidden(false); the application lists visible windows. Main thread only.
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

class ViewController;

class Window : public View {
 public:
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // The old root's view leaves (with its presented screens); the new one fills the window.
  void setRootViewController(std::shared_ptr<ViewController> controller);

  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  void setHidden(bool hidden) override;
  double windowLevel() const { return level_; }
  void setWindowLevel(double level) { level_ = level; }
  static constexpr double kLevelNormal = 0;
  static constexpr double kLevelStatusBar = 1000;
  static constexpr double kLevelAlert = 2000;

  // Touch input in window coordinates. Each entry is (touch id, point); ids stay the same
  // from Began to Ended. Returns the view the first new touch hit (or null).
  View* sendTouches(TouchPhase phase, const std::vector<std::pair<int, Point>>& touches);
  // Lays out every window that asked for it (also runs after the current task).
  void scheduleLayoutPass();
  static void layoutAllWindows();

  // The presented screens above the root, bottom first (maintained by controllers).
  void addPresentationView(const std::shared_ptr<View>& view);

 private:
  friend class ViewController;
  struct TouchRoute {
    std::shared_ptr<Touch> touch;
    std::shared_ptr<View> view;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool cancelledForView = false;
  };
  void deliver(TouchPhase phase, const TouchSet& touches);
  void rootAppearance(bool appearing);

  std::shared_ptr<ViewController> root_;
  double level_ = kLevelNormal;
  std::map<int, TouchRoute> routes_;
  double lastTapTime_ = -1;
  Point lastTapPoint_;
  int lastTapCount_ = 0;
  bool layoutScheduled_ = false;
  bool rootVisible_ = false;
};

}  // namespace ui
