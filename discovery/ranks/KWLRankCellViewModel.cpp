/*
 * Turns one user object into the texts and flags of a list row and mirrors its follow state.
 * Setting a user computes the texts, then copies the follow flag and notification choice into two
 * properties and tells the row's observer. Later follow changes write the user first and then call
 * userDidChange, so the user object is the source and the properties are copies. The texts are not
 * computed again on that path.
 */
#include "discovery/ranks/KWLRankCellViewModel.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "network/KWLNetworkingManager+User.h"
#include "platform/ui/Image.h"

namespace {

// Spaces and tabs only: a bio of line breaks still counts as a bio here.
bool hasCharactersBesidesSpacesAndTabs(const std::optional<std::string>& text) {
  if (!text) return false;
  // An empty text finds nothing either, so "" and " \t" both count as no bio.
  return text->find_first_not_of(" \t") != std::string::npos;
}

// Stores a missing setting in the user object itself, so callers can use the result without a null
// test and other holders of the user see the same setting.
std::shared_ptr<KWLFollowshipSetting> settingOf(KWLUser& user) {
  if (!user.followshipSetting()) {
    // A record without a followship setting counts as "notifications off" for every holder.
    auto setting = std::make_shared<KWLFollowshipSetting>();
    setting->setNoDisturb(true);
    user.setFollowshipSetting(setting);
  }
  return user.followshipSetting();
}

}  // namespace

KWLRankCellViewModel::KWLRankCellViewModel(std::shared_ptr<KWLUser> user) { setUser(std::move(user)); }

void KWLRankCellViewModel::setUser(std::shared_ptr<KWLUser> user) {
  user_ = user ? std::move(user) : std::make_shared<KWLUser>();
  settingOf(*user_);
  computeDisplay();
  userDidChange();
}

void KWLRankCellViewModel::computeDisplay() {
  avatarURL_ = KWLUtility::imageURL(user_->avatarURL().value_or(""), 1, 96, 96).value_or("");
  // The name has two forms, and only one is filled below: the plain one when there is a bio, the
  // attributed one when there is none. Clearing both first keeps a form of the former user from
  // staying behind after setUser.
  username_.clear();
  attributedUsername_.reset();
  attributedBio_.reset();
  if (hasCharactersBesidesSpacesAndTabs(user_->bio())) {
    username_ = user_->userName().value_or("");
    attributedBio_ = KWLUtility::getLabelAttributedText(
        user_, 15, KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")), KWLConfig::fieldLabelColor(),
        {0, -3, 15, 15}, ui::TextAlignment::Left, false);
  } else {
    attributedUsername_ = KWLUtility::getLabelAttributedText(user_, 18, KWLConfig::baseRegularFontWithSize(14),
                                                             KWLConfig::liveTitleColor(), {0, -3, 15, 15},
                                                             ui::TextAlignment::Left, true);
  }
  attributedSlug_.reset();
  if (user_->slug() && !user_->slug()->empty()) {
    ui::AttributedString slug = ui::AttributedString::attachment({ui::Image::named("profile_tv_icon"), {0, -2, 12, 14}});
    ui::TextAttributes attributes;
    attributes.font = KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular"));
    attributes.foregroundColor = ui::Color::rgb255(0, 150, 215);
    slug.append(" " + KWLUtility::KWLLocalizedString("台号") + " " + *user_->slug(), attributes);
    attributedSlug_ = slug;
  }
  const auto me = KWLUtility::currentUserId();
  if (user_->userID() && me && *user_->userID() == *me) isHideFollowBtn_ = true;
  // Taken only here, not in userDidChange: a broadcast that starts or ends later changes this flag
  // only after the next setUser.
  isLive_ = user_->liveBroadcastID().has_value();
}

void KWLRankCellViewModel::userDidChange() {
  following_.set(user_->isFollowing().value_or(false));
  noDisturb_.set(settingOf(*user_)->noDisturb().value_or(false));
  // Comes after both properties are set, so an observer that reads following() or noDisturb() gets
  // the new values.
  notifyState();
}

void KWLRankCellViewModel::notifyState() {
  if (stateObserver_) stateObserver_();
}

// Changes local state only; no request is sent.
void KWLRankCellViewModel::setUserFollowing(bool following) {
  user_->setIsFollowing(following);
  userDidChange();
}

void KWLRankCellViewModel::toggleFollowStatusWithNoDisturb(bool noDisturb, std::function<void()> complete) {
  // A missing flag counts as not following, so the first toggle of such a user sends a follow
  // request.
  const bool follow = !user_->isFollowing().value_or(false);
  auto request = follow ? KWLNetworkingManagerUser::followUserByUserID(user_->userID(), noDisturb)
                        : KWLNetworkingManagerUser::unfollowUserByUserID(user_->userID());
  // The request does not keep the row alive. The model must be owned by a shared_ptr, as
  // initWithUser makes it; otherwise this pointer is empty and an accepted request would change
  // nothing.
  std::weak_ptr<KWLRankCellViewModel> weak = weak_from_this();
  request.subscribe(
      [weak, follow, noDisturb, complete](bool) {
        if (auto self = weak.lock()) {
          self->user_->setIsFollowing(follow);
          settingOf(*self->user_)->setNoDisturb(noDisturb);
          self->userDidChange();
        }
        // Called even when the row model is gone, so a caller waiting for the end of the request
        // is still told.
        if (complete) complete();
      },
      [complete](const rx::Error&) {
        // The user and the properties are left alone on an error, so the row keeps the state it
        // had.
        if (complete) complete();
      });
}
