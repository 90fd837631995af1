#pragma once
// A row of the paged user list: avatar, name, station number, likes and up to two lines of
// bio, the small follow button and, while the user is followed, the live-notification
// toggle. Every action asks first in an action sheet (follow with or without live
// notices; stop following; the notification choice, or how to allow push notifications
// when the system does not). The row measures its own height from its lines. Main queue
// only.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

class KWLFriendCellViewModel;
class KWLRankSearchFollowButton;

namespace ui {
class AlertView;
}

class KWLFriendCell : public ui::TableViewCell {
 public:
  explicit KWLFriendCell(const std::string& reuseIdentifier);

  // The height of a row showing `viewModel`, measured once and kept in its cellHeight.
  static double cellHeightWithViewModel(KWLFriendCellViewModel& viewModel);

  const std::shared_ptr<KWLFriendCellViewModel>& viewModel() const { return viewModel_; }
  void setViewModel(std::shared_ptr<KWLFriendCellViewModel> viewModel);

  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  ui::Label& nameLabel() { return *nameLabel_; }
  ui::Label& slugLabel() { return *slugLabel_; }
  ui::Label& likeCountLabel() { return *likeCountLabel_; }
  ui::Label& bioLabel() { return *bioLabel_; }
  ui::Button& notificationBtn() { return *notificationBtn_; }
  KWLRankSearchFollowButton& followBtn() { return *followBtn_; }
  ui::View& lineView() { return *lineView_; }
  // The sheet or alert the last tap showed, while it shows.
  const std::shared_ptr<ui::AlertView>& lastSheet() const { return sheet_; }

  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  void setupContent();
  void bindState();
  void followTapped();
  void notificationTapped();
  // Frames for the content width; returns the row height.
  double place(double width);

  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::Label> nameLabel_;
  std::shared_ptr<ui::Button> notificationBtn_;
  std::shared_ptr<ui::Label> likeCountLabel_;
  std::shared_ptr<ui::Label> bioLabel_;
  std::shared_ptr<ui::Label> slugLabel_;
  std::shared_ptr<ui::View> lineView_;
  std::shared_ptr<KWLRankSearchFollowButton> followBtn_;
  std::shared_ptr<KWLFriendCellViewModel> viewModel_;
  std::shared_ptr<ui::AlertView> sheet_;
};
