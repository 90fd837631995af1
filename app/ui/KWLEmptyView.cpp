/*
 * Shows a wrapping tip on the screen background, building its subviews lazily. Accessors create
 * and style the views and ask for a layout; the layout pass then places whichever of them exist.
 * Setting a tip goes through the label's accessor, so the first text also creates the label.
 */
#include "app/ui/KWLEmptyView.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

KWLEmptyView::KWLEmptyView() : KWLEmptyView(ui::Rect{}) {}

KWLEmptyView::KWLEmptyView(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(KWLConfig::defaultBackgroudColor());
}

const std::shared_ptr<ui::Label>& KWLEmptyView::tipLabel() {
  if (!tipLabel_) {
    tipLabel_ = std::make_shared<ui::Label>();
    tipLabel_->setBackgroundColor(ui::Color::clearColor());
    tipLabel_->setTextAlignment(ui::TextAlignment::Center);
    tipLabel_->setTextColor(ui::Color::rgb255(150, 150, 150));
    tipLabel_->setFont(KWLConfig::baseMediumFontWithSize(18));
    tipLabel_->setNumberOfLines(0);
    tipLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    addSubview(tipLabel_);
    setNeedsLayout();
  }
  return tipLabel_;
}

const std::shared_ptr<ui::ImageView>& KWLEmptyView::iconEmpty() {
  if (!iconEmpty_) {
    iconEmpty_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 133, 131});
    iconEmpty_->setImage(ui::Image::named("empty_icon"));
    setNeedsLayout();
  }
  return iconEmpty_;
}

void KWLEmptyView::emptyTip(std::string text) {
  tipLabel()->setText(std::move(text));
  // The label's height depends on its text, so a new tip needs a new layout pass.
  setNeedsLayout();
}

void KWLEmptyView::layoutSubviews() {
  const ui::Rect b = bounds();
  // Tests the field and not the accessor, so that a layout pass does not create the label.
  if (tipLabel_) {
    // A 320 point wide view leaves 260 for the text; a view narrower than both insets gives 0, not
    // a negative width.
    const double width = std::max(0.0, b.width() - 2 * kTipSideInset);
    tipLabel_->setPreferredMaxLayoutWidth(width);
    const ui::Size s = tipLabel_->sizeThatFits({width, 0});
    tipLabel_->setFrame({kTipSideInset, kTipTop, width, s.height});
  }
  if (iconEmpty_) iconEmpty_->setCenter(b.center());
}
