#pragma once
// A row of the profile card's user lists, 52 points high: the avatar with a live badge
// under it, the name, the notification bell (shown while the user is followed; selected
// while the followed user's live notifications are off) and the small follow button. A
// follow or unfollow from the row posts KWLProfileCardCellFollowChangeNotification. Every
// element is set again for each view model, so a reused row never shows its last user.
// Main queue only.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

class KWLProfileCardCellViewModel;
class KWLRankSearchFollowButton;

class KWLProfileCardCell : public ui::TableViewCell {
 public:
  static constexpr double kRowHeight = 52;
  explicit KWLProfileCardCell(const std::string& reuseIdentifier);

  const std::shared_ptr<KWLProfileCardCellViewModel>& viewModel() const { return viewModel_; }
  void setViewModel(std::shared_ptr<KWLProfileCardCellViewModel> viewModel);

  ui::ImageView& avatar() { return *avatar_; }
  ui::Label& userNameLabel() { return *userNameLabel_; }
  ui::Button& notificationButton() { return *notificationButton_; }
  ui::ImageView& liveBadge() { return *liveBadge_; }
  ui::View& lineView() { return *lineView_; }
  KWLRankSearchFollowButton& followBtn() { return *followBtn_; }

  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  void setup();
  void bindState();
  void followTapped();

  std::shared_ptr<ui::ImageView> avatar_;
  std::shared_ptr<ui::Label> userNameLabel_;
  std::shared_ptr<ui::Button> notificationButton_;
  std::shared_ptr<ui::ImageView> liveBadge_;
  std::shared_ptr<ui::View> lineView_;
  std::shared_ptr<KWLProfileCardCellViewModel> viewModel_;
  std::shared_ptr<KWLRankSearchFollowButton> followBtn_;
};
