#pragma once
// The server's operations on users: reading a user or oneself, updating one's own fields,
// the follow graph and block list, the rank and sponsor boards, search and friend
// suggestions, the address-book upload, agents and their broadcasters, and the device's
// public address.
//
// Each returns a cold signal of one signed POST (nothing is sent before a subscription;
// each subscription sends again) that yields one value and completes, or fails with the
// API client's error after its 401 rule. An identifier that may be absent is sent as JSON
// null. A list call takes the next URL of the previous page (nullopt or "" for the first
// page) and yields (next URL, items); the next URL is the end sentinel
// KWLNetworkNextURLServerEmpty after the last page. A reply that lacks a member yields an
// empty model (nullptr), an empty list, an empty text or JSON null in its place.
//
// Threads: main queue only; values arrive there.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/rx/Signal.h"

class KWLUser;

using KWLUserList = std::vector<std::shared_ptr<KWLUser>>;
// (next URL, users of data.users, or of data.sponsors for the sponsor boards)
using KWLUserPage = std::tuple<std::string, KWLUserList>;
// (data.user, data.top_sponsors, data.week_top_sponsors)
using KWLUserTuple = std::tuple<std::shared_ptr<KWLUser>, KWLUserList, KWLUserList>;
// (data.me, data.top_sponsors, data.week_top_sponsors, data.agent_user, data.n_braodcasters as
// sent, data.external_link_tips as sent)
using KWLOwnTuple = std::tuple<std::shared_ptr<KWLUser>, KWLUserList, KWLUserList, std::shared_ptr<KWLUser>,
                               foundation::Value, foundation::Value>;
// (data.total_station_notes as sent, data.accepted_broadcasters, data.relieved_broadcasters)
using KWLAgentTeamTuple = std::tuple<foundation::Value, KWLUserList, KWLUserList>;
// (data.agent_user, data.tip: the empty text when null or missing)
using KWLAgentPair = std::tuple<std::shared_ptr<KWLUser>, std::string>;
// (data.contact_friends, data.weibo_friends, data.facebook_friends)
using KWLFriendsTuple = std::tuple<KWLUserList, KWLUserList, KWLUserList>;

class KWLNetworkingManagerUser {
 public:
  using UserID = std::optional<std::int64_t>;
  using NextURL = std::optional<std::string>;

  static rx::Signal<KWLOwnTuple> readMe();
  // The caller's dictionary of the user's own fields; yields data.me.
  static rx::Signal<std::shared_ptr<KWLUser>> updateMeWithParameters(const foundation::Value& parameters);
  static rx::Signal<KWLUserTuple> readUserWithUserID(UserID userID);

  // Follow graph.
  static rx::Signal<KWLUserPage> fetchFollowingUserWithUsreID(UserID userID, const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchFollowedUserWithUserID(UserID userID, const NextURL& nextURLPath);
  static rx::Signal<bool> followUserByUserID(UserID userID, bool noDisturb);
  static rx::Signal<bool> unfollowUserByUserID(UserID userID);
  static rx::Signal<bool> followUsersWithUserIDArray(const std::optional<std::vector<std::int64_t>>& userIDs);
  // The same request, yielding the users the server says it followed: it skips oneself,
  // unknown users, users who block the caller and users the caller blocks.
  static rx::Signal<std::vector<std::int64_t>> followUsersNamingFollowed(
      const std::optional<std::vector<std::int64_t>>& userIDs);
  // After the server confirms, the user's decimal identifier is put on (taken off) the
  // messaging client's block list, in both directions; then true. The messaging step's
  // result is not checked.
  static rx::Signal<bool> blockUserWithUserID(std::int64_t userID);
  static rx::Signal<bool> unblockUserWithUserID(std::int64_t userID);
  // Keeps the user from commenting in the signed-in broadcaster's rooms for 24 hours (the
  // server lifts it then); `broadcastID` names the room it was done from, when known.
  static rx::Signal<bool> muteUserWithUserID(std::int64_t userID, std::optional<std::int64_t> broadcastID);

  // Rank boards.
  static rx::Signal<KWLUserPage> fetchHourRankWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchDayRankWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchWeekRankWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchMonthRankWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchYearRankWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchLovedUsersRankWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchNewUsersRankWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchSponsoringUsersRankWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchSponsoredUsersRankWithNextURLPath(const NextURL& nextURLPath);
  // "/api/v4/getMostLovedUsers" with the given parameters (the duration boards).
  static rx::Signal<KWLUserPage> kwl_fetchRankingWithNextURLPath(const NextURL& nextURLPath,
                                                                 const foundation::Value& parameters);
  // Any user-list path with the given parameters (the other boards, the follow lists).
  static rx::Signal<KWLUserPage> kwl_fetchRankingWithPath(std::string_view path, const NextURL& nextURLPath,
                                                          const foundation::Value& parameters);

  // Sponsor boards ("/api/v4/getSponsors"; the page's users come from data.sponsors).
  static rx::Signal<KWLUserPage> fetchSponsorsWithUserID(UserID userID, const NextURL& nextURL);
  static rx::Signal<KWLUserPage> fetchWeekSponsorsWithUserID(UserID userID, const NextURL& nextURLPath);
  static rx::Signal<KWLUserPage> fetchTotalSponsorsWithUserID(UserID userID, const NextURL& nextURLPath);
  // "user_id", then every entry of `parameters` (a given "user_id" wins).
  static rx::Signal<KWLUserPage> fetchSponsorsWithUserID(UserID userID, const foundation::Value& parameters,
                                                         const NextURL& nextURL);

  // Search and friends.
  static rx::Signal<KWLUserPage> searchFriendWithText(const std::string& text, const NextURL& nextURL);
  // The text is not sent.
  static rx::Signal<KWLFriendsTuple> fetchFriendWithText(const std::string& text);
  // The contact dictionaries of the address book.
  static rx::Signal<bool> uploadContactsWithDictionaryArray(const foundation::Value& contacts);

  // Agents and their broadcasters.
  static rx::Signal<KWLAgentTeamTuple> getMyBroadcasters();
  static rx::Signal<KWLAgentPair> readMyAgentWithAgentUserID(std::int64_t agentUserID);
  // The ratio is sent as given (JSON null when absent).
  static rx::Signal<bool> updateAgentRelationWithUserID(UserID userID, const foundation::Value& ratio);
  static rx::Signal<bool> removeBroadcasterWithUserID(UserID userID);
  static rx::Signal<bool> inviteBroadcasterWithUserID(UserID userID);
  static rx::Signal<bool> acceptInvitationWithAgentUserID(UserID agentUserID);
  static rx::Signal<bool> declineInvitationWithAgentUserID(UserID agentUserID);
  static rx::Signal<bool> leaveMyAgentWithAgentUserID(UserID agentUserID);

  // The device's public address as the server sees it (data.ip; empty when missing).
  static rx::Signal<std::string> getUserIP();
};
