#include "profile/card/KWLProfileCardSponorView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace {
constexpr int kShown = 3;
constexpr double kAvatar = 35;
}  // namespace

KWLProfileCardSponorView::KWLProfileCardSponorView(const ui::Rect& frame) : ui::View(frame) {
  setClipsToBounds(true);
  listButton_ = std::make_shared<ui::Button>(bounds());
  listButton_->setTitle(KWLUtility::KWLLocalizedString("贡献榜"));
  listButton_->setTitleColor(KWLConfig::fieldLabelColor());
  listButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
  listButton_->setImage(ui::Image::named("profile_arrow"));
  listButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
  listButton_->setContentEdgeInsets({0, 0, 0, 10});
  listButton_->setAccessibilityIdentifier("profilecard.sponsors");
  listButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto d = delegate_.lock()) d->cardSponorListAction();
  });
  addSubview(listButton_);
  for (int i = 0; i < kShown; ++i) {
    auto button = std::make_shared<ui::Button>();
    button->layer().setCornerRadius(kAvatar / 2);
    button->setClipsToBounds(true);
    button->addAction(ui::ControlEvent::TouchUpInside, [this, i](ui::Control&) {
      const auto index = static_cast<std::size_t>(i);
      if (index >= sponsors_.size()) return;
      if (auto d = delegate_.lock()) d->cardSponorUserCard(sponsors_[index]);
    });
    avatarButtons_.push_back(button);
    addSubview(button);
  }
}

void KWLProfileCardSponorView::layoutSubviews() {
  const auto b = bounds();
  listButton_->setFrame(b);
  for (int i = 0; i < kShown; ++i) {
    avatarButtons_[static_cast<std::size_t>(i)]->setFrame({7 + i * 52.0, (b.height() - kAvatar) / 2, kAvatar, kAvatar});
  }
}

void KWLProfileCardSponorView::cardSponorInfo(const std::vector<std::shared_ptr<KWLUser>>& sponsors) {
  sponsors_ = sponsors;
  for (std::size_t i = 0; i < avatarButtons_.size(); ++i) {
    auto& button = *avatarButtons_[i];
    const bool shown = i < sponsors_.size() && sponsors_[i];
    button.setHidden(!shown);
    if (!shown) continue;
    const auto url = KWLUtility::imageURL(sponsors_[i]->avatarURL().value_or(""), 1, 105, 105);
    button.setImageWithURL(url.value_or(""), ui::ControlStates::Normal, ui::Image::named("default_user_icon"));
  }
  setNeedsLayout();
}
