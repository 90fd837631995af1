#pragma once
// Turns the keyboard notifications into two blocks that run inside the keyboard's own
// animation: one when the keyboard shows or changes its height while shown (with the
// height and the change since the last notice), one when it hides. Notices that arrive
// while the application is in the background are ignored. A screen keeps one manager for
// its life. Main thread only.
#include <functional>
#include <optional>

#include "app/ui/KeyboardInfo.h"
#include "platform/foundation/NotificationCenter.h"

class KWLKeyboardMan {
 public:
  KWLKeyboardMan();
  ~KWLKeyboardMan();
  KWLKeyboardMan(const KWLKeyboardMan&) = delete;
  KWLKeyboardMan& operator=(const KWLKeyboardMan&) = delete;

  using AppearBlock = std::function<void(double keyboardHeight, double keyboardHeightIncrement)>;
  using DisappearBlock = std::function<void(double keyboardHeight)>;
  void setAnimateWhenKeyboardAppear(AppearBlock block) { appear_ = std::move(block); }
  void setAnimateWhenKeyboardDisappear(DisappearBlock block) { disappear_ = std::move(block); }

  void keyboardWillShow(const foundation::Notification& note);
  void keyboardWillChangeFrame(const foundation::Notification& note);
  void keyboardWillHide(const foundation::Notification& note);
  void keyboardDidHide(const foundation::Notification& note);
  void handleKeyboardNotification(const foundation::Notification& note, unsigned long action);

  // The last handled notice; none before the first and after the keyboard has hidden.
  const std::optional<KeyboardInfo>& keyboardInfo() const { return keyboardInfo_; }

 private:
  std::optional<KeyboardInfo> keyboardInfo_;
  AppearBlock appear_;
  DisappearBlock disappear_;
  std::vector<foundation::Observer> observers_;
};
