/*
 * Registers the operations on other users: reading a profile, following, blocking, searching,
 * recommendations and the ranking boards. Operations that need an existing target go through
 * onTarget, which answers a bad "user_id" itself; the list reads fall back to the caller through
 * subjectOf. Follows and blocks live in the follow store, and the stores' id lists become replies
 * through ReplyViews. The ranking handlers mostly come from RankOperations, and the last step
 * marks the boards and the search as reading operations.
 */
#include "server/accounts/UserOperations.h"

#include <nlohmann/json.hpp>

#include <variant>

#include "server/core/ApiRouter.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/SocialStore.h"
#include "server/feeds/RankOperations.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr std::int64_t kWeekMs = 7LL * 24 * 3600 * 1000;

// The "user_id" of the request, or the signed-in user when it is absent.
std::int64_t subjectOf(OperationContext& c) { return Params::integer(c.params, "user_id").value_or(c.user()); }

// The "user_id" a call acts on; the reply refusing the call when it is missing or unknown.
std::variant<std::int64_t, ApiReply> targetOf(OperationContext& c) {
  auto id = Params::integer(c.params, "user_id");
  // A missing id and an unknown one get different replies: bad parameter here, not found on the
  // next check.
  if (!id) return ApiReply::badParameter("\"user_id\" is required");
  if (!c.server.users.find(*id)) return ApiReply::notFound("user " + std::to_string(*id));
  return *id;
}

// Runs `f` with the target's id only once the user is known to exist; otherwise the refusal is the
// reply and `f` never runs. `f` is called before this returns, so the handlers' lambdas may
// capture their locals by reference.
template <class F>
ApiReply onTarget(OperationContext& c, F&& f) {
  auto target = targetOf(c);
  if (auto* refusal = std::get_if<ApiReply>(&target)) return *refusal;
  return f(std::get<std::int64_t>(target));
}

}  // namespace

void UserOperations::addTo(ApiRouter& router) {
  router.add("readUser", Access::signedIn, [](OperationContext& c) {
    const std::int64_t id = subjectOf(c);
    json user = ReplyViews::user(c.server, id, c.userId);
    // subjectOf does not check that the user exists, so a null view is what turns an unknown id
    // into a not-found reply.
    if (user.is_null()) return ApiReply::notFound("user " + std::to_string(id));
    return ApiReply::ok(
        {{"user", user},
         {"top_sponsors", ReplyViews::users(c.server, c.server.gifts.topSponsors(id, std::nullopt, 3, 0), c.userId)},
         {"week_top_sponsors", ReplyViews::users(c.server, c.server.gifts.topSponsors(id, c.nowMs - kWeekMs, 3, 0), c.userId)}});
  });

  router.add("followUser", Access::signedIn, [](OperationContext& c) {
    return onTarget(c, [&](std::int64_t id) {
      if (id == c.user()) return ApiReply::forbidden("不能关注自己");
      using Outcome = FollowStore::FollowOutcome;
      // An absent "no_disturb" counts as false. The outcome picks the reply, so the two directions
      // of a block are told apart for the caller.
      switch (c.server.follows.follow(c.user(), id, Params::flag(c.params, "no_disturb").value_or(false), c.nowMs)) {
        case Outcome::followed: return ApiReply::ok(json::object());
        // A user the target blocked stays out of the target's fans.
        case Outcome::blockedByFollowee: return ApiReply::error(400, "blocked", "对方已将你加入黑名单，无法关注");
        case Outcome::blockingFollowee: return ApiReply::error(400, "blocking", "你已将对方加入黑名单，请先解除屏蔽");
        case Outcome::oneself:
        case Outcome::unknown: break;
      }
      return ApiReply::forbidden("不能关注自己");
    });
  });

  router.add("unfollowUser", Access::signedIn, [](OperationContext& c) {
    return onTarget(c, [&](std::int64_t id) {
      c.server.follows.unfollow(c.user(), id);
      return ApiReply::ok(json::object());
    });
  });

  router.add("followUsers", Access::signedIn, [](OperationContext& c) {
    auto ids = Params::integers(c.params, "user_ids");
    if (!ids) return ApiReply::badParameter("\"user_ids\" must be a list of user identifiers");
    // The limit counts entries as sent, duplicates included, and is checked before the first
    // follow, so an oversized list changes nothing.
    if (ids->size() > 500) return ApiReply::badParameter("at most 500 users at once");
    // The reply names whom the caller now follows, those followed before included: not
    // oneself, unknown users, a user who blocks the caller or one the caller blocks. A follow
    // that exists stays as it is (its do-not-disturb choice is the user's).
    json followed = json::array();
    for (auto id : *ids) {
      // The existence check comes first and short-circuits, so the follow store is not asked about
      // unknown ids. An id that fails either test is skipped without failing the request, and the
      // caller learns of it only by its absence from the reply.
      if (c.server.users.find(id) &&
          c.server.follows.followIfNotFollowing(c.user(), id, c.nowMs) == FollowStore::FollowOutcome::followed) {
        followed.push_back(id);
      }
    }
    return ApiReply::ok({{"followed_user_ids", followed}});
  });

  router.add("getFollowingUsers", Access::signedIn, [](OperationContext& c) {
    // With a "user_id" this lists whom that user follows; without one, whom the caller follows.
    // The followers list below works the same way.
    return ReplyViews::userPage(c, c.server.follows.following(subjectOf(c), PageStart::of(c)), "users");
  });
  router.add("getFollowedUsers", Access::signedIn, [](OperationContext& c) {
    return ReplyViews::userPage(c, c.server.follows.followers(subjectOf(c), PageStart::of(c)), "users");
  });

  router.add("blockUser", Access::signedIn, [](OperationContext& c) {
    return onTarget(c, [&](std::int64_t id) {
      if (id == c.user()) return ApiReply::forbidden("不能屏蔽自己");
      // The arguments run from the one who blocks to the one blocked. The two unfollow calls that
      // follow swap their arguments to cover both directions.
      c.server.follows.block(c.user(), id, c.nowMs);
      // Blocking ends following both ways, as the client shows it.
      c.server.follows.unfollow(id, c.user());
      c.server.follows.unfollow(c.user(), id);
      return ApiReply::ok(json::object());
    });
  });
  router.add("unblockUser", Access::signedIn, [](OperationContext& c) {
    return onTarget(c, [&](std::int64_t id) {
      // Lifts the block only; the follows that blockUser ended are not put back here.
      c.server.follows.unblock(c.user(), id);
      return ApiReply::ok(json::object());
    });
  });
  router.add("getMyBlockingUsers", Access::signedIn, [](OperationContext& c) {
    // Takes the caller's id directly instead of subjectOf, so a "user_id" in the request cannot
    // open another user's block list.
    return ReplyViews::userPage(c, c.server.follows.blocked(c.user(), PageStart::of(c)), "users");
  });

  router.add("searchUsers", Access::signedIn, [](OperationContext& c) {
    const auto q = Params::text(c.params, "q").value_or("");
    // A query that is empty after trimming gets an empty page without running a search.
    if (Params::trimmed(q).empty()) return ApiReply::page({{"users", json::array()}}, std::nullopt);
    return ReplyViews::userPage(c, c.server.users.search(Params::trimmed(q), PageStart::of(c)), "users");
  });

  router.add("getRecommendedUsers", Access::signedIn, [](OperationContext& c) {
    std::vector<std::int64_t> ids;
    // Only the 50 newest users are candidates, and those already followed are dropped afterwards.
    // The list can therefore be shorter than a page: a caller who follows 45 of the 50 gets at
    // most 5, and one who follows them all gets none.
    for (auto id : c.server.users.newest(c.user(), 50, 0)) {
      if (!c.server.follows.isFollowing(c.user(), id)) ids.push_back(id);
      // Checked after each candidate, so the loop ends as soon as the page is full.
      if (ids.size() == static_cast<std::size_t>(kPageSize)) break;
    }
    return ApiReply::ok({{"users", ReplyViews::users(c.server, ids, c.userId)}});
  });

  router.add("getFriends", Access::signedIn, [](OperationContext& c) {
    // Friends from the uploaded address book; no social network's graph reaches this server.
    const auto contacts = SocialStore(c.server.db).contactFriends(c.user(), 100);
    return ApiReply::ok({{"contact_friends", ReplyViews::users(c.server, contacts, c.userId)},
                         {"weibo_friends", json::array()},
                         {"facebook_friends", json::array()}});
  });

  router.add("getMostLovedUsers", Access::signedIn, RankOperations::mostLovedUsers);
  router.add("getMostLovedNewUsers", Access::signedIn, [](OperationContext& c) {
    // The window is the seven days up to the request's own time, so it slides with each request
    // instead of starting on a fixed weekday.
    return ReplyViews::userPage(c, c.server.users.mostLikedSince(c.nowMs - kWeekMs, c.nowMs, PageStart::of(c)), "users");
  });
  router.add("getMostSponsoringUsers", Access::signedIn, RankOperations::mostSponsoringUsers);
  router.add("getMostSponsoredUsers", Access::signedIn, RankOperations::mostSponsoredUsers);
  router.add("getSponsors", Access::signedIn, RankOperations::sponsors);
  // The boards only read: they read side by side, never under the writers' lock.
  for (const char* name : {"getMostLovedUsers", "getMostLovedNewUsers", "getMostSponsoringUsers",
                           "getMostSponsoredUsers", "getSponsors", "searchUsers"}) {
    // These names repeat the ones registered above as plain text, so renaming an operation means
    // changing it in both places. An operation that begins to write must leave this list.
    router.markReading(name);
  }
}

}  // namespace kwlserver
