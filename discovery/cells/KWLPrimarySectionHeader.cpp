/*
 * Fills and places the broadcaster's line above a live row. setupHeaderWithViewModel writes the
 * texts, asks isSharedLive whether the share row shows, stores the avatar's top, swaps the tap
 * recognisers and requests layout. layoutSubviews then works from that stored state and from
 * whether the second line has text. Taps on the avatar or the name end in showProfileOfUser.
 */
#include "discovery/cells/KWLPrimarySectionHeader.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "discovery/cells/KWLBroadcast+KWLDisplay.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "profile/KWLProfileCardView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {
constexpr double kAvatarSide = 42;
constexpr double kSharedAvatarTop = 28;
constexpr double kAvatarTop = 6;
constexpr double kSharedNameDrop = 8;
constexpr double kNameTop = 10;
}  // namespace

KWLPrimarySectionHeader::KWLPrimarySectionHeader() : ui::View(ui::Rect{0, 0, 375, 54}) {
  setBackgroundColor(ui::Color::whiteColor());
  avatar_ = std::make_shared<ui::ImageView>();
  // Half of the 42 pt side makes the square a circle, so layoutSubviews has to keep that side.
  avatar_->layer().setCornerRadius(kAvatarSide / 2);
  avatar_->setClipsToBounds(true);
  avatar_->setContentMode(ui::ContentMode::ScaleAspectFill);
  avatar_->setUserInteractionEnabled(true);
  username_ = std::make_shared<ui::Label>();
  username_->setUserInteractionEnabled(true);
  location_ = std::make_shared<ui::Label>();
  viewers_ = std::make_shared<ui::Label>();
  viewers_->setTextAlignment(ui::TextAlignment::Right);
  // The share icon and text are placed here once; layoutSubviews leaves them alone. Their row ends
  // at y 24, just above a shared avatar's top at 28.
  shareIcon_ = std::make_shared<ui::ImageView>(ui::Rect{32, 4, 20, 20});
  shareIcon_->setImage(ui::Image::named("live_cell_share"));
  shareIcon_->setContentMode(ui::ContentMode::Center);
  shareIcon_->setHidden(true);
  shareText_ = std::make_shared<ui::Label>(ui::Rect{62, 4, ui::Screen::main().bounds().width() - 50, 20});
  shareText_->setFont(KWLConfig::baseRegularFontWithSize(12));
  for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{avatar_, username_, location_, viewers_,
                                                                          shareIcon_, shareText_}) {
    addSubview(view);
  }
}

std::shared_ptr<KWLPrimarySectionHeader> KWLPrimarySectionHeader::primarySectionHeader() {
  return std::make_shared<KWLPrimarySectionHeader>();
}

bool KWLPrimarySectionHeader::isSharedLive() const {
  // Cell type 1 alone isn't enough: outside the following feed no share row appears. Before the
  // first view model this is false, so an early layout takes the plain form.
  return viewModel_ && viewModel_->isMyFocusLiveCellViewModel() && viewModel_->cellType() == 1;
}

void KWLPrimarySectionHeader::setupHeaderWithViewModel(std::shared_ptr<KWLLiveCardCellViewModel> viewModel) {
  if (!viewModel) return;
  viewModel_ = std::move(viewModel);
  avatar_->setImageWithURL(viewModel_->avatarURLForPrimary().value_or(""), ui::Image::named("default_user_icon"));
  username_->setAttributedText(viewModel_->attributedUsernameForPrimary());
  // Type 1 is tested before the feed, so a shared broadcast gets an empty second line and its
  // information goes to the share text further down. The empty line also makes layoutSubviews
  // centre the name.
  if (viewModel_->cellType() == 1) {
    location_->setAttributedText(std::nullopt);
    location_->setText("");
  } else if (viewModel_->isMyFocusLiveCellViewModel()) {
    // The following feed: distance or group name; nothing for a public broadcast.
    location_->setAttributedText(viewModel_->live() ? kwl_attributedLiveInfo(*viewModel_->live()) : std::nullopt);
  } else {
    location_->setAttributedText(viewModel_->attributedLocationText());
  }
  const bool shared = isSharedLive();
  shareIcon_->setHidden(!shared);
  shareText_->setHidden(!shared);
  if (shared && viewModel_->live()) shareText_->setAttributedText(kwl_attributedLiveInfo(*viewModel_->live()));
  viewers_->setAttributedText(viewModel_->attributedViewerNumberText());
  avatarTop_ = shared ? kSharedAvatarTop : kAvatarTop;

  // New recognisers replace the ones of the previous broadcast.
  std::weak_ptr<KWLLiveCardCellViewModel> weak = viewModel_;
  auto openCard = [weak](ui::GestureRecognizer&) {
    auto model = weak.lock();
    if (model && model->live()) showProfileOfUser(model->live()->user());
  };
  // Without the removal, each setup would add another recogniser, and one tap could open several
  // cards.
  if (tapUsername_) username_->removeGestureRecognizer(tapUsername_.get());
  if (tapUserAvatar_) avatar_->removeGestureRecognizer(tapUserAvatar_.get());
  tapUsername_ = std::make_shared<ui::TapGestureRecognizer>(openCard);
  tapUserAvatar_ = std::make_shared<ui::TapGestureRecognizer>(openCard);
  username_->addGestureRecognizer(tapUsername_);
  avatar_->addGestureRecognizer(tapUserAvatar_);
  setNeedsLayout();
}

void KWLPrimarySectionHeader::showProfileOfUser(std::shared_ptr<KWLUser> user) {
  if (user) KWLProfileCardView::showProfileCardWithUser(std::move(user), nullptr);
}

void KWLPrimarySectionHeader::layoutSubviews() {
  const double width = bounds().width();
  avatar_->setFrame({10, avatarTop_, kAvatarSide, kAvatarSide});
  viewers_->setFrame({width - 110, avatarTop_ + 12, 100, 18});
  const double nameLeft = 10 + kAvatarSide + 8;
  // At width 375 the name starts at 60 and is 375 - 110 + 5 - 60 = 210 wide. It ends at 270, 5 pt
  // inside the frame of the right-aligned viewer count.
  const double nameWidth = std::max(0.0, width - 110 + 5 - nameLeft);
  const bool secondLine = !location_->attributedText().empty();
  if (secondLine) {
    username_->setFrame({nameLeft, kNameTop, nameWidth, 17});
    location_->setFrame({nameLeft, kNameTop + 19, nameWidth, 16});
  } else {
    // Alone, the name sits on the header's middle, 8 pt lower under a share row.
    const double centre = bounds().height() / 2 + (isSharedLive() ? kSharedNameDrop : 0);
    // With a height of 54 and no share row the centre is 27 and the name runs from 18.5 to 35.5,
    // level with the middle of the avatar (6 to 48).
    username_->setFrame({nameLeft, centre - 8.5, nameWidth, 17});
    location_->setFrame({nameLeft, centre + 8.5, nameWidth, 0});
  }
}
