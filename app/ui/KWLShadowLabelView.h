#pragma once
// A white 11-point medium label on the stretchable label-shadow image, the label inset by
// `padding` (6, 10, 6, 10) and the image filling the view. Setting the text sizes the view
// to the label plus the padding. Main thread only.
#include <memory>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class KWLShadowLabelView : public ui::View {
 public:
  KWLShadowLabelView();
  explicit KWLShadowLabelView(const ui::Rect& frame);

  const std::shared_ptr<ui::Label>& label() const { return label_; }
  const std::shared_ptr<ui::ImageView>& shadowImageView() const { return shadowImageView_; }
  const ui::AttributedString& attributedText() const { return attributedText_; }
  void setAttributedText(ui::AttributedString text);
  const ui::EdgeInsets& padding() const { return padding_; }
  void setPadding(const ui::EdgeInsets& padding);

  ui::Size intrinsicContentSize() const override;
  ui::Size sizeThatFits(ui::Size) const override { return intrinsicContentSize(); }
  void layoutSubviews() override;

 private:
  void build();
  std::shared_ptr<ui::Label> label_;
  std::shared_ptr<ui::ImageView> shadowImageView_;
  ui::AttributedString attributedText_;
  ui::EdgeInsets padding_{6, 10, 6, 10};
};
