#pragma once
// The view model of one row of the profile card's user lists: display values of its user,
// the follow state and the no-disturb flag (both kept on the shared KWLUser, written only
// after the server accepted a change), and the follow and unfollow requests. A tap while a
// request for the row is on its way is ignored, so a double tap sends one request. Main
// queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"

class KWLUser;

class KWLProfileCardCellViewModel : public std::enable_shared_from_this<KWLProfileCardCellViewModel> {
 public:
  explicit KWLProfileCardCellViewModel(std::shared_ptr<KWLUser> user);

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  const std::string& username() const { return username_; }
  const std::optional<ui::AttributedString>& attributedUsername() const { return attributedUsername_; }
  const std::optional<ui::AttributedString>& attributedBio() const { return attributedBio_; }
  const std::string& likeCountString() const { return likeCountString_; }
  const std::string& avatarURL() const { return avatarURL_; }
  bool isFollowing() const;
  bool noDisturb() const;
  bool hideFollowBtn() const { return hideFollowBtn_; }
  bool isLive() const { return isLive_; }
  bool isRequesting() const { return requesting_; }

  // Called after the follow state or the no-disturb flag changed (the row binds it).
  std::function<void()> onChange;

  // Unfollows a followed user, else follows with `noDisturb`. On success: the user's state
  // follows the request made, and `complete` gets true after a follow, false after an
  // unfollow; on failure nothing changes and `complete` is not called. Returns false when a
  // request for this row is already on its way (nothing is sent).
  bool toggleFollowStatusWithNoDisturb(bool noDisturb, std::function<void(bool following)> complete);
  // Follows again with `noDisturb`; on success stores it. `complete` runs either way.
  void toggleNotificationStatusWithNoDisturb(bool noDisturb, std::function<void()> complete);

 private:
  std::shared_ptr<KWLUser> user_;
  std::string username_;
  std::optional<ui::AttributedString> attributedUsername_;
  std::optional<ui::AttributedString> attributedBio_;
  std::string likeCountString_;
  std::string avatarURL_;
  bool hideFollowBtn_ = false;
  bool isLive_ = false;
  bool requesting_ = false;
};
