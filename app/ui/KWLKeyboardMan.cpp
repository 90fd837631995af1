/*
 * Observes four keyboard notifications and reduces them to two actions, 1 for shown and 2 for
 * hiding. Each accepted notice is compared with the stored one to get the height change and to
 * drop repeats, then the matching block runs in an animation with the keyboard's duration and
 * curve. The stored notice is cleared once the keyboard has hidden, so the next show counts from
 * height 0.
 */
#include "app/ui/KWLKeyboardMan.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

namespace {
bool inBackground() { return ui::Application::shared().state() == ui::ApplicationState::Background; }
}  // namespace

KWLKeyboardMan::KWLKeyboardMan() {
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(ui::kKeyboardWillShowNotification,
                                          [this](const foundation::Notification& n) { keyboardWillShow(n); }));
  observers_.push_back(center.addObserver(ui::kKeyboardWillChangeFrameNotification,
                                          [this](const foundation::Notification& n) { keyboardWillChangeFrame(n); }));
  observers_.push_back(center.addObserver(ui::kKeyboardWillHideNotification,
                                          [this](const foundation::Notification& n) { keyboardWillHide(n); }));
  observers_.push_back(center.addObserver(ui::kKeyboardDidHideNotification,
                                          [this](const foundation::Notification& n) { keyboardDidHide(n); }));
}

KWLKeyboardMan::~KWLKeyboardMan() {
  // The observers hold a plain `this`, so they must be removed before the manager goes away.
  for (auto& o : observers_) o->remove();
}

void KWLKeyboardMan::keyboardWillShow(const foundation::Notification& note) {
  if (inBackground()) return;
  handleKeyboardNotification(note, 1);
}

void KWLKeyboardMan::keyboardWillChangeFrame(const foundation::Notification& note) {
  if (inBackground()) return;
  // A frame change counts only while the last handled action is a show. Those that come before the
  // first show, or during a hide, would otherwise run the appear block.
  if (keyboardInfo_ && keyboardInfo_->action == 1) handleKeyboardNotification(note, 1);
}

void KWLKeyboardMan::keyboardWillHide(const foundation::Notification& note) {
  if (inBackground()) return;
  handleKeyboardNotification(note, 2);
}

void KWLKeyboardMan::keyboardDidHide(const foundation::Notification&) {
  if (inBackground()) return;
  // Without this the next show would report its change against the old height instead of 0.
  keyboardInfo_.reset();
}

void KWLKeyboardMan::handleKeyboardNotification(const foundation::Notification& note, unsigned long action) {
  const auto notice = ui::KeyboardNotice::from(note);
  // A notice that cannot be read leaves the stored state untouched, so the next one is still
  // compared with the last good one.
  if (!notice) {
    foundation::logWarning("KWLKeyboardMan", "keyboard notice without frames or duration ignored: " + note.name);
    return;
  }
  KeyboardInfo info;
  info.animationCurve = notice->curve;
  info.animationDuraion = notice->duration;
  info.frameBegin = notice->frameBegin;
  info.frameEnd = notice->frameEnd;
  info.height = notice->frameEnd.height();
  // A first show at height 216 gives an increment of 216; growing to 260 then gives 44, and
  // shrinking back gives -44.
  info.heightIncrement = info.height - (keyboardInfo_ ? keyboardInfo_->height : 0);
  info.action = action;
  info.isSameAction = action == (keyboardInfo_ ? keyboardInfo_->action : 0);
  // Stored before the block runs, so a block that reads keyboardInfo() sees the current notice.
  keyboardInfo_ = info;
  // A show is often followed by a frame change of the same height; that second notice has
  // increment 0 and is not passed on. A hide at the same height still passes, because its action
  // differs.
  if (info.isSameAction && info.heightIncrement == 0) return;

  // The animation options keep the curve in the bits from 16 up, so curve 7 becomes 7 << 16.
  const auto options = static_cast<ui::AnimationOptions>(info.animationCurve) << 16;
  // Copies: a block may replace the manager's blocks while it runs.
  auto appear = appear_;
  auto disappear = disappear_;
  ui::View::animate(info.animationDuraion, 0, options, [&] {
    if (action == 2) {
      if (disappear) disappear(info.height);
    } else if (action == 1) {
      if (appear) appear(info.height, info.heightIncrement);
    }
  });
}
