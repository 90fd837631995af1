#pragma once
// The search screen's query field in the navigation bar: a rounded text field with the
// placeholder "查找用户" and the Search return key, and a Cancel button that stays usable
// when the field loses the keyboard. Return runs the search action, Cancel the cancel
// action. Main queue only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
}

class KWLSearchBar : public ui::View, public ui::TextFieldDelegate, public std::enable_shared_from_this<KWLSearchBar> {
 public:
  static std::shared_ptr<KWLSearchBar> make(const ui::Rect& frame);
  explicit KWLSearchBar(const ui::Rect& frame);

  std::string text() const;
  void setText(const std::string& text);
  ui::TextField& textField() { return *textField_; }
  ui::Button& cancelButton() { return *cancelButton_; }
  void setSearchButtonClicked(std::function<void()> action) { search_ = std::move(action); }
  void setCancelButtonClicked(std::function<void()> action) { cancel_ = std::move(action); }

  bool textFieldShouldReturn(ui::TextField&) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::TextField> textField_;
  std::shared_ptr<ui::Button> cancelButton_;
  std::function<void()> search_;
  std::function<void()> cancel_;
};
