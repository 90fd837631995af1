#include "app/ui/KWLShadowLabelView.h"

#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

KWLShadowLabelView::KWLShadowLabelView() { build(); }
KWLShadowLabelView::KWLShadowLabelView(const ui::Rect& frame) : ui::View(frame) { build(); }

void KWLShadowLabelView::build() {
  shadowImageView_ = std::make_shared<ui::ImageView>(kwl_defaultLabelShadowImage());
  addSubview(shadowImageView_);
  label_ = std::make_shared<ui::Label>();
  label_->setFont(KWLConfig::baseFontWithSize(11, KWLConfig::fontWeight("Medium")));
  label_->setTextColor(ui::Color::whiteColor());
  addSubview(label_);
}

void KWLShadowLabelView::setAttributedText(ui::AttributedString text) {
  attributedText_ = std::move(text);
  label_->setAttributedText(attributedText_);
  invalidateIntrinsicContentSize();
  // The view's own size follows the label.
  ui::Rect f = frame();
  f.size = intrinsicContentSize();
  setFrame(f);
  setNeedsLayout();
}

void KWLShadowLabelView::setPadding(const ui::EdgeInsets& padding) {
  padding_ = padding;
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

ui::Size KWLShadowLabelView::intrinsicContentSize() const {
  const ui::Size s = label_->intrinsicContentSize();
  return {s.width + padding_.left + padding_.right, s.height + padding_.top + padding_.bottom};
}

void KWLShadowLabelView::layoutSubviews() {
  shadowImageView_->setFrame(bounds());
  label_->setFrame(bounds().inset(padding_));
}
