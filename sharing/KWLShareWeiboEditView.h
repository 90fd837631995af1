#pragma once
// The block-driven Weibo share editor: title, letter counter ("count/120", red while over),
// cancel and share buttons, the picture and the text view. Share is enabled while the text
// is at most 120 letters; the caller places the view. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLShareWeiboEditView : public ui::View, public ui::TextViewDelegate {
 public:
  static std::shared_ptr<KWLShareWeiboEditView> shareWeiboEditView();
  KWLShareWeiboEditView();

  void showWeiboEditViewWithText(const std::string& text, const std::optional<std::string>& imageURL,
                                 std::function<void()> shareAction, std::function<void()> cancelAction);
  void cancelButtonAction();
  void shareButtonAction();

  ui::Label& textNumberLabel() { return *textNumberLabel_; }
  ui::Button& shareButton() { return *shareButton_; }
  ui::Button& cancelButton() { return *cancelButton_; }
  ui::TextView& shareTextView() { return *shareTextView_; }

  bool shouldChangeText(ui::TextView&, foundation::TextRange, const std::string&) override { return true; }
  void textViewDidChange(ui::TextView&) override;

 private:
  std::shared_ptr<ui::Label> titleLabel_, textNumberLabel_;
  std::shared_ptr<ui::Button> cancelButton_, shareButton_;
  std::shared_ptr<ui::ImageView> shareImageView_;
  std::shared_ptr<ui::TextView> shareTextView_;
  std::function<void()> shareAction_, cancelAction_;
  std::optional<std::string> imageURL_;
};
