#pragma once
// The broadcaster's header above a live row of the table-style live lists: a round avatar,
// the name, a second line (the place, or in the following feed the broadcast's
// information line), the viewer count, and in the following feed a share row above a
// broadcast that a followed user shared. A tap on the avatar or the name opens the
// profile card of the broadcast's owner. Main thread only.
#include <memory>

#include "platform/ui/View.h"

class KWLLiveCardCellViewModel;
class KWLUser;
namespace ui {
class ImageView;
class Label;
class TapGestureRecognizer;
}  // namespace ui

class KWLPrimarySectionHeader : public ui::View {
 public:
  KWLPrimarySectionHeader();
  static std::shared_ptr<KWLPrimarySectionHeader> primarySectionHeader();

  void setupHeaderWithViewModel(std::shared_ptr<KWLLiveCardCellViewModel> viewModel);
  static void showProfileOfUser(std::shared_ptr<KWLUser> user);

  ui::ImageView& avatarImageView() { return *avatar_; }
  ui::Label& usernameLabel() { return *username_; }
  ui::Label& locationLabel() { return *location_; }
  ui::Label& viewerNumberLabel() { return *viewers_; }
  ui::ImageView& shareIconImageView() { return *shareIcon_; }
  ui::Label& shareTextLabel() { return *shareText_; }
  double avatarTop() const { return avatarTop_; }
  const std::shared_ptr<KWLLiveCardCellViewModel>& viewModel() const { return viewModel_; }

  void layoutSubviews() override;

 private:
  bool isSharedLive() const;

  std::shared_ptr<KWLLiveCardCellViewModel> viewModel_;
  std::shared_ptr<ui::ImageView> avatar_;
  std::shared_ptr<ui::Label> username_;
  std::shared_ptr<ui::Label> location_;
  std::shared_ptr<ui::Label> viewers_;
  std::shared_ptr<ui::ImageView> shareIcon_;
  std::shared_ptr<ui::Label> shareText_;
  std::shared_ptr<ui::TapGestureRecognizer> tapUsername_;
  std::shared_ptr<ui::TapGestureRecognizer> tapUserAvatar_;
  double avatarTop_ = 6;
};
