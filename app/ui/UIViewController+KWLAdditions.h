#pragma once
// What every screen shares in its navigation set-up. Main thread only.
#include <functional>
#include <memory>

namespace ui {
class BarButtonItem;
class View;
class ViewController;
}  // namespace ui

// Puts the one back button ("icon_nav_back" on a 22-point button that takes touches over
// 44 by 44 points) as the screen's left bar item, replacing any earlier one. Each tap
// calls `action` with the bar item, or with null once the item is gone; the button keeps
// the action, and holds the item weakly.
void kwl_addBackButtonWithAction(ui::ViewController& controller,
                                 std::function<void(std::shared_ptr<ui::BarButtonItem>)> action);

// What a custom transition is given: the two screens and, when the context offers them,
// their views.
class KWLTransitionContext {
 public:
  virtual ~KWLTransitionContext() = default;
  virtual ui::ViewController* fromViewController() const = 0;
  virtual ui::ViewController* toViewController() const = 0;
  // Whether the context answers viewForKey.
  virtual bool answersViewForKey() const { return false; }
  virtual std::shared_ptr<ui::View> viewForKey(bool fromView) const {
    (void)fromView;
    return nullptr;
  }
};

// The view a custom transition animates for `controller`: the context's from-view when it is
// the from-screen, else its to-view, when the context offers views; else the screen's view.
std::shared_ptr<ui::View> kwl_viewForTransitionContext(ui::ViewController& controller,
                                                        const KWLTransitionContext& context);
