#pragma once
// An alert or action sheet: title, message, a cancel button and other buttons, a tag, and a
// delegate told the index of the button tapped. Alert indexes: cancel 0 (when given), then
// the others in order. Action sheet indexes: destructive first (when given), the others,
// cancel last. show() puts it on the application's list (and over the key window); a tap tells
// the delegate (clicked), then dismisses it (did dismiss). Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void clickedButtonAtIndex(AlertView& /*alert*/, long /*index*/) {}
  virtual void didDismissWithButtonIndex(AlertView& /*alert*/, long /*index*/) {}
};

enum class AlertStyle : unsigned char { Alert = 0, ActionSheet };

class AlertView : public View {
 public:
  // Alert: cancel and others in the platform's alert order.
  static std::shared_ptr<AlertView> alert(std::string title, std::string message,
                                          std::weak_ptr<AlertViewDelegate> delegate,
                                          std::optional<std::string> cancelTitle, std::vector<std::string> otherTitles);
  static std::shared_ptr<AlertView> actionSheet(std::string title, std::weak_ptr<AlertViewDelegate> delegate,
                                                std::optional<std::string> cancelTitle,
                                                std::optional<std::string> destructiveTitle,
                                                std::vector<std::string> otherTitles);
  AlertView();
  ~AlertView() override;

  AlertStyle style() const { return style_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t), rebuild(); }
  const std::string& message() const { return message_; }
  void setMessage(std::string m) { message_ = std::move(m), rebuild(); }
  // Adds a button (before the cancel button of a sheet); returns its index.
  long addButtonWithTitle(std::string title);
  long numberOfButtons() const { return long(buttons_.size()); }
  std::string buttonTitleAtIndex(long index) const;
  long cancelButtonIndex() const { return cancelIndex_; }
  long destructiveButtonIndex() const { return destructiveIndex_; }
  // Shows one more button in the destructive style (a sheet may hold several).
  void setButtonDestructive(long index);
  bool isButtonDestructive(long index) const;
  void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
  // Also told the index; for callers that prefer a function to a delegate.
  std::function<void(AlertView&, long)> onClick;

  void show();
  bool isVisible() const { return visible_; }
  void dismissWithClickedButtonIndex(long index, bool animated);

  // Test helpers: act as a tap on a button. Return false when there is no such button or
  // the alert is not showing.
  bool tapButtonAtIndex(long index);
  bool tapButtonWithTitle(const std::string& title);

  void layoutSubviews() override;

 private:
  void rebuild();
  AlertStyle style_ = AlertStyle::Alert;
  std::string title_, message_;
  std::vector<std::string> buttons_;
  long cancelIndex_ = -1;
  long destructiveIndex_ = -1;
  std::vector<long> moreDestructive_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  bool visible_ = false;
  std::shared_ptr<View> dimming_;
  std::shared_ptr<View> panel_;
};

}  // namespace ui
