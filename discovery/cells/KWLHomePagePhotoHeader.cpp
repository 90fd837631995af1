#include "discovery/cells/KWLHomePagePhotoHeader.h"

#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "app/ui/UIView+KWLAdditions.h"
#include "photos/KWLHomePagePhotoCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

KWLHomePagePhotoHeader::KWLHomePagePhotoHeader(std::string reuseIdentifier)
    : ui::TableViewHeaderFooterView(std::move(reuseIdentifier)) {
  setBackgroundColor(ui::Color::whiteColor());
  contentView().setBackgroundColor(ui::Color::whiteColor());
  avatar_ = std::make_shared<ui::Button>();
  avatar_->setAccessibilityIdentifier("photoheader.avatar");
  kwl_addCornorWithRadius(*avatar_, 15, ui::Color::clearColor(), 0);
  usernameButton_ = std::make_shared<ui::Button>();
  usernameButton_->setAccessibilityIdentifier("photoheader.username");
  usernameButton_->setTitleColor(ui::Color::rgb255(74, 74, 74));
  usernameButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(14));
  usernameButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  timeLabel_ = std::make_shared<ui::Label>();
  timeLabel_->setFont(KWLConfig::baseRegularFontWithSize(11));
  timeLabel_->setTextColor(ui::Color::rgb255(164, 164, 164));
  timeLabel_->setTextAlignment(ui::TextAlignment::Right);
  locationLabel_ = std::make_shared<ui::Label>();
  locationLabel_->setFont(KWLConfig::baseRegularFontWithSize(11));
  locationLabel_->setTextColor(ui::Color::rgb255(164, 164, 164));
  separator_ = std::make_shared<ui::View>();
  separator_->setBackgroundColor(ui::Color::rgb255(216, 216, 216));
  for (const auto& v : {std::static_pointer_cast<ui::View>(avatar_), std::static_pointer_cast<ui::View>(usernameButton_),
                        std::static_pointer_cast<ui::View>(timeLabel_), std::static_pointer_cast<ui::View>(locationLabel_),
                        separator_}) {
    contentView().addSubview(v);
  }
}

void KWLHomePagePhotoHeader::setViewModel(std::shared_ptr<KWLHomePagePhotoCellViewModel> viewModel) {
  viewModel_ = std::move(viewModel);
  if (!viewModel_) return;
  avatar_->setBackgroundImageWithURL(viewModel_->avatarURL.value_or(""), ui::ControlStates::Normal,
                                     kwl_defaultAvatarPlaceholder());
  usernameButton_->setTitle(viewModel_->username);
  locationLabel_->setText(viewModel_->locationText);
  setNeedsLayout();
}

void KWLHomePagePhotoHeader::prepareForReuse() {
  ui::TableViewHeaderFooterView::prepareForReuse();
  avatar_->removeAllTargets();
  usernameButton_->removeAllTargets();
}

void KWLHomePagePhotoHeader::layoutSubviews() {
  ui::TableViewHeaderFooterView::layoutSubviews();
  const double width = bounds().width();
  const double height = bounds().height();
  avatar_->setFrame({10, (height - 30) / 2, 30, 30});
  const bool hasPlace = viewModel_ && !viewModel_->locationText.empty();
  timeLabel_->setFrame({width - 110, 0, 100, height});
  usernameButton_->setFrame({48, hasPlace ? height / 2 - 18 : (height - 20) / 2, width - 170, 20});
  locationLabel_->setFrame({48, height / 2 + 1, width - 170, hasPlace ? 16.0 : 0.0});
  const double pixel = 1.0 / ui::Screen::main().scale();
  separator_->setFrame({0, height - pixel, width, pixel});
}
