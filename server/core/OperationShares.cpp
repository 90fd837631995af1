#include "server/core/OperationShares.h"

#include <algorithm>
#include <unordered_map>

#include "server/core/OperationContext.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerContext.h"
#include "server/core/VerificationCodeStore.h"

namespace kwlserver {

namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;
// An upload as stored: at most the upload cap's bytes (server/core/ServerConfig.h) and its row.
constexpr std::int64_t kUploadBytes = 8 * kMiB + 4 * kKiB;

constexpr RateLimit perMinute(std::int64_t n) { return {n, kMinuteMs}; }
constexpr RateLimit perHour(std::int64_t n) { return {n, kHourMs}; }

constexpr OperationShare reads(std::string_view name) { return {name, OperationUse::reading, {}, 0, DiskShare::nothing}; }
constexpr OperationShare writes(std::string_view name, RateLimit rate, std::int64_t bytes, DiskShare disk) {
  return {name, OperationUse::writing, rate, bytes, disk};
}
// Writes that change values in place or remove: nothing grows.
constexpr OperationShare changes(std::string_view name, RateLimit rate) {
  return {name, OperationUse::writing, rate, 0, DiskShare::nothing};
}
constexpr OperationShare adds(std::string_view name, RateLimit rate, std::int64_t bytes) {
  return writes(name, rate, bytes, DiskShare::adds);
}
constexpr OperationShare replaces(std::string_view name, RateLimit rate, std::int64_t bytes) {
  return writes(name, rate, bytes, DiskShare::replaces);
}

constexpr OperationShare door(OperationShare share) {
  share.scaledBySignInCodes = true;
  return share;
}

// Where an operation holds a rate of its own (photos, comments, certificates, address books,
// broadcasts), the row's is above it, so that the operation's own refusal is the one a caller
// sees. The rates leave a real client's use far below them (it polls at most every few seconds, and
// a person types, follows and joins at a person's pace); the bytes are the most a row of the
// operation's tables takes with its indexes, texts at their caps, and a stored file at the
// upload cap. Clean-ups bound some further: unpaid orders and snapshots are forgotten after two
// days (money/WalletOperations.cpp, rooms/BroadcastOperations.cpp), photos after six hours,
// sessions when they end; uploads count toward the user's quota (ServerConfig::uploadQuotaBytes).
const std::vector<OperationShare> kShares = {
    // Accounts and sessions. The open ones are counted per address.
    reads("getLoginMethods"),
    // A code row and its client; ended codes are kept.
    door(adds("sendVerificationCode", perHour(2), 512)),
    // A session (removed when it ends), an account at first.
    door(adds("login", perHour(4), 1 * kKiB)),
    changes("logout", perHour(600)),
    reads("readMe"),
    changes("updateMe", perHour(600)),
    changes("updatePhonenumber", perHour(30)),
    reads("getMyAccountBindings"),
    reads("checkBroadcast"),
    reads("readHeartbeat"),
    reads("getKVs"),
    changes("updateHostRanking", perHour(600)),
    reads("getUserIP"),
    reads("getCampaigns"),
    changes("resetLocation", perHour(600)),
    replaces("updateMySettings", perHour(600), 512),
    replaces("updateVideoCertificate", perHour(20), kUploadBytes),
    reads("validateCertificate"),
    replaces("updateCertificate", perHour(20), 4 * kUploadBytes),
    reads("vipMe"),
    replaces("updateVIP", perHour(20), 16 * kKiB),
    adds("uploadContacts", perHour(20), 64 * kKiB),  // numbers matched, kept once each
    // People.
    reads("readUser"),
    adds("followUser", perHour(600), 256),
    changes("unfollowUser", perHour(600)),
    adds("followUsers", perHour(20), 500 * 256),
    reads("getFollowingUsers"),
    reads("getFollowedUsers"),
    adds("blockUser", perHour(600), 256),
    changes("unblockUser", perHour(600)),
    reads("getMyBlockingUsers"),
    reads("searchUsers"),
    reads("getRecommendedUsers"),
    reads("getFriends"),
    reads("getMostLovedUsers"),
    reads("getMostLovedNewUsers"),
    reads("getMostSponsoringUsers"),
    reads("getMostSponsoredUsers"),
    reads("getSponsors"),
    adds("blacklistUser", perHour(120), 512),
    // Broadcasts and rooms.
    adds("createBroadcast", perHour(60), 1 * kKiB),
    changes("updateBroadcast", perHour(600)),
    adds("startBroadcast", perHour(60), 1 * kKiB),
    adds("resumeBroadcast", perHour(60), 1 * kKiB),
    changes("pingBroadcast", perHour(1200)),
    adds("stopBroadcast", perHour(120), 1 * kKiB),
    adds("flagBroadcast", perHour(120), 512),
    reads("readBroadcast"),
    reads("readBroadcastByUser"),
    // A viewing is one row per broadcast and viewer, and its entry notice one row a while.
    adds("joinBroadcast", perMinute(20), 1 * kKiB),
    // Its statistics: at most 1 KB, one row per viewing, the last four of a broadcast kept.
    adds("leaveBroadcast", perMinute(20), 3 * kKiB / 2),
    reads("getBroadcastOnlineViewers"),
    adds("shareBroadcast", perHour(60), 512),
    adds("shareBroadcastCallback", perHour(60), 512),
    adds("snapshotBroadcastCallback", perHour(60), 256),  // forgotten after two days
    adds("prepareVote", perHour(60), 2 * kKiB),
    adds("startVoteInBroadcast", perHour(60), 2 * kKiB),
    reads("getBroadcastActivities"),
    adds("commentOnBroadcast", perHour(1200), 2 * kKiB),
    adds("likeBroadcast", perHour(7200), 512),
    reads("getChargeCommentProduct"),
    adds("warnBroadcast", perHour(120), 1 * kKiB),
    adds("muteUser", perHour(120), 512),
    reads("getPopularBroadcasts"),
    reads("getRecommendedBroadcasts"),
    reads("getRecentBroadcasts"),
    reads("getNearbyBroadcasts"),
    reads("getFollowingBroadcasts"),
    reads("getBroadcastsByUserTag"),
    // Gifts and money: each is paid for, and kept as the user's record.
    reads("getSponsorProducts"),
    adds("sponsorBroadcast", perHour(600), 4 * kKiB),
    adds("bulkSponsorBroadcast", perHour(600), 8 * kKiB),
    reads("getMySendingUserSponsorRecords"),
    reads("getMyReceivedUserSponsorRecords"),
    reads("getBarProducts"),
    adds("purchaseBars", perHour(120), 512),  // an unpaid order is forgotten after two days
    // A paid receipt is never kept from its credit by a rate: each order the hour allows may be
    // validated (and marked failed) several times over, as a client retries after a lost answer.
    adds("iapValidate", perHour(600), 2 * kKiB),
    changes("purchaseFailed", perHour(600)),
    adds("createStationNoteToBar", perHour(60), 1 * kKiB),
    reads("getMyBarPurchases"),
    reads("getMyStationNotes"),
    reads("getMyReceivedLikes"),
    adds("exchangeLikes", perHour(60), 1 * kKiB),
    reads("readCashout"),
    replaces("bindOauth", perHour(30), 1 * kKiB),
    adds("cashoutRevenue", perHour(10), 2 * kKiB),
    reads("getMyExperiencePoints"),
    reads("getMyLikeToStationNotes"),
    reads("getMyTransactionRecords"),
    reads("getMyBroadcasters"),
    adds("inviteBroadcaster", perHour(60), 512),
    reads("readMyAgent"),
    adds("acceptInvitation", perHour(60), 512),
    adds("declineInvitation", perHour(60), 512),
    adds("removeBroadcaster", perHour(60), 512),
    adds("leaveMyAgent", perHour(60), 512),
    changes("updateAgencyRelation", perHour(60)),
    // Photos: a photo lives six hours; a user's photos and avatar count toward the quota.
    adds("uploadPhoto", perHour(40), kUploadBytes),
    replaces("uploadAvatar", perHour(20), kUploadBytes),
    reads("getPopularPhotos"),
    reads("getPhotosWithComments"),
    changes("openPhoto", perHour(3600)),
    adds("likePhoto", perHour(600), 256),
    reads("getPhotoComments"),
    adds("commentOnPhoto", perHour(600), 3 * kKiB),
    changes("deletePhoto", perHour(120)),
    adds("flagPhoto", perHour(120), 1 * kKiB),
    // Messages and groups (a text itself is kept by the messaging server).
    reads("getConversations"),
    adds("sendMessage", perHour(1200), 512),
    reads("readConversation"),
    reads("getConversationUsers"),
    reads("getAllConversationUserIds"),
    replaces("updateConversationSettings", perHour(600), 256),
    changes("updateConversation", perHour(600)),
    adds("addUsersToConversation", perHour(120), 200 * 128),
    changes("removeUserFromConversation", perHour(600)),
    changes("leaveConversation", perHour(600)),
    changes("deleteConversation", perHour(120)),
    adds("sponsorConversation", perHour(600), 4 * kKiB),
    reads("searchMyFollowedUsers"),
    adds("createConversation", perHour(120), 200 * 128 + 1 * kKiB),
    reads("getConversationsCreatedByMe"),
};

const std::unordered_map<std::string_view, const OperationShare*>& byName() {
  static const auto map = [] {
    std::unordered_map<std::string_view, const OperationShare*> m;
    for (const auto& share : kShares) m.emplace(share.operation, &share);
    return m;
  }();
  return map;
}

std::string windowName(std::int64_t windowMs) {
  if (windowMs == kMinuteMs) return "a minute";
  if (windowMs == kHourMs) return "an hour";
  if (windowMs == kDayMs) return "a day";
  return "in " + std::to_string(windowMs / 1000) + " s";
}

}  // namespace

const std::vector<OperationShare>& OperationShares::all() { return kShares; }

const OperationShare* OperationShares::find(std::string_view operation) {
  const auto it = byName().find(operation);
  return it == byName().end() ? nullptr : it->second;
}

std::vector<std::string> OperationShares::undeclared(const std::vector<std::string>& operations) {
  std::vector<std::string> missing;
  for (const auto& name : operations) {
    if (!find(name)) missing.push_back(name);
  }
  return missing;
}

RateLimit OperationShares::rateOf(const OperationShare& share, const ServerConfig& config) {
  if (!share.scaledBySignInCodes) return share.perCaller;
  return {share.perCaller.limit * std::max<std::int64_t>(config.smsCodesPerAddressPerHour, 1), kHourMs};
}

std::int64_t OperationShares::bytesPerDay(const OperationShare& share, const ServerConfig& config) {
  const RateLimit rate = rateOf(share, config);
  switch (share.disk) {
    case DiskShare::nothing:
      return 0;
    case DiskShare::replaces:
      return share.bytesPerCall;
    case DiskShare::adds:
      break;
  }
  if (rate.limit <= 0 || rate.windowMs <= 0) return share.bytesPerCall;
  const std::int64_t windows = (kDayMs + rate.windowMs - 1) / rate.windowMs;
  return share.bytesPerCall * rate.limit * windows;
}

std::string OperationShares::scopeOf(std::string_view operation) { return "op:" + std::string(operation); }

std::optional<ApiReply> OperationShares::admit(OperationContext& c, const OperationShare& share) {
  const RateLimit rate = rateOf(share, c.server.config);
  if (rate.limit <= 0) return std::nullopt;
  const std::string subject = c.userId ? std::to_string(*c.userId) : "address " + VerificationCodeStore::clientOf(c.remoteAddr);
  RateCounters counters(c.server.db);
  if (c.server.db.readingHere()) {
    // On a snapshot, before the writer's turn: only whether the call is over its rate; the
    // writer takes the call's share once it runs.
    if (counters.used(scopeOf(share.operation), subject, rate, c.nowMs) < rate.limit) return std::nullopt;
  } else if (counters.take(scopeOf(share.operation), subject, rate, 1, c.nowMs) == 1) {
    return std::nullopt;
  }
  return ApiReply::error(429, "rate_limited",
                         "too many " + std::string(share.operation) + " calls: at most " + std::to_string(rate.limit) +
                             " " + windowName(rate.windowMs) +
                             (c.userId ? " for one user" : " from one address") + "; try again later");
}

}  // namespace kwlserver
