#pragma once
// One sponsor of the horizontal sponsor list: a 60-point avatar a little right of the
// cell's centre, with its rank picture on the avatar's leading edge (none from the fourth
// place on). Main queue only.
#include <memory>
#include <string>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"

class KWLUser;

class KWLBroadcastSponsorCell : public ui::CollectionViewCell {
 public:
  static constexpr const char* kIdentifier = "cellID";

  explicit KWLBroadcastSponsorCell(std::string reuseIdentifier);
  void updateWithUser(const std::shared_ptr<KWLUser>& user, long rank);

  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  ui::ImageView& rankImageView() { return *rankImageView_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> avatarImageView_, rankImageView_;
};
