/*
 * Builds two labels, three overlapping avatars and an arrow into a parent view, then keeps them
 * filled and placed. recentCellUsers picks the visible avatars and stores how far each sits from
 * the right edge. layout turns those distances into frames, so the owner has to lay out again
 * after the users change.
 */
#include "discovery/cells/KWLRecentBroadcastersStrip.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kAvatarSide = 30;
constexpr double kAvatarStep = 22;
constexpr double kLastAvatarInset = 32;
}  // namespace

KWLRecentBroadcastersStrip::KWLRecentBroadcastersStrip(ui::View& parent) {
  topLable_ = std::make_shared<ui::Label>();
  topLable_->setTextColor(ui::Color::rgb255(74, 74, 74));
  topLable_->setFont(KWLConfig::baseRegularFontWithSize(14));
  bottomLable_ = std::make_shared<ui::Label>();
  bottomLable_->setTextColor(ui::Color::rgb255(164, 164, 164));
  bottomLable_->setFont(KWLConfig::baseFontWithSize(11, KWLConfig::fontWeight("Regular")));
  parent.addSubview(topLable_);
  parent.addSubview(bottomLable_);
  for (std::size_t i = 0; i < containers_.size(); ++i) {
    // Shadow and clipping need separate views: an avatar that clips to its circle would cut off
    // its own shadow, so this outer view casts it.
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    container->layer().setCornerRadius(kAvatarSide / 2);
    container->layer().setShadowColor(ui::Color::grayColor());
    container->layer().setShadowOpacity(0.3);
    container->layer().setShadowOffset({0, 0.3});
    container->setHidden(true);
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    avatar->layer().setBorderColor(ui::Color::whiteColor());
    avatar->layer().setBorderWidth(1);
    avatar->layer().setCornerRadius(kAvatarSide / 2);
    avatar->setClipsToBounds(true);
    avatar->setContentMode(ui::ContentMode::ScaleAspectFill);
    avatar->setBackgroundColor(ui::Color::clearColor());
    container->addSubview(avatar);
    // Later avatars are added on top, each covering 30 - 22 = 8 pt of the one before.
    parent.addSubview(container);
    containers_[i] = container;
    avatars_[i] = avatar;
  }
  accessory_ = std::make_shared<ui::ImageView>(ui::Image::named("icon-arrow"));
  accessory_->setContentMode(ui::ContentMode::Center);
  parent.addSubview(accessory_);
  setTexts();
  // The callback holds a bare this, so the registration must not outlast the strip; its handle is
  // a member.
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeLanguageNotification, [this](const foundation::Notification&) { setTexts(); });
}

void KWLRecentBroadcastersStrip::setTexts() {
  topLable_->setText(KWLLocalizedString("最近的直播"));
  bottomLable_->setText(KWLLocalizedString("刚刚开始的直播"));
}

void KWLRecentBroadcastersStrip::recentCellUsers(const std::vector<std::shared_ptr<KWLUser>>* users) {
  if (!users) return;
  // Hiding all three first means that an empty list clears the row, and a shorter one leaves no
  // old avatar behind.
  for (auto& container : containers_) container->setHidden(true);
  const std::size_t n = users->size();
  for (std::size_t k = 0; k < std::min<std::size_t>(n, 3); ++k) {
    containers_[k]->setHidden(false);
    const auto& user = (*users)[k];
    // A null user still takes up a place, with an empty URL, so the spacing stays even.
    const auto url = KWLUtility::imageURL(user ? user->avatarURL().value_or("") : "", 1, 90, 90);
    avatars_[k]->setImageWithURL(url.value_or(""), kwl_defaultAvatarPlaceholder());
    // With n users the k-th (from 1) sits (n - k) steps left of the last place.
    rightInsets_[k] = static_cast<double>(n - (k + 1)) * kAvatarStep + kLastAvatarInset;
  }
}

void KWLRecentBroadcastersStrip::layout(double width, double height) {
  topLable_->setFrame({20, 10, 200, 15});
  bottomLable_->setFrame({20, height - 8 - 15, 200, 15});
  for (std::size_t i = 0; i < containers_.size(); ++i) {
    // At width 375 the insets 76 and 32 put the left edges at 269 and 313. The last avatar ends at
    // 343, 13 pt before the arrow.
    containers_[i]->setFrame({width - rightInsets_[i] - kAvatarSide, (height - kAvatarSide) / 2, kAvatarSide, kAvatarSide});
    avatars_[i]->setFrame({0, 0, kAvatarSide, kAvatarSide});
  }
  accessory_->setFrame({width - 10 - 9, (height - 12) / 2, 9, 12});
}
