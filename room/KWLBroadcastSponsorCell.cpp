#include "room/KWLBroadcastSponsorCell.h"

#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"

KWLBroadcastSponsorCell::KWLBroadcastSponsorCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)),
      avatarImageView_(std::make_shared<ui::ImageView>()),
      rankImageView_(std::make_shared<ui::ImageView>()) {
  avatarImageView_->setImage(kwl_defaultAvatarPlaceholder());
  contentView().addSubview(avatarImageView_);
  contentView().addSubview(rankImageView_);
}

void KWLBroadcastSponsorCell::updateWithUser(const std::shared_ptr<KWLUser>& user, long rank) {
  const auto url = user ? user->avatarURL() : std::nullopt;
  if (url && !url->empty()) {
    avatarImageView_->setImageWithURL(*url, kwl_defaultAvatarPlaceholder());
  } else {
    avatarImageView_->setImage(kwl_defaultAvatarPlaceholder());
  }
  rankImageView_->setImage(rank >= 0 && rank < 3 ? kwl_imageForRank(rank) : nullptr);
}

void KWLBroadcastSponsorCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const ui::Size s = bounds().size;
  const double avatarX = s.width / 2 + 5 - 30;
  avatarImageView_->setFrame({avatarX, (s.height - 60) / 2, 60, 60});
  rankImageView_->setFrame({avatarX - 17.0 / 2, s.height / 2 - 2, 17, 22});
}
