#pragma once
// The follow state that the profile card reports with KWLDisturbStatusChangeNotification,
// and taking it over into a row of a user list. Main queue only.
#include <memory>

namespace foundation {
struct Notification;
}
class KWLRankCellViewModel;
class KWLUser;

// A user holding the reported identifier, follow flag and notification choice; null when
// the notification names no user.
std::shared_ptr<KWLUser> kwl_userFromDisturbChange(const foundation::Notification& notification);
// Copies `user`'s follow flag and notification choice into the row's user and redraws it.
void kwl_takeOverFollowState(KWLRankCellViewModel& row, const KWLUser& user);
