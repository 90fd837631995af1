/*
 * Carries a reported follow change into a list row in two steps: the notification is unpacked into
 * a temporary user, and that user's values are then written into the row's own user. Nothing is
 * sent to the server.
 */
#include "discovery/ranks/KWLRankUserUpdate.h"

#include "discovery/ranks/KWLRankCellViewModel.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

std::shared_ptr<KWLUser> kwl_userFromDisturbChange(const foundation::Notification& notification) {
  const auto& info = notification.userInfo();
  const auto* id = foundation::find(info, "user_id");
  // An absent identifier, or one given as text such as "12", yields null.
  if (!id || !id->is_number_integer()) return nullptr;
  // A missing or non-boolean entry reads as false: with only user_id and is_following = true, the
  // result follows with no_disturb off.
  const auto flag = [&](const char* key) {
    const auto* v = foundation::find(info, key);
    return v && v->is_boolean() && v->get<bool>();
  };
  auto user = std::make_shared<KWLUser>();
  user->setUserID(id->get<std::int64_t>());
  user->setIsFollowing(flag("is_following"));
  auto setting = std::make_shared<KWLFollowshipSetting>();
  setting->setNoDisturb(flag("no_disturb"));
  user->setFollowshipSetting(setting);
  return user;
}

// The identifiers are not compared here; the caller must pass the row that belongs to this user.
void kwl_takeOverFollowState(KWLRankCellViewModel& row, const KWLUser& user) {
  auto& target = *row.user();
  target.setIsFollowing(user.isFollowing().value_or(false));
  // An existing setting object is kept and only its flag is changed below, so its other values
  // survive.
  if (!target.followshipSetting()) target.setFollowshipSetting(std::make_shared<KWLFollowshipSetting>());
  const auto& setting = user.followshipSetting();
  target.followshipSetting()->setNoDisturb(setting && setting->noDisturb().value_or(false));
  row.userDidChange();
}
