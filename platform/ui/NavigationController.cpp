/*
 * Keeps a stack of child screens and shows the last one's view beneath the bar. Push, pop and
 * replace first finish a running transition, then change stack_ at once and call transition, which
 * places the new view, sends the appearance calls and stores the closing work in transitionEnd_.
 * finishTransition runs that work directly, when the slide ends, or when the next stack change
 * arrives. Until then stack_ already names the new top while the old view may still be on screen.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"

namespace ui {

namespace {
class ContainerView : public View {
 public:
  explicit ContainerView(NavigationController* owner) : View(Screen::main().bounds()), owner_(owner) {}
  void layoutSubviews() override {
    const Rect content = owner_->contentFrame();
    for (const auto& c : owner_->childViewControllers()) {
      // Views being animated are left alone, or a layout pass during a slide would snap them to
      // their final place. Views of screens lower in the stack are not in this container and are
      // skipped too.
      if (auto v = c->viewIfLoaded(); v && v->superview() == this && !v->hasAnimations()) v->setFrame(content);
    }
  }

 private:
  NavigationController* owner_;
};
}  // namespace

NavigationController::NavigationController() = default;

// The root joins the stack without a transition; loadView attaches its view later. A null root
// leaves the stack empty.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  if (root) {
    addChildViewController(root);
    stack_.push_back(root);
  }
}

// The bar is shared and can outlive this object, for instance in a running hide animation. Showing
// null items drops the back action and change handler while the items still exist.
NavigationController::~NavigationController() {
  if (bar_) bar_->showItems(nullptr, nullptr, {});
}

void NavigationController::loadView() {
  auto v = std::make_shared<ContainerView>(this);
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
  // The bar goes in first because screens are inserted below it.
  v->addSubview(std::static_pointer_cast<View>(navigationBar().shared_from_this()));
  if (!stack_.empty()) {
    auto top = stack_.back()->view();
    top->setFrame(contentFrame());
    v->insertSubviewBelow(top, bar_.get());
    stack_.back()->didMoveToParentViewController(this);
  }
  updateBar();
}

NavigationBar& NavigationController::navigationBar() {
  if (!bar_) bar_ = std::make_shared<NavigationBar>();
  return *bar_;
}

ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  if (auto* p = presentedViewController()) return p;
  return top;
}

// Only a visible, opaque bar takes space from the screen: if it ends at 64 in a view 568 tall, the
// content starts at 64 and is 504 tall. The height never goes below zero.
Rect NavigationController::contentFrame() const {
  const Rect b = viewIfLoaded() ? viewIfLoaded()->bounds() : Screen::main().bounds();
  if (barHidden_ || !bar_ || bar_->isTranslucent()) return b;
  const double top = bar_->frame().maxY();
  return {b.x(), b.y() + top, b.width(), std::max(0.0, b.height() - top)};
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  // Set before any fade, so the layout requested at the end already uses the new content frame.
  barHidden_ = hidden;
  auto& bar = navigationBar();
  if (!animated) {
    bar.setHidden(hidden);
  } else {
    // The bar has to be visible while it fades out; it is really hidden only in the completion.
    bar.setHidden(false);
    const double targetAlpha = hidden ? 0 : 1;
    View::animate(0.2, [&bar, targetAlpha] { bar.setAlpha(targetAlpha); },
                  [b = std::static_pointer_cast<View>(bar.shared_from_this()), hidden](bool) {
                    // Alpha returns to 1 after hiding, so that a later unanimated show does not
                    // bring back a transparent bar. The captured pointer keeps the bar alive until
                    // then.
                    b->setHidden(hidden);
                    b->setAlpha(1);
                  });
  }
  if (isViewLoaded()) view()->setNeedsLayout();
}

// Empty during a transition, because transition sends the begin and end calls to both screens
// itself.
std::vector<ViewController*> NavigationController::appearanceChildren() const {
  if (stack_.empty() || isTransitioning()) return {};
  return {stack_.back().get()};
}

// Has to run after each stack change, since the bar keeps raw pointers to items owned by the
// screens. The tab bar is updated here too, as its visibility depends on the stack.
void NavigationController::updateBar() {
  if (!bar_) return;
  NavigationItem* top = stack_.empty() ? nullptr : &stack_.back()->navigationItem();
  NavigationItem* prev = stack_.size() < 2 ? nullptr : &stack_[stack_.size() - 2]->navigationItem();
  bar_->showItems(top, prev, [this] { popViewController(true); });
  if (auto* tab = tabBarController()) tab->updateTabBarVisibility();
}

void NavigationController::finishTransition() {
  if (!transitionEnd_) return;
  // The closure is taken out and the member cleared before it runs, so callbacks inside it see no
  // transition running and a nested call cannot run it twice.
  auto end = std::move(transitionEnd_);
  transitionEnd_ = nullptr;
  end();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
  if (!vc) return;
  // Finishing first gives the checks below a settled stack and parent links.
  finishTransition();
  if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end() || vc->parentViewController()) {
    foundation::logWarning("NavigationController", "push ignored: the screen is already in a stack");
    return;
  }
  auto from = stack_.empty() ? nullptr : stack_.back();
  addChildViewController(vc);
  stack_.push_back(vc);
  transition(from, {}, true, animated);
}

// The root is never popped; with fewer than two screens the result is null. Otherwise one screen
// is removed, so front is the old top.
std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  finishTransition();
  if (stack_.size() < 2) return nullptr;
  auto popped = popToViewController(stack_[stack_.size() - 2].get(), animated);
  return popped.empty() ? nullptr : popped.front();
}

// Returns the removed screens from bottom to top: popping A, B, C, D to B returns C and D, with D
// as the one sliding away. A target that is absent or already on top changes nothing and returns
// an empty list.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* target,
                                                                                         bool animated) {
  finishTransition();
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& c) { return c.get() == target; });
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  for (auto& r : removed) r->willMoveToParentViewController(nullptr);
  transition(from, removed, false, animated);
  return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list, bool animated) {
  finishTransition();
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  auto from = stack_.empty() ? nullptr : stack_.back();
  std::vector<std::shared_ptr<ViewController>> removed;
  for (auto& c : stack_) {
    if (std::find(list.begin(), list.end(), c) == list.end()) {
      c->willMoveToParentViewController(nullptr);
      removed.push_back(c);
    }
  }
  for (auto& c : list) {
    if (c->parentViewController() != this) addChildViewController(c);
  }
  // The slide is a push if nothing was showing or the old top stays in the list, else a pop. From
  // A, B, the list A, B, C pushes, while A, C pops because B is gone.
  const bool push = !from || std::find(list.begin(), list.end(), from) != list.end();
  stack_ = std::move(list);
  // With the same top no view has to move, so removed screens are detached at once. The bar is
  // still updated because the screen below, which titles the back button, may differ.
  if (!stack_.empty() && stack_.back() == from) {
    for (auto& r : removed) r->removeFromParentViewController();
    updateBar();
    return;
  }
  transition(from, removed, push, animated);
}

// Expects stack_ to hold the new order already, as it takes the new top from there. The delegate
// hears "will show" before the appearance calls and "did show" after all other closing work.
void NavigationController::transition(std::shared_ptr<ViewController> from,
                                      std::vector<std::shared_ptr<ViewController>> removed, bool push, bool animated) {
  auto to = stack_.empty() ? nullptr : stack_.back();
  if (!isViewLoaded()) {
    // Not on screen yet: only the bookkeeping.
    for (auto& r : removed) r->removeFromParentViewController();
    if (push && to) to->didMoveToParentViewController(this);
    return;
  }
  auto container = view();
  // Read once and captured, so that begin and end calls stay paired even if this controller's own
  // visibility changes during the slide.
  const bool onScreen = isAppearingOrAppeared();
  if (to) {
    // The tab bar shows or hides for the new top first, and this controller's view takes the
    // height that leaves, so a screen pushed with hidesBottomBarWhenPushed is sized to the
    // bottom of the screen before it hears "will appear" (and one popped back to, above it).
    if (auto* tab = tabBarController(); tab && tab->isViewLoaded()) {
      tab->updateTabBarVisibility();
      tab->view()->layoutIfNeeded();
    }
    auto v = to->view();
    v->setFrame(contentFrame());
    container->insertSubviewBelow(v, bar_.get());
  }
  if (auto d = delegate_.lock(); d && to) d->willShowViewController(*this, *to, animated);
  if (onScreen && from) from->beginAppearanceTransition(false, animated);
  if (onScreen && to) to->beginAppearanceTransition(true, animated);
  updateBar();

  auto self = sharedAs<NavigationController>();
  std::weak_ptr<NavigationController> weak = self;
  // Holds the screens strongly, so a popped one lives until the end, but this controller weakly,
  // since the closure is stored in it and would otherwise keep it alive.
  transitionEnd_ = [weak, from, to, removed, push, onScreen, animated] {
    auto nav = weak.lock();
    if (!nav) return;
    const Rect content = nav->contentFrame();
    if (from && from != to) {
      if (auto v = from->viewIfLoaded()) {
        // When a slide is cut short, the views must leave their animated positions and take the
        // final frame.
        v->removeAllAnimations();
        v->removeFromSuperview();
        v->setFrame(content);
      }
    }
    if (to) {
      if (auto v = to->viewIfLoaded()) {
        v->removeAllAnimations();
        v->setFrame(content);
      }
    }
    if (onScreen && from) from->endAppearanceTransition();
    for (auto& r : removed) {
      // Only views still in this container are taken out; one hosted elsewhere stays put.
      if (auto v = r->viewIfLoaded(); v && v->superview() == nav->viewIfLoaded().get()) v->removeFromSuperview();
      r->removeFromParentViewController();
    }
    if (onScreen && to) to->endAppearanceTransition();
    if (push && to) to->didMoveToParentViewController(nav.get());
    if (auto d = nav->delegate_.lock(); d && to) d->didShowViewController(*nav, *to, animated);
  };
  // A slide needs two screens; without them, or unanimated, the transition completes before the
  // call returns.
  if (!animated || !from || !to) {
    finishTransition();
    return;
  }
  const Rect content = contentFrame();
  auto fromView = from->view();
  auto toView = to->view();
  const double w = content.width();
  // The lower screen moves a third as far as the upper. At width 320 a push starts the new view at
  // 320 and moves the old to about -107; a pop does the reverse. Setting the start unanimated
  // keeps it out of any surrounding animation.
  View::performWithoutAnimation([&] { toView->setFrame(content.offsetBy(push ? w : -w / 3, 0)); });
  // On a pop the old view slides off above the new one, which was just inserted directly under the
  // bar and so has to go lower.
  if (!push) container->insertSubviewBelow(toView, fromView.get());
  View::animate(
      kTransitionSeconds, 0, AnimationOption::CurveEaseOut,
      [fromView, toView, content, w, push] {
        toView->setFrame(content);
        fromView->setFrame(content.offsetBy(push ? -w / 3 : w, 0));
      },
      [weak](bool) {
        if (auto nav = weak.lock()) nav->finishTransition();
      });
}

// The top screen decides, and during a slide that is already the new one.
InterfaceOrientationMask NavigationController::supportedInterfaceOrientations() const {
  return stack_.empty() ? ViewController::supportedInterfaceOrientations()
                        : stack_.back()->supportedInterfaceOrientations();
}

bool NavigationController::shouldAutorotate() const {
  return stack_.empty() ? false : stack_.back()->shouldAutorotate();
}

// Before the bar exists the shared appearance is read instead, since a new bar would copy it. A
// visible black bar overrides the screen's own wish.
StatusBarStyle NavigationController::preferredStatusBarStyle() const {
  // A black bar behind the status bar asks for light content, as the bar's own look.
  const BarStyle barStyle = bar_ ? bar_->style().barStyle : NavigationBar::appearance().barStyle;
  if (barStyle == BarStyle::Black && !barHidden_) return StatusBarStyle::LightContent;
  return stack_.empty() ? StatusBarStyle::Default : stack_.back()->preferredStatusBarStyle();
}

}  // namespace ui
