/*
 * Builds the requests about users: profiles, follows, blocks, rankings, sponsors, friends and the
 * agent relation. The public calls mostly choose a path and a body, and the shared helpers send
 * them and turn the reply into models, lists or a yes. User lists funnel into
 * kwl_fetchRankingWithPath, which reads "data.users", while sponsor lists funnel into the
 * three-argument fetchSponsorsWithUserID, which reads "data.sponsors". Blocking and unblocking go
 * further than the server, since they also change the messaging client's block list once the
 * server has agreed.
 */
#include "network/KWLNetworkingManager+User.h"

#include "models/app/KWLUser.h"
#include "network/KWLFeatureCall.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/services/ImClient.h"

using foundation::Value;
using namespace kwl_feature;

namespace {

// Serves both the boards limited to a duration and the loved-users board without one; only the
// body tells them apart.
constexpr const char* kMostLovedUsers = "/api/v4/getMostLovedUsers";
constexpr const char* kSponsors = "/api/v4/getSponsors";

// The key is present even without an identifier: 7 gives {"user_id": 7}, and an absent one gives
// {"user_id": null}.
Value userIDBody(KWLNetworkingManagerUser::UserID userID) { return Value{{"user_id", safeObject(userID)}}; }

// The duration word goes to the server as it stands, so it must be one the server knows; the
// callers below pass "hour", "day", "week", "month" and "year".
rx::Signal<KWLUserPage> durationBoard(const char* duration, const KWLNetworkingManagerUser::NextURL& next) {
  return KWLNetworkingManagerUser::kwl_fetchRankingWithNextURLPath(next, Value{{"duration", duration}});
}

// Differs from durationBoard in path and reply list: the duration is added to the user's
// identifier and the sponsors endpoint is asked.
rx::Signal<KWLUserPage> sponsorBoard(KWLNetworkingManagerUser::UserID userID, const char* duration,
                                     const KWLNetworkingManagerUser::NextURL& next) {
  return KWLNetworkingManagerUser::fetchSponsorsWithUserID(userID, Value{{"duration", duration}}, next);
}

// Runs the messaging client's block-list change on the global queue once the server has
// confirmed, then yields true on the main queue.
rx::Signal<bool> thenOnBlockList(rx::Signal<bool> confirmed, std::int64_t userID, bool block) {
  // flattenMap starts the messaging step only after the server's value arrives; a failed request
  // skips it and reaches the subscriber as the error, leaving the local block list unchanged.
  return confirmed.flattenMap([userID, block](bool) {
    return rx::Signal<bool>::create([userID, block](const std::shared_ptr<rx::Observer<bool>>& o) {
      // The observer is captured by shared pointer through both queue hops, which keeps it alive
      // until the final value is sent. The client call runs off the main queue so that it cannot
      // hold up the interface.
      foundation::globalQueue().async([o, userID, block] {
        // Without a messaging client the change is skipped, yet the signal still yields true,
        // because the server has already recorded the block.
        if (auto client = services::ImClient::shared()) {
          const std::string name = std::to_string(userID);
          // Both client results are dropped on purpose: the signal reports the server's answer,
          // not whether the messaging client's list changed. Blocking covers both directions of
          // messages.
          if (block) {
            (void)client->addUserToBlockList(name, services::ImBlockDirection::Both);
          } else {
            (void)client->removeUserFromBlockList(name);
          }
        }
        // Values are promised on the main queue, so the answer must hop back before it is sent.
        foundation::mainQueue().async([o] {
          o->sendNext(true);
          o->sendCompleted();
        });
      });
      // No disposable is handed out, so ending the subscription does not stop a block-list change
      // that is already queued.
      return rx::DisposablePtr();
    });
  });
}

}  // namespace

rx::Signal<KWLOwnTuple> KWLNetworkingManagerUser::readMe() {
  return post("/api/v4/readMe", nullptr).map([](const net::HttpReply& r) {
    // The tuple is read by position, and the two sponsor lists have the same type, as do the two
    // users. Swapping either pair would still compile and silently give callers the wrong people.
    return KWLOwnTuple(modelAt<KWLUser>(r, "data.me"), modelsAt<KWLUser>(r, "data.top_sponsors"),
                       modelsAt<KWLUser>(r, "data.week_top_sponsors"), modelAt<KWLUser>(r, "data.agent_user"),
                       rawAt(r, "data.n_braodcasters"), rawAt(r, "data.external_link_tips"));
  });
}

rx::Signal<std::shared_ptr<KWLUser>> KWLNetworkingManagerUser::updateMeWithParameters(const Value& parameters) {
  return model<KWLUser>("/api/v4/updateMe", parameters, "data.me");
}

rx::Signal<KWLUserTuple> KWLNetworkingManagerUser::readUserWithUserID(UserID userID) {
  return post("/api/v4/readUser", userIDBody(userID)).map([](const net::HttpReply& r) {
    // As in readMe, the overall sponsors come before the week's, and the compiler cannot catch a
    // swap.
    return KWLUserTuple(modelAt<KWLUser>(r, "data.user"), modelsAt<KWLUser>(r, "data.top_sponsors"),
                        modelsAt<KWLUser>(r, "data.week_top_sponsors"));
  });
}

// Yields the users whom the given user follows; fetchFollowedUserWithUserID asks the opposite
// endpoint with the same body.
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchFollowingUserWithUsreID(UserID userID, const NextURL& next) {
  return kwl_fetchRankingWithPath("/api/v4/getFollowingUsers", next, userIDBody(userID));
}

rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchFollowedUserWithUserID(UserID userID, const NextURL& next) {
  return kwl_fetchRankingWithPath("/api/v4/getFollowedUsers", next, userIDBody(userID));
}

rx::Signal<bool> KWLNetworkingManagerUser::followUserByUserID(UserID userID, bool noDisturb) {
  return acknowledged("/api/v4/followUser", Value{{"user_id", safeObject(userID)}, {"no_disturb", noDisturb}});
}

rx::Signal<bool> KWLNetworkingManagerUser::unfollowUserByUserID(UserID userID) {
  return acknowledged("/api/v4/unfollowUser", userIDBody(userID));
}

rx::Signal<bool> KWLNetworkingManagerUser::followUsersWithUserIDArray(
    const std::optional<std::vector<std::int64_t>>& userIDs) {
  return acknowledged("/api/v4/followUsers", Value{{"user_ids", safeObject(userIDs)}});
}

// Sends the same request as followUsersWithUserIDArray but reads which identifiers the server
// lists as followed, for callers to whom a plain yes is not enough.
rx::Signal<std::vector<std::int64_t>> KWLNetworkingManagerUser::followUsersNamingFollowed(
    const std::optional<std::vector<std::int64_t>>& userIDs) {
  return post("/api/v4/followUsers", Value{{"user_ids", safeObject(userIDs)}}).map([](const net::HttpReply& r) {
    std::vector<std::int64_t> followed;
    const Value ids = rawAt(r, "data.followed_user_ids");
    // A missing member or one that is not a list gives an empty result rather than an error.
    if (foundation::isList(ids)) {
      for (const auto& id : ids) {
        // Entries that are not integers are skipped, so [7, null, 9] gives 7 and 9. The result can
        // therefore be shorter than the server's list and must not be matched to it by position.
        if (foundation::isInteger(id)) followed.push_back(id.get<std::int64_t>());
      }
    }
    return followed;
  });
}

// The messaging client knows users by the decimal text of their identifier, so user 1024 is
// blocked there as "1024".
rx::Signal<bool> KWLNetworkingManagerUser::blockUserWithUserID(std::int64_t userID) {
  return thenOnBlockList(acknowledged("/api/v4/blockUser", Value{{"user_id", userID}}), userID, true);
}

rx::Signal<bool> KWLNetworkingManagerUser::unblockUserWithUserID(std::int64_t userID) {
  return thenOnBlockList(acknowledged("/api/v4/unblockUser", Value{{"user_id", userID}}), userID, false);
}

rx::Signal<bool> KWLNetworkingManagerUser::muteUserWithUserID(std::int64_t userID,
                                                              std::optional<std::int64_t> broadcastID) {
  Value body{{"user_id", userID}};
  // The key is left out without a broadcast, unlike the null that safeObject puts in for an absent
  // user: muting user 7 alone sends just {"user_id": 7}.
  if (broadcastID) body["broadcast_id"] = *broadcastID;
  return acknowledged("/api/v4/muteUser", body);
}

rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchHourRankWithNextURLPath(const NextURL& next) {
  return durationBoard("hour", next);
}
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchDayRankWithNextURLPath(const NextURL& next) {
  return durationBoard("day", next);
}
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchWeekRankWithNextURLPath(const NextURL& next) {
  return durationBoard("week", next);
}
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchMonthRankWithNextURLPath(const NextURL& next) {
  return durationBoard("month", next);
}
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchYearRankWithNextURLPath(const NextURL& next) {
  return durationBoard("year", next);
}
// The same board as the hour to year ones, asked without a duration.
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchLovedUsersRankWithNextURLPath(const NextURL& next) {
  return kwl_fetchRankingWithNextURLPath(next, nullptr);
}
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchNewUsersRankWithNextURLPath(const NextURL& next) {
  return kwl_fetchRankingWithPath("/api/v4/getMostLovedNewUsers", next, nullptr);
}
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchSponsoringUsersRankWithNextURLPath(const NextURL& next) {
  return kwl_fetchRankingWithPath("/api/v4/getMostSponsoringUsers", next, nullptr);
}
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchSponsoredUsersRankWithNextURLPath(const NextURL& next) {
  return kwl_fetchRankingWithPath("/api/v4/getMostSponsoredUsers", next, nullptr);
}

rx::Signal<KWLUserPage> KWLNetworkingManagerUser::kwl_fetchRankingWithNextURLPath(const NextURL& next,
                                                                                  const Value& parameters) {
  return kwl_fetchRankingWithPath(kMostLovedUsers, next, parameters);
}

// The common end of the user lists here. A new path fits only if its reply carries the users under
// "data.users"; otherwise call page directly, as the sponsor lists do.
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::kwl_fetchRankingWithPath(std::string_view path, const NextURL& next,
                                                                           const Value& parameters) {
  return page<KWLUser>(path, next, parameters, "data.users");
}

// Passes null parameters, so the request names no duration, unlike the week and total variants.
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchSponsorsWithUserID(UserID userID, const NextURL& next) {
  return fetchSponsorsWithUserID(userID, nullptr, next);
}
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchWeekSponsorsWithUserID(UserID userID, const NextURL& next) {
  return sponsorBoard(userID, "week", next);
}
rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchTotalSponsorsWithUserID(UserID userID, const NextURL& next) {
  return sponsorBoard(userID, "total", next);
}

rx::Signal<KWLUserPage> KWLNetworkingManagerUser::fetchSponsorsWithUserID(UserID userID, const Value& parameters,
                                                                          const NextURL& next) {
  // The body joins the identifier with the caller's extras: user 7 with the week's duration sends
  // "user_id" 7 and "duration" "week".
  return page<KWLUser>(kSponsors, next, merged(userIDBody(userID), parameters), "data.sponsors");
}

rx::Signal<KWLUserPage> KWLNetworkingManagerUser::searchFriendWithText(const std::string& text, const NextURL& next) {
  return kwl_fetchRankingWithPath("/api/v4/searchUsers", next, Value{{"q", text}});
}

// The text is not sent, so the request is the same for every text; searchFriendWithText is the
// call that has the server search.
rx::Signal<KWLFriendsTuple> KWLNetworkingManagerUser::fetchFriendWithText(const std::string& /*text*/) {
  return post("/api/v4/getFriends", nullptr).map([](const net::HttpReply& r) {
    return KWLFriendsTuple(modelsAt<KWLUser>(r, "data.contact_friends"), modelsAt<KWLUser>(r, "data.weibo_friends"),
                           modelsAt<KWLUser>(r, "data.facebook_friends"));
  });
}

rx::Signal<bool> KWLNetworkingManagerUser::uploadContactsWithDictionaryArray(const Value& contacts) {
  return acknowledged("/api/v4/uploadContacts", Value{{"contacts", contacts}});
}

rx::Signal<KWLAgentTeamTuple> KWLNetworkingManagerUser::getMyBroadcasters() {
  return post("/api/v4/getMyBroadcasters", nullptr).map([](const net::HttpReply& r) {
    // The notes come first and are passed on as sent; accepted broadcasters precede relieved ones,
    // two lists of one type whose order callers rely on.
    return KWLAgentTeamTuple(rawAt(r, "data.total_station_notes"), modelsAt<KWLUser>(r, "data.accepted_broadcasters"),
                             modelsAt<KWLUser>(r, "data.relieved_broadcasters"));
  });
}

// The agent's identifier travels under the plain key "user_id", not a key of its own.
rx::Signal<KWLAgentPair> KWLNetworkingManagerUser::readMyAgentWithAgentUserID(std::int64_t agentUserID) {
  return post("/api/v4/readMyAgent", Value{{"user_id", agentUserID}}).map([](const net::HttpReply& r) {
    return KWLAgentPair(modelAt<KWLUser>(r, "data.agent_user"), textAt(r, "data.tip"));
  });
}

rx::Signal<bool> KWLNetworkingManagerUser::updateAgentRelationWithUserID(UserID userID, const Value& ratio) {
  // A discarded ratio cannot be sent as JSON and becomes null; other values go unchanged, with no
  // range check here.
  return acknowledged("/api/v4/updateAgencyRelation",
                      Value{{"user_id", safeObject(userID)}, {"revenue_ratio", ratio.is_discarded() ? Value() : ratio}});
}

// Removing and inviting are the agent's side of the relation, so "user_id" names the broadcaster.
rx::Signal<bool> KWLNetworkingManagerUser::removeBroadcasterWithUserID(UserID userID) {
  return acknowledged("/api/v4/removeBroadcaster", userIDBody(userID));
}
rx::Signal<bool> KWLNetworkingManagerUser::inviteBroadcasterWithUserID(UserID userID) {
  return acknowledged("/api/v4/inviteBroadcaster", userIDBody(userID));
}
// Accepting, declining and leaving are the broadcaster's side: the same "user_id" key now names
// the agent, so the two kinds of identifier must not be mixed up.
rx::Signal<bool> KWLNetworkingManagerUser::acceptInvitationWithAgentUserID(UserID agentUserID) {
  return acknowledged("/api/v4/acceptInvitation", userIDBody(agentUserID));
}
rx::Signal<bool> KWLNetworkingManagerUser::declineInvitationWithAgentUserID(UserID agentUserID) {
  return acknowledged("/api/v4/declineInvitation", userIDBody(agentUserID));
}
rx::Signal<bool> KWLNetworkingManagerUser::leaveMyAgentWithAgentUserID(UserID agentUserID) {
  return acknowledged("/api/v4/leaveMyAgent", userIDBody(agentUserID));
}

rx::Signal<std::string> KWLNetworkingManagerUser::getUserIP() {
  return post("/api/v4/getUserIP", nullptr).map([](const net::HttpReply& r) { return textAt(r, "data.ip"); });
}
