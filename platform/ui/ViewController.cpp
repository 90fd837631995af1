/*
 * Gives a controller its root view on first use, links it to parent and children, and steps it
 * through appearing and disappearing. Each transition is a begin and end pair that moves
 * appearance_ and is forwarded to children whose views sit in this view's tree. Modal state lives
 * on the outermost controller of a parent chain: an owning link to the presented controller and a
 * weak link back. Presenting and dismissing begin the transitions at once, and a finish step ends
 * them, immediately or when the animation completes.
 */
#include "platform/ui/ViewController.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

ViewController::ViewController() = default;

ViewController::~ViewController() {
  // Children are shared and may outlive this controller, so their plain parent pointers are
  // cleared.
  for (auto& c : children_) c->parent_ = nullptr;
  // The view may outlive this controller too, or already belong to another one, so only a back
  // pointer that still names this is cleared.
  if (view_ && view_->controller_ == this) view_->setControllerOf(nullptr);
}

// Loads the view on first call. A loadView override must not call view() before it has set one,
// since view_ is still null and the call would recurse.
std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    // Covers a loadView that set no view, so viewDidLoad can rely on one being there.
    if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
    viewDidLoad();
  }
  return view_;
}

// Passing null drops the view, and the next view() call loads again.
void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->controller_ == this) view_->setControllerOf(nullptr);
  view_ = std::move(view);
  if (view_) view_->setControllerOf(this);
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Screen::main().bounds());
  v->setBackgroundColor(Color::clearColor());
  setView(v);
}

void ViewController::setTitle(std::string title) {
  title_ = title;
  if (navigationItem_) navigationItem_->setTitle(title);
  else navigationItem().setTitle(title);
}

NavigationItem& ViewController::navigationItem() {
  if (!navigationItem_) {
    // Created on demand with the current title; later changes arrive through setTitle.
    navigationItem_ = std::make_unique<NavigationItem>();
    navigationItem_->setTitle(title_);
  }
  return *navigationItem_;
}

TabBarItem& ViewController::tabBarItem() {
  if (!tabBarItem_) {
    tabBarItem_ = std::make_unique<TabBarItem>();
    tabBarItem_->setTitle(title_);
  }
  return *tabBarItem_;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  // Null, this controller itself and an existing child are ignored, so children_ holds no
  // duplicates.
  if (!child || child.get() == this) return;
  if (child->parent_ == this) return;
  if (child->parent_) child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  child->parent_ = this;
  children_.push_back(child);
}

void ViewController::removeFromParentViewController() {
  ViewController* p = parent_;
  if (!p) return;
  // Keeps this controller alive when the parent held the last other reference; without it the
  // erase could destroy the object before the hook below runs.
  auto keep = sharedAs<ViewController>();
  parent_ = nullptr;
  p->children_.erase(std::remove(p->children_.begin(), p->children_.end(), keep), p->children_.end());
  didMoveToParentViewController(nullptr);
}

// The search starts at the parent, so a navigation controller does not find itself; the nearest
// one wins.
NavigationController* ViewController::navigationController() const {
  for (ViewController* p = parent_; p; p = p->parent_) {
    if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
  }
  return nullptr;
}

TabBarController* ViewController::tabBarController() const {
  for (ViewController* p = parent_; p; p = p->parent_) {
    if (auto* t = dynamic_cast<TabBarController*>(p)) return t;
  }
  return nullptr;
}

std::vector<ViewController*> ViewController::appearanceChildren() const {
  std::vector<ViewController*> out;
  if (!shouldAutomaticallyForwardAppearanceMethods() || !view_) return out;
  for (const auto& c : children_) {
    // Reads view_ directly so that forwarding an appearance change never loads a child's view.
    if (c->view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c.get());
  }
  return out;
}

// Repeating the current direction does nothing. A reversal is allowed midway: Appearing followed
// by begin(false) becomes Disappearing, and the next end reports viewDidDisappear with no
// viewDidAppear in between.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    // Forces loading, so viewDidLoad comes before viewWillAppear.
    view();
    appearance_ = Appearance::Appearing;
    appearanceAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    appearance_ = Appearance::Disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  for (ViewController* c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

// Uses the animated flag stored by begin. With no transition pending it returns without reaching
// the children, so a surplus call is harmless.
void ViewController::endAppearanceTransition() {
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    return;
  }
  for (ViewController* c : appearanceChildren()) c->endAppearanceTransition();
}

// Takes one call before and one after the window change, giving the begin and end halves of an
// unanimated transition.
void ViewController::rootViewWindowChanged(bool inWindow, bool before) {
  ViewController* p = parent_;
  if (!p || p->managesChildAppearance() || !p->shouldAutomaticallyForwardAppearanceMethods()) return;
  // A parent that is itself in transition forwards to its children, so only a settled, visible
  // parent leaves the job to this path.
  if (p->appearance_ != Appearance::Appeared) return;
  if (before) beginAppearanceTransition(inWindow, false);
  else endAppearanceTransition();
}

Responder* ViewController::nextResponder() const {
  if (view_ && view_->superview()) return view_->superview();
  if (parent_) return parent_;
  return nullptr;
}

// --- Presentation ------------------------------------------------------------------------

ViewController* ViewController::outermost() {
  ViewController* vc = this;
  while (vc->parent_) vc = vc->parent_;
  return vc;
}

// The link is weak, so the result is null once the presenter is gone, and the returned pointer
// does not keep it alive.
ViewController* ViewController::presentingViewController() const {
  const ViewController* vc = this;
  while (vc->parent_) vc = vc->parent_;
  return vc->presenting_.lock().get();
}

namespace {
std::string describe(const ViewController& vc) {
  int status = 0;
  // The demangled name is allocated with malloc and must be freed; it is null on failure, which
  // free accepts.
  char* name = abi::__cxa_demangle(typeid(vc).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(vc).name();
  std::free(name);
  return out + (vc.title().empty() ? "" : " \"" + vc.title() + "\"");
}
}  // namespace

// Calls made on a child act for its outermost ancestor. A refused request returns without running
// the completion.
void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
  if (!controller) return;
  ViewController* presenter = outermost();
  if (presenter->presented_) {
    foundation::logWarning("ViewController", "present ignored: " + describe(*presenter) + " already presents " +
                                                 describe(*presenter->presented_));
    return;
  }
  if (controller->presenting_.lock() || controller->parent_) {
    foundation::logWarning("ViewController", "present ignored: " + describe(*controller) + " is already shown");
    return;
  }
  // Checks isViewLoaded first so that a refused request does not load the presenter's view.
  Window* window = presenter->isViewLoaded() ? presenter->view_->window() : nullptr;
  if (!window) {
    foundation::logWarning("ViewController",
                           "present ignored: " + describe(*presenter) + " is not in a window; completion dropped");
    return;
  }
  auto presenterShared = presenter->sharedAs<ViewController>();
  presenter->presented_ = controller;
  // Both links are set before view() below, so loadView and viewDidLoad can already see who is
  // presenting.
  controller->presenting_ = presenterShared;
  controller->beingPresented_ = true;
  // Only a full screen presentation hides the presenter; under other styles it stays Appeared and
  // gets no appearance calls.
  const bool covers = controller->presentationStyle_ == ModalPresentationStyle::FullScreen;
  auto v = controller->view();
  window->addPresentationView(v);
  if (covers) presenter->beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);

  // The captured shared pointers keep both controllers alive until the animation ends.
  auto finish = [presenterShared, controller, covers, completion = std::move(completion)]() {
    controller->beingPresented_ = false;
    controller->endAppearanceTransition();
    if (covers) presenterShared->endAppearanceTransition();
    if (completion) completion();
  };
  if (!animated) {
    finish();
    return;
  }
  const Rect end = window->bounds();
  if (controller->transitionStyle_ == ModalTransitionStyle::CrossDissolve) {
    // Sets the starting value at once, even when the caller is inside an animation block.
    View::performWithoutAnimation([&] { v->setAlpha(0); });
    View::animate(kTransitionSeconds, [v] { v->setAlpha(1); }, [finish](bool) { finish(); });
  } else {
    // Starts one window height down: in a window 800 points tall the view slides from y = 800 to y
    // = 0.
    View::performWithoutAnimation([&] { v->setFrame(end.offsetBy(0, end.height())); });
    // The finished flag is ignored, so an animation cut short still ends the transitions and runs
    // the completion.
    View::animate(kTransitionSeconds, 0, AnimationOption::CurveEaseOut, [v, end] { v->setFrame(end); },
                  [finish](bool) { finish(); });
  }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  ViewController* self = outermost();
  // Which presenter's chain goes away: ours when we present, else the one that presented us.
  std::shared_ptr<ViewController> presenter;
  // If A presents B and B presents C, dismissing on A removes B and C, while dismissing on B or C
  // removes only C.
  if (self->presented_) presenter = self->sharedAs<ViewController>();
  else presenter = self->presenting_.lock();
  if (!presenter || !presenter->presented_) {
    // With nothing to dismiss, the completion still runs at once.
    if (completion) completion();
    return;
  }
  std::vector<std::shared_ptr<ViewController>> chain;
  for (auto vc = presenter->presented_; vc; vc = vc->presented_) chain.push_back(vc);
  auto top = chain.back();
  if (top->beingDismissed_ || chain.front()->beingDismissed_) {
    foundation::logWarning("ViewController", "dismiss ignored: " + describe(*top) + " is already being dismissed");
    return;
  }
  for (auto& vc : chain) vc->beingDismissed_ = true;
  // The first controller in the chain is the one that covered the presenter, so its style decides
  // whether the presenter reappears.
  const bool uncovers = chain.front()->presentationStyle_ == ModalPresentationStyle::FullScreen;
  // Only the topmost controller gets an animated transition; those between it and the presenter
  // leave in the finish step.
  top->beginAppearanceTransition(false, animated);
  if (uncovers) presenter->beginAppearanceTransition(true, animated);

  auto finish = [presenter, chain, top, uncovers, completion = std::move(completion)]() {
    // Runs from the top down. The chain vector owns the controllers, so resetting the links cannot
    // destroy one that is still to be visited.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      auto& vc = *it;
      if (vc->view_) vc->view_->removeFromSuperview();
      // Controllers hidden by a full screen one are already Disappeared; those still visible under
      // another style get their pair of calls here.
      if (vc != top && vc->appearance_ != Appearance::Disappeared) {
        vc->beginAppearanceTransition(false, false);
        vc->endAppearanceTransition();
      }
      vc->presented_.reset();
      vc->presenting_.reset();
      vc->beingDismissed_ = false;
    }
    // Cleared before the last appearance hooks and the completion, so any of them can present
    // again from this presenter.
    presenter->presented_.reset();
    top->endAppearanceTransition();
    if (uncovers) presenter->endAppearanceTransition();
    if (completion) completion();
  };
  auto v = top->view_;
  if (!animated || !v) {
    finish();
    return;
  }
  if (top->transitionStyle_ == ModalTransitionStyle::CrossDissolve) {
    View::animate(kTransitionSeconds, [v] { v->setAlpha(0); }, [finish](bool) { finish(); });
  } else {
    const Rect f = v->frame();
    View::animate(kTransitionSeconds, 0, AnimationOption::CurveEaseIn,
                  [v, f] { v->setFrame(f.offsetBy(0, f.height())); }, [finish](bool) { finish(); });
  }
}

// Drops everything presented from here at once, topmost first, without animation and without
// appearance calls on this controller.
void ViewController::tearDownPresentations() {
  std::vector<std::shared_ptr<ViewController>> chain;
  for (auto vc = presented_; vc; vc = vc->presented_) chain.push_back(vc);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    auto& vc = *it;
    if (vc->appearance_ != Appearance::Disappeared) {
      // For a controller already Disappearing the begin call does nothing and the end call
      // completes the pending transition.
      vc->beginAppearanceTransition(false, false);
      vc->endAppearanceTransition();
    }
    if (vc->view_) vc->view_->removeFromSuperview();
    vc->presented_.reset();
    vc->presenting_.reset();
  }
  presented_.reset();
}

}  // namespace ui
