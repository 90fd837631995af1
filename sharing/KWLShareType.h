#pragma once
// The share type numbers: the network of a share, a sign-in, a sign-out and the stored
// sign-in type (KWLLoginTypeKey). Any thread.
#include <optional>
#include <string>

using KWLShareType = unsigned long;

inline constexpr KWLShareType KWLShareTypeWeibo = 2;
inline constexpr KWLShareType KWLShareTypeWechatFriends = 3;
inline constexpr KWLShareType KWLShareTypeWechatMoments = 4;
inline constexpr KWLShareType KWLShareTypeFacebook = 5;
inline constexpr KWLShareType KWLShareTypeTwitter = 6;
inline constexpr KWLShareType KWLShareTypeLine = 7;
inline constexpr KWLShareType KWLShareTypePhoneNumber = 8;
inline constexpr KWLShareType KWLShareTypeFollowers = 9;

// The target the server records for a completed share of a broadcast: "weibo", "wechat",
// "wechat_moments", "facebook", "twitter"; nullopt for every other type.
inline std::optional<std::string> kwl_shareTargetForType(KWLShareType type) {
  switch (type) {
    case KWLShareTypeWeibo: return "weibo";
    case KWLShareTypeWechatFriends: return "wechat";
    case KWLShareTypeWechatMoments: return "wechat_moments";
    case KWLShareTypeFacebook: return "facebook";
    case KWLShareTypeTwitter: return "twitter";
    default: return std::nullopt;
  }
}
