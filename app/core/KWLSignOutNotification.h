#pragma once
// Posted by KWLUtility::logoutSuccess, on its thread, once the session's secrets are gone:
// every holder of per-user state (the share managers' social-network tokens, caches of the
// user's data) drops it on this notification. No object, no user information.
inline constexpr const char* KWLUserDidSignOutNotification = "KWLUserDidSignOutNotification";
