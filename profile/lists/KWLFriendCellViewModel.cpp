/*
 * Prepares a user's display values once, in the constructor, and carries out the follow and
 * notification requests. Follow state and notice choice are not copied but read from the shared
 * user on each call. An accepted request writes the user first, then calls onChange, then the
 * completion, so both callbacks see the new state. The object must be owned by a shared_ptr, since
 * replies find it through weak_from_this().
 */
#include "profile/lists/KWLFriendCellViewModel.h"

#include <algorithm>
#include <cctype>

#include "app/core/KWLUser+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "network/KWLNetworkingManager+User.h"
#include "platform/ui/Image.h"

namespace {
// An empty text counts as blank too. The unsigned char parameter matters: isspace() is undefined
// for negative values, which UTF-8 bytes can give as plain char.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}
}  // namespace

KWLFriendCellViewModel::KWLFriendCellViewModel(std::shared_ptr<KWLUser> user, bool hideNotificationBtn)
    : user_(std::move(user)), isHide_(hideNotificationBtn) {
  // The other methods dereference user_ unchecked, so a null user becomes an empty one.
  if (!user_) user_ = std::make_shared<KWLUser>();
  avatarURL_ = KWLUtility::imageURL(user_->avatarURL().value_or(""), 1, 120, 120).value_or("");
  const auto me = KWLUtility::currentUserId();
  isHideFollowBtn_ = user_->userID() && me && *user_->userID() == *me;
  const std::int64_t likes = user_->likeReceivedNumber().value_or(0);
  likeCountString_ = KWLUtility::numberConversion(likes);
  // With a real bio the name stays plain and the bio is styled. A missing or blank bio, such as
  // two spaces, leaves the bio unset and styles the name instead.
  if (user_->bio() && !blank(*user_->bio())) {
    username_ = user_->userName().value_or("");
    attributedBio_ = KWLUtility::getLabelAttributedText(
        user_, 15, KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")), KWLConfig::fieldLabelColor(),
        {0, -3, 15, 15}, ui::TextAlignment::Left, false);
  } else {
    attributedUsername_ = KWLUtility::getLabelAttributedText(user_, 18, KWLConfig::baseRegularFontWithSize(14),
                                                             KWLConfig::liveTitleColor(), {0, -3, 15, 15},
                                                             ui::TextAlignment::Left, true);
  }
  if (user_->slug() && !user_->slug()->empty()) {
    ui::AttributedString slug = ui::AttributedString::attachment({ui::Image::named("profile_tv_icon"), {0, -2, 12, 14}});
    ui::TextAttributes attributes;
    attributes.font = KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular"));
    attributes.foregroundColor = ui::Color::rgb255(0, 150, 215);
    slug.append(" " + KWLUtility::KWLLocalizedString("台号") + " " + *user_->slug(), attributes);
    attributedSlug_ = slug;
  }
  // Zero likes leave this unset, so the row's like line collapses, although likeCountString_ is
  // still filled.
  if (likes != 0) attributedLike_ = attribuedLike(*user_);
  // Written to the shared user: without a known setting, notices count as off.
  if (!user_->followshipSetting()) {
    auto setting = std::make_shared<KWLFollowshipSetting>();
    setting->setNoDisturb(true);
    user_->setFollowshipSetting(setting);
  }
}

bool KWLFriendCellViewModel::isFollowing() const { return user_->isFollowing().value_or(false); }

bool KWLFriendCellViewModel::notNotification() const {
  const auto& setting = user_->followshipSetting();
  return setting && setting->noDisturb().value_or(false);
}

bool KWLFriendCellViewModel::toggleFollowStatusWithNoDisturb(bool noDisturb, std::function<void()> complete) {
  if (requesting_) return false;
  requesting_ = true;
  // Fixed before sending, so the reply applies the request made even if the user's state changes
  // meanwhile.
  const bool follow = !isFollowing();
  auto request = follow ? KWLNetworkingManagerUser::followUserByUserID(user_->userID(), noDisturb)
                        : KWLNetworkingManagerUser::unfollowUserByUserID(user_->userID());
  std::weak_ptr<KWLFriendCellViewModel> weak = weak_from_this();
  auto user = user_;
  request.subscribe(
      [weak, user, follow, noDisturb, complete](bool) {
        // Once the view model is gone the user is left untouched, but the completion still runs.
        if (auto self = weak.lock()) {
          user->setIsFollowing(follow);
          if (!user->followshipSetting()) user->setFollowshipSetting(std::make_shared<KWLFollowshipSetting>());
          user->followshipSetting()->setNoDisturb(noDisturb);
          // Cleared before onChange, so a handler may start the next request.
          self->requesting_ = false;
          if (self->onChange) self->onChange();
        }
        if (complete) complete();
      },
      [weak, complete](const rx::Error&) {
        if (auto self = weak.lock()) self->requesting_ = false;
        if (complete) complete();
      });
  return true;
}

void KWLFriendCellViewModel::toggleNotificationStatusWithNoDisturb(bool noDisturb, std::function<void()> complete) {
  std::weak_ptr<KWLFriendCellViewModel> weak = weak_from_this();
  auto user = user_;
  // Changes the choice by following again with the new flag. It neither checks nor sets
  // requesting_, so the caller has to prevent overlaps.
  KWLNetworkingManagerUser::followUserByUserID(user_->userID(), noDisturb)
      .subscribe(
          [weak, user, noDisturb, complete](bool) {
            if (auto self = weak.lock()) {
              if (!user->followshipSetting()) user->setFollowshipSetting(std::make_shared<KWLFollowshipSetting>());
              user->followshipSetting()->setNoDisturb(noDisturb);
              if (self->onChange) self->onChange();
            }
            if (complete) complete();
          },
          [complete](const rx::Error&) {
            // The setting keeps its old value and onChange is not called; the completion still
            // runs so the caller can unlock its control.
            if (complete) complete();
          });
}
