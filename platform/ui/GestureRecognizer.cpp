/*
 * Keeps the touches a recogniser is following and runs its state machine. The touch handlers here
 * only maintain the touch list and the last centroid, apart from cancellation, which also moves
 * the state; recognition comes in through setState. There a recognition may be refused by
 * shouldBegin, held back in heldState_ while a required recogniser is undecided, or carried out. A
 * recogniser that begins, ends or fails through setState then tells its dependents, which release
 * or drop what they held.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

GestureRecognizer::~GestureRecognizer() = default;

Point Touch::locationInView(const View* view) const {
  return view ? view->convertPointFromView(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
  return view ? view->convertPointFromView(previous_, nullptr) : previous_;
}

void GestureRecognizer::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled && (state_ == GestureState::Began || state_ == GestureState::Changed)) {
    setState(GestureState::Cancelled);
  }
}

// Both directions are weak, so neither recogniser keeps the other alive. This object must already
// be owned by a shared_ptr, or the link back to it is empty and it never hears the outcome.
void GestureRecognizer::requireToFail(const std::shared_ptr<GestureRecognizer>& other) {
  if (!other || other.get() == this) return;
  mustFail_.push_back(other);
  other->dependents_.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const {
  Point w = lastLocationInWindow_;
  if (!touches_.empty()) {
    double x = 0, y = 0;
    for (const auto& t : touches_) {
      x += t->locationInWindow().x;
      y += t->locationInWindow().y;
    }
    // Touches at (0, 0) and (10, 20) give (5, 10). With no touches left, the last stored centroid
    // is used.
    w = {x / touches_.size(), y / touches_.size()};
  }
  return view ? view->convertPointFromView(w, nullptr) : w;
}

double GestureRecognizer::now() const {
  return foundation::toSeconds(foundation::Clock::current().now().time_since_epoch());
}

void GestureRecognizer::touchesBegan(const TouchSet& touches) {
  for (const auto& t : touches) {
    if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
  }
  if (!touches_.empty()) lastLocationInWindow_ = locationInView(nullptr);
}

void GestureRecognizer::touchesMoved(const TouchSet&) {
  if (!touches_.empty()) lastLocationInWindow_ = locationInView(nullptr);
}

void GestureRecognizer::touchesEnded(const TouchSet& touches) {
  // The centroid is stored before the touches are removed, so an action run after the last finger
  // lifts still gets a location.
  if (!touches_.empty()) lastLocationInWindow_ = locationInView(nullptr);
  for (const auto& t : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches) {
  // The call is virtual: a subclass's touchesEnded runs first, and the tests below see the state
  // it left.
  touchesEnded(touches);
  if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
  else if (state_ == GestureState::Possible) setState(GestureState::Failed);
}

void GestureRecognizer::reset() {
  // Written directly, not through setState, so going back to Possible runs no actions and notifies
  // no dependents.
  state_ = GestureState::Possible;
  heldState_ = GestureState::Possible;
  touches_.clear();
}

void GestureRecognizer::setState(GestureState s) {
  // Keeps this object alive while actions run, since one may drop its last owner. It throws when
  // no shared_ptr owns the object.
  auto self = shared_from_this();
  const bool recognizing = state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended);
  if (recognizing) {
    if (shouldBegin && !shouldBegin(*this)) s = GestureState::Failed;
  }
  if (recognizing && s != GestureState::Failed) {
    for (const auto& w : mustFail_) {
      auto other = w.lock();
      // An undecided requirement holds the recognition only while it is attached to a view; a
      // detached one gets no touches that could settle it. state_ stays Possible meanwhile.
      if (other && other->state_ == GestureState::Possible && other->view_) {
        heldState_ = s;
        return;
      }
      if (other && other->isRecognized()) {
        s = GestureState::Failed;
        break;
      }
    }
  }
  state_ = s;
  if (s != GestureState::Possible && s != GestureState::Failed) fireActions();
  // Changed and Cancelled are left out because dependents were already told at Began.
  if (s == GestureState::Failed || s == GestureState::Began || s == GestureState::Ended) {
    for (const auto& w : dependents_) {
      if (auto d = w.lock()) d->dependencyFinished(*this);
    }
  }
}

void GestureRecognizer::dependencyFinished(GestureRecognizer& other) {
  if (heldState_ == GestureState::Possible) return;
  const GestureState held = heldState_;
  // Cleared before setState runs, because that checks the requirements again and may hold the
  // state anew: with two requirements, the first failure leads back to waiting on the second.
  heldState_ = GestureState::Possible;
  if (other.state_ == GestureState::Failed) {
    setState(held);
  } else {
    state_ = GestureState::Failed;
  }
}

void GestureRecognizer::fireActions() {
  // Runs over a copy, so an action may add or remove targets without invalidating the loop.
  auto actions = actions_;
  for (auto& a : actions) a(*this);
}

}  // namespace ui
