/*
 * Ties a view tree to its root controller's appearance, the shared layout pass and touch input.
 * sendTouches builds a route for each new touch, fixing its view and recognisers until it ends,
 * and deliver then feeds recognisers first and views second so that a recognised gesture can take
 * touches away from a view. rootVisible_ keeps the root's appearance calls paired across hiding,
 * showing and replacement. A process-wide set of live windows lets queued layout work run without
 * holding a window.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {
// Holds plain pointers without owning them; the constructor adds and the destructor removes, so an
// entry is not left dangling.
std::set<Window*>& liveWindows() {
  static std::set<Window*> windows;
  return windows;
}
double clockSeconds() { return foundation::toSeconds(foundation::Clock::current().now().time_since_epoch()); }
}  // namespace

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : View(frame) {
  // Calling the base version sets the flag without telling the application or starting the root's
  // appearance.
  View::setHidden(true);
  liveWindows().insert(this);
}

Window::~Window() {
  liveWindows().erase(this);
  Application::shared().windowHidden(this);
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (controller == root_) return;
  auto old = root_;
  if (old) {
    // The view is removed between the begin and end calls, so the old root is told it will
    // disappear while still in the window and that it did once it has left.
    if (rootVisible_) old->beginAppearanceTransition(false, false);
    old->tearDownPresentations();
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    if (rootVisible_) old->endAppearanceTransition();
    // Without this, rootAppearance(true) below would take the new root for one already visible and
    // skip its callbacks.
    rootVisible_ = false;
  }
  root_ = std::move(controller);
  if (!root_) return;
  auto v = root_->view();
  v->setFrame(bounds());
  v->setAutoresizingMask(Autoresizing::FlexibleSize);
  // Index 0 keeps the root's view beneath the other subviews. In a hidden window the appearance
  // calls wait for setHidden(false).
  insertSubview(v, 0);
  if (!isHidden()) rootAppearance(true);
}

void Window::rootAppearance(bool appearing) {
  if (!root_ || rootVisible_ == appearing) return;
  // Set before the callbacks, so a nested call with the same value returns at once.
  rootVisible_ = appearing;
  root_->beginAppearanceTransition(appearing, false);
  root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  makeKeyWindow();
}

void Window::makeKeyWindow() { Application::shared().setKeyWindow(this); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::setHidden(bool hidden) {
  if (hidden == isHidden()) return;
  View::setHidden(hidden);
  if (hidden) {
    Application::shared().windowHidden(this);
    rootAppearance(false);
  } else {
    Application::shared().windowShown(this);
    rootAppearance(true);
  }
}

void Window::addPresentationView(const std::shared_ptr<View>& view) {
  view->setFrame(bounds());
  view->setAutoresizingMask(Autoresizing::FlexibleSize);
  addSubview(view);
}

void Window::scheduleLayoutPass() {
  if (layoutScheduled_) return;
  layoutScheduled_ = true;
  // The task captures nothing, so the window may be destroyed before it runs. The flag limits each
  // window to one queued task at a time.
  foundation::mainQueue().async([] { layoutAllWindows(); });
}

void Window::layoutAllWindows() {
  // Layout can create or destroy windows, so the loop walks a copy and checks that each is still
  // live before touching it.
  std::vector<Window*> windows(liveWindows().begin(), liveWindows().end());
  for (Window* w : windows) {
    if (!liveWindows().count(w)) continue;
    // Cleared before the layout, so a request made during it queues another pass.
    w->layoutScheduled_ = false;
    w->layoutIfNeeded();
  }
}

View* Window::sendTouches(TouchPhase phase, const std::vector<std::pair<int, Point>>& points) {
  const double now = clockSeconds();
  TouchSet touches;
  View* firstHit = nullptr;
  for (const auto& [id, p] : points) {
    if (phase == TouchPhase::Began) {
      // A repeated Began for an id still being tracked is ignored, keeping its first route.
      if (routes_.count(id)) continue;
      TouchRoute route;
      route.touch = std::make_shared<Touch>(id, p, now);
      route.touch->window_ = this;
      // Measured from the end of the last touch. If that was at 10.00 s at (100, 100), a touch at
      // 10.30 s at (110, 110) is about 14 points away and continues the count; one at 10.40 s is
      // too late.
      if (now - lastTapTime_ <= 0.35 && std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y) < 20) {
        route.touch->tapCount_ = lastTapCount_ + 1;
      }
      View* hit = hitTest(p);
      if (hit) {
        // The route owns the view, so it stays alive until the touch ends even if it leaves the
        // tree.
        route.view = std::static_pointer_cast<View>(hit->shared_from_this());
        route.touch->view_ = route.view;
        // The nearest control under the touch keeps its own taps from the views that hold it.
        const Control* control = nullptr;
        // Walking up from the hit view puts inner recognisers first, and deliver keeps that order
        // when it settles which gesture wins.
        for (View* v = hit; v; v = v->superview()) {
          for (const auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled()) continue;
            if (control && v != control && control->preventsGestureRecognizer(*r)) continue;
            if (r->shouldReceiveTouch && !r->shouldReceiveTouch(*r, *route.touch)) continue;
            // A gesture that ended earlier starts over with a new touch sequence.
            if (r->isFinished() && !r->isWaiting() && r->numberOfTouches() == 0) r->reset();
            route.recognizers.push_back(r);
          }
          // Set after the control's own recognisers are gathered, so its veto applies to its
          // ancestors' alone.
          if (!control) control = dynamic_cast<const Control*>(v);
        }
      }
      if (!firstHit) firstHit = hit;
      touches.push_back(route.touch);
      routes_[id] = std::move(route);
    } else {
      auto it = routes_.find(id);
      // Ids without a route, such as those whose touch has already ended, are ignored.
      if (it == routes_.end()) continue;
      Touch& t = *it->second.touch;
      t.previous_ = t.location_;
      t.location_ = p;
      t.timestamp_ = now;
      t.phase_ = phase;
      touches.push_back(it->second.touch);
    }
  }
  if (!touches.empty()) deliver(phase, touches);
  return firstHit;
}

// Grouping means one call per receiver for each event: two fingers moving on a pinch give a single
// touchesMoved with both touches. Vectors, unlike a map keyed by pointer, keep the order in which
// receivers were found.
void Window::deliver(TouchPhase phase, const TouchSet& touches) {
  // Per recogniser and per view, the touches of this event.
  std::vector<std::pair<std::shared_ptr<GestureRecognizer>, TouchSet>> perRecognizer;
  std::vector<std::pair<std::shared_ptr<View>, TouchSet>> perView;
  auto routeOf = [&](const std::shared_ptr<Touch>& t) -> TouchRoute& { return routes_[t->identifier()]; };
  for (const auto& t : touches) {
    TouchRoute& route = routeOf(t);
    for (const auto& r : route.recognizers) {
      auto it = std::find_if(perRecognizer.begin(), perRecognizer.end(), [&](auto& e) { return e.first == r; });
      if (it == perRecognizer.end()) perRecognizer.push_back({r, {t}});
      else it->second.push_back(t);
    }
    if (route.view && !route.cancelledForView) {
      auto it = std::find_if(perView.begin(), perView.end(), [&](auto& e) { return e.first == route.view; });
      if (it == perView.end()) perView.push_back({route.view, {t}});
      else it->second.push_back(t);
    }
  }
  for (auto& [r, ts] : perRecognizer) {
    if (r->state() == GestureState::Failed || r->state() == GestureState::Cancelled ||
        (r->state() == GestureState::Ended && !r->isWaiting())) {
      continue;
    }
    switch (phase) {
      case TouchPhase::Began: r->touchesBegan(ts); break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary: r->touchesMoved(ts); break;
      case TouchPhase::Ended: r->touchesEnded(ts); break;
      case TouchPhase::Cancelled: r->touchesCancelled(ts); break;
    }
  }
  // A recognised gesture makes the others fail (unless allowed together) and cancels
  // the view's touches.
  for (auto& [r, ts] : perRecognizer) {
    if (!r->isRecognized() || r->isWaiting()) continue;
    for (auto& [other, ots] : perRecognizer) {
      // The first recognised gesture in the list fails the rest that are still Possible; one that
      // has already left that state is untouched. Consent from either side is enough for both to
      // go on.
      if (other == r || other->state() != GestureState::Possible) continue;
      bool together = (r->shouldRecognizeSimultaneously && r->shouldRecognizeSimultaneously(*r, *other)) ||
                      (other->shouldRecognizeSimultaneously && other->shouldRecognizeSimultaneously(*other, *r));
      if (!together) other->setState(GestureState::Failed);
    }
    if (!r->cancelsTouchesInView()) continue;
    for (const auto& t : ts) {
      TouchRoute& route = routeOf(t);
      if (route.cancelledForView || !route.view) continue;
      // Lasts for the rest of the touch, so the view hears touchesCancelled at most once here and
      // later events pass it by. Removing the touch from perView also withholds this event: a tap
      // recognised on Ended gives the view touchesCancelled in place of touchesEnded.
      route.cancelledForView = true;
      for (auto& [v, vts] : perView) {
        if (v == route.view) vts.erase(std::remove(vts.begin(), vts.end(), t), vts.end());
      }
      // True when the view heard of the touch in an earlier event. During Began it has not been
      // told yet, so there is nothing to cancel.
      const bool began = phase != TouchPhase::Began;
      if (began) route.view->touchesCancelled({t});
    }
  }
  for (auto& [v, ts] : perView) {
    if (ts.empty()) continue;
    switch (phase) {
      case TouchPhase::Began: v->touchesBegan(ts); break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary: v->touchesMoved(ts); break;
      case TouchPhase::Ended: v->touchesEnded(ts); break;
      case TouchPhase::Cancelled: v->touchesCancelled(ts); break;
    }
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    std::vector<std::shared_ptr<GestureRecognizer>> done;
    for (const auto& t : touches) {
      auto it = routes_.find(t->identifier());
      if (it == routes_.end()) continue;
      for (auto& r : it->second.recognizers) done.push_back(r);
      // A cancelled touch does not count towards a multiple tap.
      if (phase == TouchPhase::Ended) {
        lastTapTime_ = t->timestamp();
        lastTapPoint_ = t->locationInWindow();
        lastTapCount_ = t->tapCount();
      }
      routes_.erase(it);
    }
    // Routes of the ended touches are gone by now, so a recogniser counts as tracked just through
    // fingers still down. When one of two fingers lifts, a finished gesture keeps its state until
    // the other lifts too. One that is still waiting is not reset here; a later Began can do it.
    for (auto& r : done) {
      bool stillTracked = false;
      for (auto& [id, route] : routes_) {
        if (std::find(route.recognizers.begin(), route.recognizers.end(), r) != route.recognizers.end()) {
          stillTracked = true;
        }
      }
      if (!stillTracked && r->isFinished() && !r->isWaiting()) r->reset();
    }
  }
}

}  // namespace ui
