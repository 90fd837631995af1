#pragma once
// The on-screen keyboard stand-in. It shows when a text control becomes first responder and
// hides when the last one stops being it, posting the platform's keyboard notifications on
// foundation::NotificationCenter::defaultCenter(): will-change-frame and will-show (or
// will-hide) at once, did-change-frame and did-show (or did-hide) after the animation
// duration on the clock. Each carries the begin and end frames in screen coordinates, the
// duration and the curve. Its height is 216 points unless set; changing it while shown posts
// will-change-frame and will-show with the new frame. Main thread only.
#include <memory>
#include <optional>

#include "platform/ui/Geometry.h"

namespace foundation {
struct Notification;
class Timer;
}  // namespace foundation

namespace ui {

inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "KeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "KeyboardDidChangeFrameNotification";
// userInfo keys: frames are {"x","y","width","height"} dictionaries, the duration in seconds,
// the curve the platform's number (7 for the keyboard's own curve).
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "KeyboardAnimationCurveUserInfoKey";

// One keyboard notification's user information, read back.
struct KeyboardNotice {
  Rect frameBegin;
  Rect frameEnd;
  double duration = 0;
  long curve = 0;
  // Null when the notification lacks the keys or holds values of the wrong type.
  static std::optional<KeyboardNotice> from(const foundation::Notification& note);
};

class Keyboard {
 public:
  static Keyboard& shared();

  bool isVisible() const { return visible_; }
  double height() const { return height_; }
  void setHeight(double height);
  double animationDuration() const { return duration_; }
  void setAnimationDuration(double s) { duration_ = s; }
  long animationCurve() const { return curve_; }
  // On screen when visible, just below the screen when not.
  Rect frame() const;

  void show();
  void hide();
  // While a focus moves from one text control to another the keyboard stays up.
  void beginFocusChange() { ++focusChanges_; }
  void endFocusChange(bool newFocusIsText);

  // Back to hidden, 216 points, no pending notices (tests).
  void reset();

 private:
  Rect frameFor(bool visible, double height) const;
  void post(const char* will, const Rect& from, const Rect& to, const char* did);

  bool visible_ = false;
  double height_ = 216;
  double duration_ = 0.25;
  long curve_ = 7;
  int focusChanges_ = 0;
  bool hideDeferred_ = false;
  std::shared_ptr<foundation::Timer> pending_;
};

}  // namespace ui
