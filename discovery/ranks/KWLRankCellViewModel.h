#pragma once
// The row model of the user lists (rank and sponsor boards, search results and friend
// suggestions): the display texts of one user, the list's earning text and place, and the
// follow state mirrored from the user object. A follow or unfollow sets the state the
// request asked for once the server accepted it (never the negation of whatever the user
// holds by then), so a change made meanwhile elsewhere is not inverted. A user whose record
// has no followship setting gets one with live notifications off. Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/rx/Property.h"
#include "platform/rx/ViewModel.h"
#include "platform/ui/AttributedString.h"
#include "profile/lists/KWLSearchFriendCell.h"

class KWLUser;
namespace ui {
class Image;
}

class KWLRankCellViewModel : public rx::ViewModel,
                             public KWLSearchFriendRowModel,
                             public std::enable_shared_from_this<KWLRankCellViewModel> {
 public:
  // A null user counts as an empty user.
  explicit KWLRankCellViewModel(std::shared_ptr<KWLUser> user);
  static std::shared_ptr<KWLRankCellViewModel> initWithUser(std::shared_ptr<KWLUser> user) {
    return std::make_shared<KWLRankCellViewModel>(std::move(user));
  }

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  // Computes the display texts again for `user` and re-reads its follow state.
  void setUser(std::shared_ptr<KWLUser> user);
  // Reads the user's follow flag and notification setting again (after another holder of
  // the user object changed them) and tells the row.
  void userDidChange();

  // KWLSearchFriendRowModel.
  std::string avatarURL() const override { return avatarURL_; }
  std::optional<ui::AttributedString> attributedUsername() const override { return attributedUsername_; }
  std::string username() const override { return username_; }
  std::optional<ui::AttributedString> attributedEarning() const override { return attributedEarning_; }
  std::optional<ui::AttributedString> attributedBio() const override { return attributedBio_; }
  std::string bio() const override { return ""; }
  std::optional<ui::AttributedString> attributedSlug() const override { return attributedSlug_; }
  bool isHideFollowBtn() const override { return isHideFollowBtn_; }
  bool isLive() const override { return isLive_; }
  bool following() const override { return following_.get(); }
  bool noDisturb() const override { return noDisturb_.get(); }
  double cellHeight() const override { return cellHeight_; }
  void setCellHeight(double height) override { cellHeight_ = height; }
  void toggleFollowStatusWithNoDisturb(bool noDisturb, std::function<void()> complete) override;
  void setStateObserver(std::function<void()> observer) override { stateObserver_ = std::move(observer); }

  void setAttributedEarning(std::optional<ui::AttributedString> text) { attributedEarning_ = std::move(text); }
  // The medal of the first three places, else null.
  const std::shared_ptr<const ui::Image>& rankingImage() const { return rankingImage_; }
  void setRankingImage(std::shared_ptr<const ui::Image> image) { rankingImage_ = std::move(image); }
  // The place text from the fourth place on, else nullopt.
  const std::optional<std::string>& rankingTitle() const { return rankingTitle_; }
  void setRankingTitle(std::optional<std::string> title) { rankingTitle_ = std::move(title); }
  // Current value, then every assignment.
  rx::Signal<bool> followingSignal() const { return following_.signal(); }
  rx::Signal<bool> noDisturbSignal() const { return noDisturb_.signal(); }
  // Writes the follow flag into the user and the row (follow-all, a list's own update).
  void setUserFollowing(bool following);

 private:
  void computeDisplay();
  void notifyState();

  std::shared_ptr<KWLUser> user_;
  std::string avatarURL_;
  std::string username_;
  std::optional<ui::AttributedString> attributedUsername_;
  std::optional<ui::AttributedString> attributedBio_;
  std::optional<ui::AttributedString> attributedSlug_;
  std::optional<ui::AttributedString> attributedEarning_;
  std::shared_ptr<const ui::Image> rankingImage_;
  std::optional<std::string> rankingTitle_;
  rx::Property<bool> following_{false};
  rx::Property<bool> noDisturb_{false};
  bool isHideFollowBtn_ = false;
  bool isLive_ = false;
  double cellHeight_ = 0;
  std::function<void()> stateObserver_;
};
