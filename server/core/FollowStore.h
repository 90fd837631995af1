#pragma once
// The follow graph and the block list. Callers hold the database's lock.
#include <cstdint>
#include <vector>

#include "server/core/ListPage.h"

namespace kwlserver {

class Database;

class FollowStore {
 public:
  explicit FollowStore(Database& db) : db_(db) {}

  enum class FollowOutcome : int {
    unknown = 0,
    followed = 1,         // now following (follow() replaces an existing follow's do-not-disturb flag)
    oneself = 2,          // nothing changed
    blockedByFollowee = 3,  // the followee blocks the follower: nothing changed
    blockingFollowee = 4,   // the follower blocks the followee: nothing changed
  };

  // Follows unless the outcome says why not.
  FollowOutcome follow(std::int64_t follower, std::int64_t followee, bool noDisturb, std::int64_t nowMs);
  // The same, for a follow that is missing only: an existing follow stays as it is, with its
  // do-not-disturb flag and its time (the outcome is `followed` for it too).
  FollowOutcome followIfNotFollowing(std::int64_t follower, std::int64_t followee, std::int64_t nowMs);
  void unfollow(std::int64_t follower, std::int64_t followee);
  bool isFollowing(std::int64_t follower, std::int64_t followee);
  bool noDisturb(std::int64_t follower, std::int64_t followee);
  std::int64_t followingCount(std::int64_t user);
  std::int64_t followerCount(std::int64_t user);
  // Pages of the follows, newest follow first.
  IdPage following(std::int64_t user, const PageStart& start);
  IdPage followers(std::int64_t user, const PageStart& start);
  // All users `user` follows.
  std::vector<std::int64_t> allFollowing(std::int64_t user);

  void block(std::int64_t blocker, std::int64_t blocked, std::int64_t nowMs);
  void unblock(std::int64_t blocker, std::int64_t blocked);
  bool isBlocking(std::int64_t blocker, std::int64_t blocked);
  std::int64_t blockingCount(std::int64_t user);
  // A page of the blocked users, newest block first.
  IdPage blocked(std::int64_t user, const PageStart& start);

 private:
  // What a follow would come to: `followed` when nothing stands in its way.
  FollowOutcome outcomeOf(std::int64_t follower, std::int64_t followee);

  Database& db_;
};

}  // namespace kwlserver
