#pragma once
// The view model of one row of the paged user list: the row's display values (avatar, name
// or styled name, bio with the VIP mark, station number, likes), the follow state and the
// live-notification choice mirrored from the shared KWLUser (written only after the server
// accepted a change), and the row's two requests. A follow or unfollow sets the state from
// the request made, and a tap while one is on its way is refused, so a double tap acts
// once. Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"

class KWLUser;

class KWLFriendCellViewModel : public std::enable_shared_from_this<KWLFriendCellViewModel> {
 public:
  KWLFriendCellViewModel(std::shared_ptr<KWLUser> user, bool hideNotificationBtn);

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  const std::string& username() const { return username_; }
  const std::string& likeCountString() const { return likeCountString_; }
  const std::optional<ui::AttributedString>& attributedUsername() const { return attributedUsername_; }
  const std::optional<ui::AttributedString>& attributedBio() const { return attributedBio_; }
  const std::optional<ui::AttributedString>& attributedSlug() const { return attributedSlug_; }
  const std::optional<ui::AttributedString>& attributedLike() const { return attributedLike_; }
  const std::string& avatarURL() const { return avatarURL_; }
  bool isHideFollowBtn() const { return isHideFollowBtn_; }
  bool isFollowing() const;
  // The notification control shows only for a followed user, and never when the list hid it.
  bool isHideNotificationBtn() const { return isHide_ || !isFollowing(); }
  bool isHide() const { return isHide_; }
  bool notNotification() const;
  bool isRequesting() const { return requesting_; }
  double cellHeight() const { return cellHeight_; }
  void setCellHeight(double h) { cellHeight_ = h; }

  // Called after the follow state or the notification choice changed.
  std::function<void()> onChange;

  // Follows with `noDisturb` when not followed, else unfollows. `complete` runs once when
  // the request ends, after success or failure. False (nothing sent, `complete` not
  // called) while a request for this row is on its way.
  bool toggleFollowStatusWithNoDisturb(bool noDisturb, std::function<void()> complete);
  void toggleNotificationStatusWithNoDisturb(bool noDisturb, std::function<void()> complete);

 private:
  std::shared_ptr<KWLUser> user_;
  bool isHide_ = false;
  std::string username_;
  std::string likeCountString_;
  std::optional<ui::AttributedString> attributedUsername_;
  std::optional<ui::AttributedString> attributedBio_;
  std::optional<ui::AttributedString> attributedSlug_;
  std::optional<ui::AttributedString> attributedLike_;
  std::string avatarURL_;
  bool isHideFollowBtn_ = false;
  bool requesting_ = false;
  double cellHeight_ = 0;
};
