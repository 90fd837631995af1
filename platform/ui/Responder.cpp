/*
 * Keeps one process-wide weak slot naming the first responder, and passes touches along
 * nextResponder() until a responder overrides the handler or the chain ends.
 */
#include "platform/ui/Responder.h"

namespace ui {

namespace {
std::weak_ptr<Responder>& firstResponderSlot() {
  // Weak, so the slot does not keep a responder alive; a destroyed one reads as null.
  static std::weak_ptr<Responder> slot;
  return slot;
}
}  // namespace

Responder::~Responder() = default;

Responder* Responder::currentFirstResponder() { return firstResponderSlot().lock().get(); }

void Responder::forceResignFirstResponder() {
  auto current = firstResponderSlot().lock();
  // Cleared before the hook runs, so the hook already sees no first responder.
  firstResponderSlot().reset();
  if (current) current->didResignFirstResponder();
}

bool Responder::isFirstResponder() const { return currentFirstResponder() == this; }

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // The old holder resigns first; if it refuses, the slot stays unchanged. This object must be
  // owned by a shared_ptr for weak_from_this() to name it.
  if (auto current = firstResponderSlot().lock()) {
    if (!current->resignFirstResponder()) return false;
  }
  firstResponderSlot() = weak_from_this();
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  firstResponderSlot().reset();
  didResignFirstResponder();
  return true;
}

void Responder::touchesBegan(const TouchSet& t) {
  if (auto* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const TouchSet& t) {
  if (auto* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const TouchSet& t) {
  if (auto* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const TouchSet& t) {
  if (auto* n = nextResponder()) n->touchesCancelled(t);
}

}  // namespace ui
