#pragma once
// Notifications the root tab bar posts, which screens of every subsystem observe.

// Posted when the selected tab is tapped again; userInfo {"index": the tab's index}.
inline constexpr const char* KWLTabBarItemClickedNotification = "KWLTabBarItemClickedNotification";
inline constexpr const char* KWLPlayerStartNotification = "KWLPlayerStartNotification";
// Posted after each heartbeat reply: userInfo {"reply": the whole reply}.
inline constexpr const char* KWLGlobalHeartBeatNotification = "KWLGlobalHeartBeatNotification";
// userInfo {"ids": data.recent_stopped_broadcast_ids, or null when absent}.
inline constexpr const char* KWLRecentStoppedBroadcastIDsNotification = "KWLRecentStoppedBroadcastIDsNotification";
