/*
 * Prepares a user's display strings once, at construction, and reads the follow state and
 * no-disturb flag from the shared user on each call. The toggles send a request, and their success
 * handlers write the result to the user, fire onChange and then call the caller's callback. Those
 * handlers hold the user strongly and the view model weakly, so the result is stored even if the
 * view model is gone by then.
 */
#include "profile/card/KWLProfileCardCellViewModel.h"

#include <algorithm>
#include <cctype>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "network/KWLNetworkingManager+User.h"

namespace {
// An empty string counts as blank too. The unsigned char parameter matters because std::isspace is
// undefined for negative values, which UTF-8 bytes can be in a signed char.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}
}  // namespace

KWLProfileCardCellViewModel::KWLProfileCardCellViewModel(std::shared_ptr<KWLUser> user) : user_(std::move(user)) {
  // An empty user stands in for null, so the other methods can use user_ without a check.
  if (!user_) user_ = std::make_shared<KWLUser>();
  avatarURL_ = KWLUtility::imageURL(user_->avatarURL().value_or(""), 1, 96, 96).value_or("");
  const auto me = KWLUtility::currentUserId();
  // Hides the button on the viewer's own row; if either id is unknown it stays visible.
  hideFollowBtn_ = user_->userID() && me && *user_->userID() == *me;
  likeCountString_ = KWLUtility::numberConversion(user_->likeReceivedNumber().value_or(0));
  // A user with a bio gets the plain name and an attributed bio; any other gets only an attributed
  // name.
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
  isLive_ = user_->liveBroadcastID().has_value();
  if (!user_->followshipSetting()) {
    // A user without a setting starts with notifications off. This is written to the shared user,
    // so its other holders see it too.
    auto setting = std::make_shared<KWLFollowshipSetting>();
    setting->setNoDisturb(true);
    user_->setFollowshipSetting(setting);
  }
}

bool KWLProfileCardCellViewModel::isFollowing() const { return user_->isFollowing().value_or(false); }

bool KWLProfileCardCellViewModel::noDisturb() const {
  const auto& setting = user_->followshipSetting();
  return setting && setting->noDisturb().value_or(false);
}

bool KWLProfileCardCellViewModel::toggleFollowStatusWithNoDisturb(bool noDisturb,
                                                                  std::function<void(bool following)> complete) {
  if (requesting_) return false;
  requesting_ = true;
  // Fixed before the request goes out, so the reply handler knows which way this tap went.
  const bool follow = !isFollowing();
  auto request = follow ? KWLNetworkingManagerUser::followUserByUserID(user_->userID(), noDisturb)
                        : KWLNetworkingManagerUser::unfollowUserByUserID(user_->userID());
  // The object must be owned by a shared_ptr: otherwise this pointer is empty, and requesting_
  // would stay true after the first toggle.
  std::weak_ptr<KWLProfileCardCellViewModel> weak = weak_from_this();
  auto user = user_;
  request.subscribe(
      [weak, user, follow, noDisturb, complete](bool) {
        // The request made decides the state, not the state at the reply.
        user->setIsFollowing(follow);
        if (!user->followshipSetting()) user->setFollowshipSetting(std::make_shared<KWLFollowshipSetting>());
        user->followshipSetting()->setNoDisturb(noDisturb);
        if (auto self = weak.lock()) {
          // Cleared before the callbacks, so that either of them may start another toggle.
          self->requesting_ = false;
          if (self->onChange) self->onChange();
        }
        if (complete) complete(follow);
      },
      [weak](const rx::Error&) {
        if (auto self = weak.lock()) self->requesting_ = false;
      });
  return true;
}

void KWLProfileCardCellViewModel::toggleNotificationStatusWithNoDisturb(bool noDisturb, std::function<void()> complete) {
  std::weak_ptr<KWLProfileCardCellViewModel> weak = weak_from_this();
  auto user = user_;
  KWLNetworkingManagerUser::followUserByUserID(user_->userID(), noDisturb)
      .subscribe(
          [weak, user, noDisturb, complete](bool) {
            if (!user->followshipSetting()) user->setFollowshipSetting(std::make_shared<KWLFollowshipSetting>());
            user->followshipSetting()->setNoDisturb(noDisturb);
            if (auto self = weak.lock(); self && self->onChange) self->onChange();
            if (complete) complete();
          },
          [complete](const rx::Error&) {
            // The callback gets no result; a caller can read noDisturb() to see which value is
            // stored.
            if (complete) complete();
          });
}
