/*
 * Keeps a control's state flags and turns a touch sequence into events. touchesBegan starts
 * tracking, and the later touch methods do nothing without it; each updates the highlight before
 * it sends its event, so actions see the new state. Events run through one list of entries,
 * matched by bit mask. State setters call stateDidChange only on a real change.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace ui {

void Control::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  // Written directly instead of through setHighlighted, so that disabling causes a single
  // stateDidChange covering both flags.
  if (!e) highlighted_ = false;
  stateDidChange();
}

void Control::setSelected(bool s) {
  if (s == selected_) return;
  selected_ = s;
  stateDidChange();
}

void Control::setHighlighted(bool h) {
  if (h == highlighted_) return;
  highlighted_ = h;
  stateDidChange();
}

ControlState Control::state() const {
  ControlState s = ControlStates::Normal;
  if (highlighted_) s |= ControlStates::Highlighted;
  if (!enabled_) s |= ControlStates::Disabled;
  if (selected_) s |= ControlStates::Selected;
  return s;
}

int Control::addAction(ControlEvents events, Action action) {
  actions_.push_back({nextId_, events, false, {}, std::move(action)});
  return nextId_++;
}

int Control::addTarget(std::weak_ptr<void> owner, ControlEvents events, Action action) {
  // The true flag marks an entry that had an owner, since an expired weak pointer alone looks the
  // same as one never given.
  actions_.push_back({nextId_, events, true, std::move(owner), std::move(action)});
  return nextId_++;
}

void Control::removeAction(int id) {
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [id](const Entry& e) { return e.id == id; }),
                 actions_.end());
}

void Control::removeAllTargets() { actions_.clear(); }

std::size_t Control::actionCount(ControlEvents events) const {
  return std::count_if(actions_.begin(), actions_.end(), [&](const Entry& e) { return e.events & events; });
}

void Control::sendActionsForControlEvents(ControlEvents events) {
  // An action may drop the last reference to this control, so it is held until the loop ends. This
  // requires the control to be owned by a shared_ptr.
  auto keep = shared_from_this();
  // Iterating over a copy lets actions add or remove entries. An entry removed during the send
  // still runs in it, and one added waits for the next.
  auto entries = actions_;
  for (auto& e : entries) {
    if (!(e.events & events) || !e.action) continue;
    if (e.hasOwner) {
      // The lock also keeps the owner alive while its action runs.
      auto owner = e.owner.lock();
      if (!owner) continue;
      e.action(*this);
    } else {
      e.action(*this);
    }
  }
}

View* Control::hitTest(Point p) {
  if (!enabled_) return nullptr;
  return View::hitTest(p);
}

bool Control::preventsGestureRecognizer(const GestureRecognizer& recognizer) const {
  const auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
  // A recogniser attached to the control itself is not held back, nor is one needing more taps or
  // fingers.
  return tap && tap->view() != this && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
}

bool Control::inside(Point p) const { return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(p); }

void Control::touchesBegan(const TouchSet& touches) {
  if (touches.empty()) return;
  tracking_ = true;
  touchInside_ = true;
  setHighlighted(true);
  // Both bits go out in one send, so an action registered for both runs once per touch.
  sendActionsForControlEvents(touches.front()->tapCount() > 1 ? ControlEvent::TouchDown | ControlEvent::TouchDownRepeat
                                                              : ControlEvent::TouchDown);
}

void Control::touchesMoved(const TouchSet& touches) {
  if (!tracking_ || touches.empty()) return;
  const bool now = inside(touches.front()->locationInView(this));
  // Crossing the edge sends enter or exit first, then the same move also sends its drag event.
  if (now != touchInside_) {
    touchInside_ = now;
    setHighlighted(now);
    sendActionsForControlEvents(now ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
  }
  sendActionsForControlEvents(now ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches) {
  if (!tracking_ || touches.empty()) return;
  tracking_ = false;
  // The final position is tested afresh, because the touch may have moved since the last
  // touchesMoved.
  const bool in = inside(touches.front()->locationInView(this));
  setHighlighted(false);
  sendActionsForControlEvents(in ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}  // namespace ui
