/*
 * Lays out a single grey title line, placed from the view's current bounds and the text's own
 * height.
 */
#include "discovery/following/KWLLivePhotoFollowingSectionView.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Label.h"

KWLLivePhotoFollowingSectionView::KWLLivePhotoFollowingSectionView(std::string reuseIdentifier)
    : ui::CollectionReusableView(std::move(reuseIdentifier)) {
  setBackgroundColor(KWLConfig::defaultBackgroudColor());
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setFont(KWLConfig::baseFontWithSize(11, KWLConfig::fontWeight("Regular")));
  titleLabel_->setTextColor(ui::Color::rgb255(164, 164, 164));
  addSubview(titleLabel_);
}

void KWLLivePhotoFollowingSectionView::layoutSubviews() {
  ui::CollectionReusableView::layoutSubviews();
  const ui::Rect b = bounds();
  // In the 30-point header the stage asks for, a title 14 points high gets y = 15 + 5 - 7 = 13.
  const double height = titleLabel_->intrinsicContentSize().height;
  // Centred 5 points below the middle, from 10 points in to the trailing edge.
  titleLabel_->setFrame({10, b.height() / 2 + 5 - height / 2, b.width() - 10, height});
}
