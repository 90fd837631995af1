#pragma once
// One counter of the profile card's counters row: a number over a title, with a clear tap
// area over both (the labels take no touches). Main queue only.
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class KWLProfileCardButtonView : public ui::View {
 public:
  explicit KWLProfileCardButtonView(const ui::Rect& frame);

  ui::Button& actionButton() { return *actionButton_; }
  ui::Label& numberLabel() { return *numberLabel_; }
  ui::Label& titleLabel() { return *titleLabel_; }
  void layoutSubviews() override;

 private:
  void setupView();
  std::shared_ptr<ui::Button> actionButton_;
  std::shared_ptr<ui::Label> numberLabel_;
  std::shared_ptr<ui::Label> titleLabel_;
};
