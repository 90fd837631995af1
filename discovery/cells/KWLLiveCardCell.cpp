#include "discovery/cells/KWLLiveCardCell.h"

#include "app/core/KWLAppKey.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLPaddingLabel.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

KWLLiveCardCell::KWLLiveCardCell(std::string reuseIdentifier) : ui::CollectionViewCell(std::move(reuseIdentifier)) {
  band_ = ui::Screen::main().bounds().width() > 320 ? 44 : 39;
  contentView().setBackgroundColor(ui::Color::whiteColor());
  cover_ = std::make_shared<ui::ImageView>();
  cover_->setContentMode(ui::ContentMode::ScaleAspectFill);
  cover_->setClipsToBounds(true);
  cover_->setImage(kwl_defaultLiveCellCoverPlaceholder());
  coverMask_ = std::make_shared<ui::View>();
  bandBackground_ = std::make_shared<ui::View>();
  bandBackground_->setBackgroundColor(ui::Color::blackColor());
  bandBackground_->setAlpha(0.5);
  preview_ = std::make_shared<ui::ImageView>();
  preview_->setContentMode(ui::ContentMode::ScaleAspectFill);
  preview_->setClipsToBounds(true);
  preview_->setImage(kwl_defaultLiveCellCoverPlaceholder());
  separator_ = std::make_shared<ui::View>();
  separator_->setBackgroundColor(accentColor());
  viewers_ = std::make_shared<ui::Label>();
  viewers_->setTextColor(ui::Color::whiteColor());
  viewers_->setFont(KWLConfig::baseRegularFontWithSize(12));
  type_ = std::make_shared<KWLPaddingLabel>();
  type_->setTextColor(ui::Color::rgb255(153, 153, 153));
  type_->setFont(KWLConfig::baseRegularFontWithSize(12));
  type_->setNumberOfLines(1);
  for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{cover_, coverMask_, bandBackground_, preview_,
                                                                          separator_, viewers_, type_}) {
    contentView().addSubview(view);
  }
}

ui::Color KWLLiveCardCell::accentColor() {
  if (KWLAppKey::isSecondary()) return ui::Color::rgb255(255, 232, 20);
  if (KWLAppKey::isThird()) return ui::Color::rgb255(88, 221, 198);
  if (KWLAppKey::isFourth()) return ui::Color::rgb255(255, 90, 70);
  return ui::Color::rgb255(255, 83, 83);
}

void KWLLiveCardCell::setViewModel(std::shared_ptr<KWLLiveCardCellViewModel> viewModel) {
  if (!viewModel) return;
  viewModel_ = std::move(viewModel);
  type_->setText(viewModel_->liveTypeText());
  viewers_->setText(viewModel_->viewerNumeberText());
  // Each image view keeps only its last URL: a late picture of an earlier card never shows.
  preview_->setImageWithURL(viewModel_->coverURL().value_or(""), kwl_defaultAvatarPlaceholder());
  cover_->setImageWithURL(viewModel_->avatarURL().value_or(""), kwl_defaultLiveCellCoverPlaceholder());
}

void KWLLiveCardCell::hideViewerNumberLabel(bool hide) { viewers_->setHidden(hide); }

void KWLLiveCardCell::addTapUsernameGesture(std::shared_ptr<ui::TapGestureRecognizer> tap) {
  tapUsername_ = std::move(tap);
}

void KWLLiveCardCell::addTapUserAvatarGesture(std::shared_ptr<ui::TapGestureRecognizer> tap) {
  tapUserAvatar_ = std::move(tap);
}

void KWLLiveCardCell::startAppearAnimationIfNeeded() { kwl_startAppearAnimationIfNeeded(*this, viewModel_); }

void KWLLiveCardCell::setHighlighted(bool highlighted) {
  ui::CollectionViewCell::setHighlighted(highlighted);
  coverMask_->setBackgroundColor(highlighted ? ui::Color::rgba(0, 0, 0, 0.2) : ui::Color::clearColor());
}

void KWLLiveCardCell::prepareForReuse() {
  ui::CollectionViewCell::prepareForReuse();
  setHighlighted(false);
  setSelected(false);
}

void KWLLiveCardCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const ui::Rect bounds = contentView().bounds();
  const double w = bounds.width();
  const double h = bounds.height();
  cover_->setFrame(bounds);
  coverMask_->setFrame(bounds);
  bandBackground_->setFrame({band_, h - band_, std::max(0.0, w - band_), band_});
  preview_->setFrame({0, h - band_, band_, band_});
  separator_->setFrame({band_, h - band_, 2, band_});
  const double textLeft = band_ + 2 + 5;
  const double textWidth = std::max(0.0, w - textLeft - 5);
  viewers_->setFrame({textLeft, h - band_ / 2 - 16, textWidth, 16});
  type_->setFrame({textLeft, h - band_ / 2 + 1, textWidth, 15});
}
