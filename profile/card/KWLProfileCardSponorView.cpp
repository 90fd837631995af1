/*
 * Lays one full-size button under the strip's other elements and turns taps into delegate calls.
 * The constructor creates the subviews, layoutSubviews() places them, and cardSponorInfo() hands
 * the sponsors to the avatar row. Both tap paths lock the weak delegate at tap time, so a tap does
 * nothing once the delegate is gone.
 */
#include "profile/card/KWLProfileCardSponorView.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "profile/card/KWLTopThreeView.h"

KWLProfileCardSponorView::KWLProfileCardSponorView(const ui::Rect& frame) : ui::View(frame) {
  // Without sponsors the card gives the strip no height: nothing of it may show then.
  setClipsToBounds(true);
  // Added first so that the label, arrow and avatar row lie above it; added last, it would cover
  // the avatars.
  sponorButton_ = std::make_shared<ui::Button>(bounds());
  sponorButton_->setAccessibilityIdentifier("profilecard.sponsors");
  sponorButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { sponorAction(); });
  addSubview(sponorButton_);
  divider_ = std::make_shared<ui::View>(ui::Rect{0, 0, bounds().width(), 0.5});
  divider_->setBackgroundColor(KWLConfig::divideLineColor());
  divider_->setUserInteractionEnabled(false);
  addSubview(divider_);
  arrowImageView_ = std::make_shared<ui::ImageView>();
  arrowImageView_->setImage(ui::Image::named("icon-arrow"));
  arrowImageView_->setUserInteractionEnabled(false);
  addSubview(arrowImageView_);
  sponorLabel_ = std::make_shared<ui::Label>();
  sponorLabel_->setFont(KWLConfig::baseRegularFontWithSize(10));
  sponorLabel_->setTextColor(ui::Color::rgb255(155, 155, 155));
  sponorLabel_->setText(KWLLocalizedString("赞助人"));
  sponorLabel_->setUserInteractionEnabled(false);
  addSubview(sponorLabel_);
  topThreeView_ = std::make_shared<KWLTopThreeView>([this](const std::shared_ptr<KWLUser>& user) {
    if (auto d = delegate_.lock()) d->cardSponorUserCard(user);
  });
  addSubview(topThreeView_);
}

void KWLProfileCardSponorView::sponorAction() {
  if (auto d = delegate_.lock()) d->cardSponorListAction();
}

void KWLProfileCardSponorView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Works from the right edge inwards, so a longer translated label takes its width from the
  // avatar row. With w = 375 and a label 30 wide, the arrow starts at 346, the label spans 305 to
  // 335 and the row gets 335 - 30 - 40 = 265.
  const double w = bounds().width(), h = bounds().height();
  sponorButton_->setFrame(bounds());
  divider_->setFrame({0, 0, w, 0.5});
  arrowImageView_->setFrame({w - 20 - 9, 18, 9, 12});
  const double labelWidth = sponorLabel_->intrinsicContentSize().width;
  const double labelRight = w - 20 - 20;
  sponorLabel_->setFrame({labelRight - labelWidth, 18 + 6 - 6, labelWidth, 12});
  topThreeView_->setFrame({20, (h - 35) / 2, std::max(0.0, labelRight - labelWidth - 20 - 20), 35});
}

void KWLProfileCardSponorView::cardSponorInfo(const std::vector<std::shared_ptr<KWLUser>>& sponsors) {
  // Layout has to run before the update: updateWithUserArray() derives the avatar image size from
  // the row's current height, which is 35 only after layoutSubviews() has set it.
  setNeedsLayout();
  layoutIfNeeded();
  topThreeView_->updateWithUserArray(sponsors);
}
