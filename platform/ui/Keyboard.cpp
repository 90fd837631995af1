#include "platform/ui/Keyboard.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {
foundation::Value rectValue(const Rect& r) {
  return foundation::Value{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}
std::optional<Rect> rectFrom(const foundation::Value& v) {
  if (!v.is_object()) return std::nullopt;
  for (const char* k : {"x", "y", "width", "height"}) {
    if (!v.contains(k) || !v[k].is_number()) return std::nullopt;
  }
  return Rect{v["x"].get<double>(), v["y"].get<double>(), v["width"].get<double>(), v["height"].get<double>()};
}
}  // namespace

std::optional<KeyboardNotice> KeyboardNotice::from(const foundation::Notification& note) {
  const foundation::Value& info = note.userInfo();
  if (!info.is_object()) return std::nullopt;
  auto begin = rectFrom(info.value(kKeyboardFrameBeginUserInfoKey, foundation::Value()));
  auto end = rectFrom(info.value(kKeyboardFrameEndUserInfoKey, foundation::Value()));
  const auto duration = info.value(kKeyboardAnimationDurationUserInfoKey, foundation::Value());
  const auto curve = info.value(kKeyboardAnimationCurveUserInfoKey, foundation::Value());
  if (!begin || !end || !duration.is_number() || !curve.is_number_integer()) return std::nullopt;
  return KeyboardNotice{*begin, *end, duration.get<double>(), curve.get<long>()};
}

Keyboard& Keyboard::shared() {
  static Keyboard k;
  return k;
}

Rect Keyboard::frameFor(bool visible, double height) const {
  const Size s = Screen::main().size();
  return {0, visible ? s.height - height : s.height, s.width, height};
}

Rect Keyboard::frame() const { return frameFor(visible_, height_); }

void Keyboard::post(const char* will, const Rect& from, const Rect& to, const char* did) {
  const foundation::Value info{{kKeyboardFrameBeginUserInfoKey, rectValue(from)},
                               {kKeyboardFrameEndUserInfoKey, rectValue(to)},
                               {kKeyboardAnimationDurationUserInfoKey, duration_},
                               {kKeyboardAnimationCurveUserInfoKey, curve_}};
  auto& center = foundation::NotificationCenter::defaultCenter();
  center.post(kKeyboardWillChangeFrameNotification, nullptr, info);
  center.post(will, nullptr, info);
  if (pending_) pending_->invalidate();
  const std::string didName = did;
  pending_ = foundation::Timer::scheduledSeconds(
      duration_, false,
      [info, didName](foundation::Timer&) {
        auto& c = foundation::NotificationCenter::defaultCenter();
        c.post(kKeyboardDidChangeFrameNotification, nullptr, info);
        c.post(didName, nullptr, info);
      },
      foundation::RunLoopMode::Common);
}

void Keyboard::show() {
  hideDeferred_ = false;
  if (visible_) return;
  visible_ = true;
  post(kKeyboardWillShowNotification, frameFor(false, height_), frameFor(true, height_), kKeyboardDidShowNotification);
}

void Keyboard::hide() {
  if (focusChanges_ > 0) {
    hideDeferred_ = true;
    return;
  }
  if (!visible_) return;
  visible_ = false;
  post(kKeyboardWillHideNotification, frameFor(true, height_), frameFor(false, height_), kKeyboardDidHideNotification);
}

void Keyboard::endFocusChange(bool newFocusIsText) {
  if (focusChanges_ > 0) --focusChanges_;
  if (focusChanges_ > 0) return;
  const bool deferred = hideDeferred_;
  hideDeferred_ = false;
  if (newFocusIsText) show();
  else if (deferred) hide();
}

void Keyboard::setHeight(double height) {
  if (height < 0 || height == height_) return;
  const Rect from = frame();
  height_ = height;
  if (visible_) post(kKeyboardWillShowNotification, from, frame(), kKeyboardDidShowNotification);
}

void Keyboard::reset() {
  if (pending_) pending_->invalidate();
  pending_.reset();
  visible_ = false;
  height_ = 216;
  duration_ = 0.25;
  focusChanges_ = 0;
  hideDeferred_ = false;
}

}  // namespace ui
