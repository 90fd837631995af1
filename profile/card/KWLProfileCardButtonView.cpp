/*
 * Builds a button and two labels once from the constructor and places them from the current bounds
 * on each layout pass.
 */
#include "profile/card/KWLProfileCardButtonView.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

KWLProfileCardButtonView::KWLProfileCardButtonView(const ui::Rect& frame) : ui::View(frame) { setupView(); }

void KWLProfileCardButtonView::setupView() {
  actionButton_ = std::make_shared<ui::Button>();
  // Added first, so it lies beneath both labels; a tap on their text still reaches it because they
  // have interaction turned off.
  addSubview(actionButton_);
  numberLabel_ = std::make_shared<ui::Label>();
  numberLabel_->setFont(KWLConfig::baseFontWithSize(15, KWLConfig::fontWeight("Regular")));
  numberLabel_->setTextColor(KWLConfig::fieldLabelColor());
  numberLabel_->setTextAlignment(ui::TextAlignment::Center);
  numberLabel_->setUserInteractionEnabled(false);
  addSubview(numberLabel_);
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setFont(KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular")));
  titleLabel_->setTextColor(KWLConfig::fieldLabelColor());
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setUserInteractionEnabled(false);
  addSubview(titleLabel_);
  // Gives the subviews frames at once, without waiting for a layout pass.
  layoutSubviews();
}

void KWLProfileCardButtonView::layoutSubviews() {
  const auto b = bounds();
  actionButton_->setFrame(b);
  // The two labels take 20 and 15 points from the top, 35 in all, whatever the view's height.
  numberLabel_->setFrame({0, 0, b.width(), 20});
  titleLabel_->setFrame({0, 20, b.width(), 15});
}
