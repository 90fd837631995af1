#pragma once
// The recent feed's empty state: the picture "s_bg_b_live_empty" over the top of the grid,
// an empty description line, and a hidden box with the prompt "关注的人都没有在直播" and the
// button "查看最热直播" (touch-down runs showHotBlock). Its texts follow language changes.
// Main queue only.
#include <functional>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLBlankView : public ui::View {
 public:
  explicit KWLBlankView(const ui::Rect& frame);

  void setShowHotBlock(std::function<void()> block) { showHotBlock_ = std::move(block); }
  // The button's action: runs showHotBlock when set.
  void showHot();

  ui::View& buttonView() { return *buttonView_; }
  ui::ImageView& backgroundImageView() { return *backgroundImageView_; }
  ui::Label& descriptionLabel() { return *descriptionLabel_; }
  ui::Label& promptLabel() { return *prompt_; }
  ui::Button& hotButton() { return *button_; }
  void layoutSubviews() override;

 private:
  void setTexts();

  std::function<void()> showHotBlock_;
  std::shared_ptr<ui::View> buttonView_;
  std::shared_ptr<ui::ImageView> backgroundImageView_;
  std::shared_ptr<ui::Label> descriptionLabel_;
  std::shared_ptr<ui::Label> prompt_;
  std::shared_ptr<ui::Button> button_;
  foundation::Observer languageObserver_;
};
