#pragma once
// Notifications the profile card and its rows post, which lists of other subsystems observe.

// After a follow, an unfollow or a notification switch the server accepted. Object: the
// updated KWLUser (by identity); userInfo {"user_id", "is_following", "no_disturb"} with the
// new state, for observers that hold another copy of the user.
inline constexpr const char* KWLDisturbStatusChangeNotification = "KWLDisturbStatusChangeNotification";
// Each time the card starts showing; userInfo {"rotate": true when the card may rotate}.
inline constexpr const char* KWLProfilecardShouldRotateNotification = "KWLProfilecardShouldRotateNotification";
// After the card removed a user from a chat group; userInfo "userID" and "cvsID", each only
// when set.
inline constexpr const char* KWLChatRemoveUserFromPCardNotification = "KWLChatRemoveUserFromPCardNotification";
// After a card list row's follow (userInfo {"following": true}) or unfollow (false) succeeded.
inline constexpr const char* KWLProfileCardCellFollowChangeNotification = "KWLProfileCardCellFollowChangeNotification";
