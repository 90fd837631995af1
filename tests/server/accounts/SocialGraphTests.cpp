// The social graph on the local back end: follow counts stay right when the same follow
// arrives many times at once, a bulk follow leaves existing follows as they are, lists come
// 20 at a time with the next page's path, blocking and unblocking (a blocked viewer's gift
// carries no note into the room), a room administrator's ban, a group owner's removal of a
// member, the agent relation from invitation to leaving, and the address-book upload keeping
// only the numbers of the last upload.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/core/Database.h"
#include "server/development/DevelopmentCommands.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

class SocialGraphTest : public ServerFixture {
 protected:
  void SetUp() override {
    start();
    a = signInByPhone("13900000051");
    b = signInByPhone("13900000052");
  }
  json userSeenBy(const SignedInUser& viewer, std::int64_t id) {
    return call(viewer, "readUser", {{"user_id", id}}).data()["user"];
  }
  SignedInUser a, b;
};

TEST_F(SocialGraphTest, ConcurrentFollowsCountOnceAndUnfollowCountsDown) {
  std::vector<std::thread> threads;
  std::vector<int> statuses(8);
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    threads.emplace_back([&, i] { statuses[i] = call(a, "followUser", {{"user_id", b.id}, {"no_disturb", i % 2}}).status; });
  }
  for (auto& t : threads) t.join();
  for (int status : statuses) EXPECT_EQ(status, 200);
  EXPECT_EQ(userSeenBy(a, b.id)["n_followers"], 1);
  EXPECT_EQ(userSeenBy(a, a.id)["n_following"], 1);
  EXPECT_EQ(userSeenBy(a, b.id)["is_following"], true);

  const Reply followers = call(a, "getFollowedUsers", {{"user_id", b.id}});
  ASSERT_EQ(followers.data()["users"].size(), 1u);
  EXPECT_EQ(followers.data()["users"][0]["id"], a.id);

  EXPECT_EQ(call(a, "unfollowUser", {{"user_id", b.id}}).status, 200);
  EXPECT_EQ(call(a, "unfollowUser", {{"user_id", b.id}}).status, 200) << "unfollowing twice is harmless";
  EXPECT_EQ(userSeenBy(a, b.id)["n_followers"], 0);
  EXPECT_EQ(call(a, "followUser", {{"user_id", 987654}}).errorCode(), "not_found");
}

TEST_F(SocialGraphTest, FollowListsComeTwentyAtATime) {
  for (int i = 0; i < 21; ++i) {
    const auto fan = signInByPhone("1390000" + std::to_string(1000 + i));
    ASSERT_EQ(call(fan, "followUser", {{"user_id", b.id}}).status, 200);
  }
  const Reply page1 = call(a, "getFollowedUsers", {{"user_id", b.id}});
  EXPECT_EQ(page1.data()["users"].size(), 20u);
  const std::string next = page1.body["meta"].value("next_url", "");
  ASSERT_EQ(next.rfind("/api/v4/getFollowedUsers?page=2&after=", 0), 0u) << next;
  RequestOptions options;
  options.sessionKey = a.sessionKey;
  options.query = next.substr(next.find('?') + 1);
  const Reply page2 = api().post("getFollowedUsers", {{"user_id", b.id}}, options);
  EXPECT_EQ(page2.data()["users"].size(), 1u);
  EXPECT_TRUE(page2.body["meta"]["next_url"].is_null());
}

TEST_F(SocialGraphTest, BlockingShowsOnTheUserAndInTheBlockList) {
  ASSERT_EQ(call(b, "followUser", {{"user_id", a.id}}).status, 200);
  ASSERT_EQ(call(a, "followUser", {{"user_id", b.id}}).status, 200);
  ASSERT_EQ(call(a, "blockUser", {{"user_id", b.id}}).status, 200);
  EXPECT_EQ(userSeenBy(a, b.id)["is_blocking"], true);
  EXPECT_EQ(userSeenBy(a, a.id)["n_followers"], 0) << "a blocked follower stops following";
  EXPECT_EQ(userSeenBy(a, b.id)["is_following"], false) << "and the blocker stops following too";
  EXPECT_EQ(call(a, "getMyBlockingUsers").data()["users"][0]["id"], b.id);
  ASSERT_EQ(call(a, "unblockUser", {{"user_id", b.id}}).status, 200);
  EXPECT_EQ(userSeenBy(a, b.id)["is_blocking"], false);
  EXPECT_TRUE(call(a, "getMyBlockingUsers").data()["users"].empty());
}

TEST_F(SocialGraphTest, OnlyRoomAdministratorsBanAccounts) {
  EXPECT_EQ(userSeenBy(a, b.id)["user_permissions"], json::array());
  EXPECT_EQ(call(a, "blacklistUser", {{"user_id", b.id}}).errorCode(), "not_allowed");
  std::string error;
  ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, std::to_string(a.id) + "=on", &error), 0)
      << error;
  EXPECT_EQ(userSeenBy(a, b.id)["user_permissions"], json::array({"blacklist_user"}));
  EXPECT_EQ(userSeenBy(a, a.id)["user_permissions"], json::array()) << "not on oneself";
  EXPECT_EQ(userSeenBy(a, b.id)["is_blacklisted"], 0);
  ASSERT_EQ(call(a, "blacklistUser", {{"user_id", b.id}, {"broadcast_id", 5}}).status, 200);
  EXPECT_EQ(userSeenBy(a, b.id)["is_blacklisted"], 1);
  EXPECT_EQ(call(a, "blacklistUser", {{"user_id", a.id}}).errorCode(), "not_allowed");
}

TEST_F(SocialGraphTest, GroupOwnersRemoveMembers) {
  const auto c = signInByPhone("13900000053");
  const Reply group = call(a, "createConversation", {{"user_ids", {b.id, c.id}}, {"name", "群"}});
  ASSERT_EQ(group.status, 200) << group.text;
  const auto id = group.data()["conversation"]["id"].get<std::int64_t>();
  EXPECT_EQ(call(b, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", c.id}}).errorCode(),
            "not_allowed");
  EXPECT_EQ(call(a, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", c.id}}).status, 200);
  EXPECT_EQ(call(a, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", c.id}}).errorCode(),
            "not_found")
      << "already gone";
  EXPECT_EQ(call(a, "removeUserFromConversation", {{"conversation_id", nullptr}, {"user_id", c.id}}).errorCode(),
            "bad_parameter");
}

TEST_F(SocialGraphTest, AgentRelationFromInvitationToLeaving) {
  EXPECT_EQ(call(a, "inviteBroadcaster", {{"user_id", b.id}}).errorCode(), "not_allowed") << "not an agent";
  std::string error;
  ASSERT_EQ(kwlserver::DevelopmentCommands::setAgent(options_.dataDir, std::to_string(a.id) + "=on", &error), 0)
      << error;
  EXPECT_EQ(userSeenBy(b, a.id)["is_agent"], 1);
  ASSERT_EQ(call(a, "inviteBroadcaster", {{"user_id", b.id}}).status, 200);
  EXPECT_EQ(userSeenBy(a, b.id)["agency_relation"]["status"], "invited");
  EXPECT_EQ(call(a, "updateAgencyRelation", {{"user_id", b.id}, {"revenue_ratio", 30}}).errorCode(), "not_a_member")
      << "not accepted yet";
  EXPECT_EQ(call(b, "readMe").data()["agent_user"]["id"], a.id) << "the agent who invited";
  EXPECT_EQ(call(a, "readMe").data()["n_braodcasters"], 0) << "nobody accepted yet";
  ASSERT_EQ(call(b, "acceptInvitation", {{"user_id", a.id}}).status, 200);
  EXPECT_EQ(call(a, "readMe").data()["n_braodcasters"], 1);
  EXPECT_EQ(call(b, "readMe").data()["agent_user"]["id"], a.id);
  struct Row {
    json ratio;
    const char* code;
  };
  const Row rows[] = {{-5, "bad_parameter"}, {100.5, "bad_parameter"}, {"abc", "bad_parameter"},
                      {nullptr, "bad_parameter"}, {30, ""}};
  for (const Row& row : rows) {
    EXPECT_EQ(call(a, "updateAgencyRelation", {{"user_id", b.id}, {"revenue_ratio", row.ratio}}).errorCode(), row.code)
        << row.ratio;
  }
  const json relation = userSeenBy(a, b.id)["agency_relation"];
  EXPECT_EQ(relation["status"], "accepted");
  EXPECT_EQ(relation["revenue_ratio"], 30.0);
  EXPECT_EQ(relation["agent_user_id"], a.id);
  const auto c = signInByPhone("13900000054");
  EXPECT_TRUE(userSeenBy(c, b.id)["agency_relation"].is_null()) << "only the two see it";

  ASSERT_EQ(call(b, "leaveMyAgent", {{"user_id", a.id}}).status, 200);
  EXPECT_TRUE(userSeenBy(a, b.id)["agency_relation"].is_null());
  EXPECT_EQ(call(a, "readMe").data()["n_braodcasters"], 0);
  EXPECT_TRUE(call(b, "readMe").data()["agent_user"].is_null());
  EXPECT_EQ(call(a, "removeBroadcaster", {{"user_id", b.id}}).errorCode(), "not_a_member");
}

// An ended relation stays among the agent's former members with the notes earned in it, while
// the member is invited again, after a refusal, and after a new relation begins.
TEST_F(SocialGraphTest, AFormerMemberKeepsTheEndedRelationThroughNewInvitations) {
  std::string error;
  ASSERT_EQ(kwlserver::DevelopmentCommands::setAgent(options_.dataDir, std::to_string(a.id) + "=on", &error), 0)
      << error;
  auto db = kwlserver::Database::open(app().databasePath(), &error);
  ASSERT_TRUE(db) << error;
  const auto earn = [&](std::int64_t notes) {
    db->run("INSERT INTO station_note_entries (user_id, delta, channel, created_ms) VALUES (?, ?, 'gift', ?)",
            {b.id, notes, nowMs()});
    advanceMs(10);
  };
  const auto former = [&] {
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // (member, notes)
    const Reply team = call(a, "getMyBroadcasters");
    for (const auto& m : team.data()["relieved_broadcasters"]) {
      rows.emplace_back(m["id"].get<std::int64_t>(), m["agency_relation"]["station_notes"].get<std::int64_t>());
    }
    return rows;
  };
  using Rows = std::vector<std::pair<std::int64_t, std::int64_t>>;
  ASSERT_EQ(call(a, "inviteBroadcaster", {{"user_id", b.id}}).status, 200);
  advanceMs(10);
  ASSERT_EQ(call(b, "acceptInvitation", {{"user_id", a.id}}).status, 200);
  earn(50);
  ASSERT_EQ(call(b, "leaveMyAgent").status, 200);
  earn(7);  // after the end: not the relation's
  EXPECT_EQ(former(), (Rows{{b.id, 50}}));

  ASSERT_EQ(call(a, "inviteBroadcaster", {{"user_id", b.id}}).status, 200);
  EXPECT_EQ(former(), (Rows{{b.id, 50}})) << "while the new invitation waits";
  ASSERT_EQ(call(b, "declineInvitation", {{"user_id", a.id}}).status, 200);
  EXPECT_EQ(former(), (Rows{{b.id, 50}})) << "after it was refused";

  ASSERT_EQ(call(a, "inviteBroadcaster", {{"user_id", b.id}}).status, 200);
  advanceMs(10);
  ASSERT_EQ(call(b, "acceptInvitation", {{"user_id", a.id}}).status, 200);
  earn(10);
  const json team = call(a, "getMyBroadcasters").data();
  ASSERT_EQ(team["accepted_broadcasters"].size(), 1u);
  EXPECT_EQ(team["accepted_broadcasters"][0]["agency_relation"]["station_notes"], 10) << "a new relation";
  EXPECT_EQ(team["total_station_notes"], 10);
  EXPECT_EQ(former(), (Rows{{b.id, 50}})) << "the earlier relation's notes are kept";
  ASSERT_EQ(call(a, "removeBroadcaster", {{"user_id", b.id}}).status, 200);
  EXPECT_EQ(former(), (Rows{{b.id, 10}, {b.id, 50}})) << "each ended relation, last ended first";
}

TEST_F(SocialGraphTest, UploadedContactsKeepOnlyTheLastUploadsNumbers) {
  const json first = {{{"calling_code", "86"}, {"line_number", "13900000052"}, {"contact_name", "老王"}},
                      {{"calling_code", "86"}, {"line_number", "13900000052"}, {"contact_name", "王"}},
                      {{"calling_code", "+86"}, {"line_number", "1"}},
                      {{"calling_code", 1}, {"line_number", "4155550100"}, {"contact_name", nullptr}},
                      "not a contact"};
  const Reply uploaded = call(a, "uploadContacts", {{"contacts", first}});
  ASSERT_EQ(uploaded.status, 200) << uploaded.text;
  EXPECT_EQ(uploaded.data()["n_contacts"], 2) << "well-formed numbers, once each";
  const Reply friends = call(a, "getFriends");
  ASSERT_EQ(friends.data()["contact_friends"].size(), 1u);
  EXPECT_EQ(friends.data()["contact_friends"][0]["id"], b.id);

  ASSERT_EQ(call(a, "uploadContacts", {{"contacts", json::array()}}).status, 200);
  EXPECT_TRUE(call(a, "getFriends").data()["contact_friends"].empty()) << "an upload replaces the last one";
  EXPECT_EQ(call(a, "uploadContacts", {{"contacts", "x"}}).errorCode(), "bad_parameter");
  EXPECT_EQ(call(a, "uploadContacts").errorCode(), "bad_parameter");
}

// An upload writes only what changed in the list: the numbers that stay keep their rows
// (and the time they came), those left out go; and a user uploads at most 10 times an hour.
TEST_F(SocialGraphTest, AnUploadWritesOnlyWhatChangedAndUploadsAreBoundedAnHour) {
  const auto book = [](int from, int to) {
    json list = json::array();
    for (int i = from; i < to; ++i) list.push_back({{"calling_code", "86"}, {"line_number", std::to_string(13700000000LL + i)}});
    return list;
  };
  const auto rowsSince = [&](std::int64_t ms) {
    std::string error;
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    EXPECT_TRUE(db) << error;
    std::lock_guard lock(db->mutex());
    return db->queryInteger("SELECT COUNT(*) FROM contact_numbers WHERE user_id = ? AND uploaded_ms >= ?", {a.id, ms});
  };
  const std::int64_t first = nowMs();
  ASSERT_EQ(call(a, "uploadContacts", {{"contacts", book(0, 100)}}).data()["n_contacts"], 100);
  advanceMs(1000);
  const std::int64_t second = nowMs();
  const Reply changed = call(a, "uploadContacts", {{"contacts", book(10, 105)}});
  ASSERT_EQ(changed.status, 200) << changed.text;
  EXPECT_EQ(changed.data()["n_contacts"], 95);
  EXPECT_EQ(rowsSince(first), 95);
  EXPECT_EQ(rowsSince(second), 5) << "only the new numbers were written";

  for (int i = 2; i < 10; ++i) ASSERT_EQ(call(a, "uploadContacts", {{"contacts", book(0, 2)}}).status, 200) << i;
  const Reply refused = call(a, "uploadContacts", {{"contacts", book(50, 60)}});
  EXPECT_EQ(refused.status, 429) << refused.text;
  EXPECT_EQ(refused.errorCode(), "too_many_uploads");
  EXPECT_FALSE(refused.errorMessage().empty());
  EXPECT_EQ(rowsSince(first), 2) << "the refused upload changed nothing";
  advanceMs(3600 * 1000);
  const Reply later = call(a, "uploadContacts", {{"contacts", book(0, 1)}});
  EXPECT_EQ(later.status, 200) << later.text;
  EXPECT_EQ(later.data()["n_contacts"], 1);
}

TEST_F(SocialGraphTest, ABlockedUserCannotFollowTheBlockerAgainNorShowAmongItsFans) {
  ASSERT_EQ(call(b, "followUser", {{"user_id", a.id}}).status, 200);
  ASSERT_EQ(call(a, "blockUser", {{"user_id", b.id}}).status, 200);
  const Reply refollow = call(b, "followUser", {{"user_id", a.id}});
  EXPECT_EQ(refollow.status, 400);
  EXPECT_EQ(refollow.errorCode(), "blocked");
  // The bulk follow names whom it followed: not the blocker, nor oneself, nor an unknown user.
  const auto c = signInByPhone("13900000053");
  const Reply bulk = call(b, "followUsers", {{"user_ids", json::array({a.id, c.id, b.id, 987654})}});
  ASSERT_EQ(bulk.status, 200) << bulk.text;
  EXPECT_EQ(bulk.data().value("followed_user_ids", json()), json::array({c.id}));
  EXPECT_EQ(userSeenBy(a, a.id)["n_followers"], 0);
  EXPECT_TRUE(call(a, "getFollowedUsers", {{"user_id", a.id}}).data()["users"].empty());
  EXPECT_EQ(userSeenBy(b, a.id)["is_following"], false);
  // Nor may the blocker follow while the block lasts, alone or in bulk.
  EXPECT_EQ(call(a, "followUser", {{"user_id", b.id}}).errorCode(), "blocking");
  const Reply none = call(a, "followUsers", {{"user_ids", json::array({b.id})}});
  EXPECT_EQ(none.data().value("followed_user_ids", json()), json::array());
  EXPECT_EQ(userSeenBy(a, b.id)["is_following"], false);

  ASSERT_EQ(call(a, "unblockUser", {{"user_id", b.id}}).status, 200);
  EXPECT_EQ(call(b, "followUser", {{"user_id", a.id}}).status, 200) << "after the unblock";
  EXPECT_EQ(userSeenBy(a, a.id)["n_followers"], 1);
}

// "Follow all" adds the follows that are missing and leaves the existing ones as they are:
// a user followed with notifications off stays so, and the reply still names them.
TEST_F(SocialGraphTest, ABulkFollowLeavesAnExistingFollowAndItsSettingAsTheyAre) {
  const auto c = signInByPhone("13900000053");
  ASSERT_EQ(call(a, "followUser", {{"user_id", b.id}, {"no_disturb", true}}).status, 200);
  const auto quiet = [&] { return userSeenBy(a, b.id)["followship_settings_json"]["no_disturb"]; };
  ASSERT_EQ(quiet(), true);

  const Reply bulk = call(a, "followUsers", {{"user_ids", json::array({b.id, c.id})}});
  ASSERT_EQ(bulk.status, 200) << bulk.text;
  EXPECT_EQ(bulk.data().value("followed_user_ids", json()), json::array({b.id, c.id}))
      << "both are followed after the call";
  EXPECT_EQ(quiet(), true) << "the existing follow keeps its setting";
  EXPECT_EQ(userSeenBy(a, c.id)["followship_settings_json"]["no_disturb"], false);
  EXPECT_EQ(userSeenBy(a, a.id)["n_following"], 2);
}

TEST_F(SocialGraphTest, ABroadcastersMuteStopsCommentsForTwentyFourHoursAndNothingElse) {
  const Reply created = call(b, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  ASSERT_EQ(created.status, 200) << created.text;
  const auto room = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(call(b, "startBroadcast", {{"broadcast_id", room}}).status, 200);
  ASSERT_EQ(call(a, "followUser", {{"user_id", b.id}}).status, 200);
  const auto comment = [&](const char* text) {
    return call(a, "commentOnBroadcast", {{"broadcast_id", room}, {"body", text}, {"type", "text"}});
  };

  const auto stranger = signInByPhone("13900000053");
  EXPECT_EQ(call(stranger, "muteUser", {{"user_id", a.id}, {"broadcast_id", room}}).errorCode(), "not_allowed")
      << "only in one's own room";
  EXPECT_EQ(call(b, "muteUser", {{"user_id", b.id}}).status, 400);
  EXPECT_EQ(call(b, "muteUser", {{"user_id", 987654}}).errorCode(), "not_found");
  EXPECT_EQ(comment("before").status, 200);

  ASSERT_EQ(call(b, "muteUser", {{"user_id", a.id}, {"broadcast_id", room}}).status, 200);
  const Reply muted = comment("muted");
  EXPECT_EQ(muted.status, 400);
  EXPECT_NE(muted.text.find("禁言"), std::string::npos) << muted.text;
  EXPECT_EQ(call(a, "joinBroadcast", {{"broadcast_id", room}}).status, 200) << "a muted user still watches";
  EXPECT_EQ(userSeenBy(a, b.id)["is_following"], true) << "and still follows";
  EXPECT_EQ(userSeenBy(b, a.id)["is_blocking"], false) << "a mute is no blacklist";
  EXPECT_EQ(call(stranger, "commentOnBroadcast", {{"broadcast_id", room}, {"body", "hi"}}).status, 200);
  // A gift's note shows in the room like a comment: a muted viewer's gift carries none.
  const Reply noted = call(a, "sponsorBroadcast", {{"broadcast_id", room}, {"sponsor_product_id", 1}, {"note", "still here"}});
  EXPECT_EQ(noted.status, 400) << noted.text;
  EXPECT_NE(noted.text.find("你已被主播禁言"), std::string::npos) << noted.text;
  const Reply poll = call(stranger, "getBroadcastActivities", {{"broadcast_id", room}});
  ASSERT_EQ(poll.status, 200);
  EXPECT_EQ(poll.text.find("still here"), std::string::npos) << poll.text;
  EXPECT_NE(call(a, "sponsorBroadcast", {{"broadcast_id", room}, {"sponsor_product_id", 1}}).errorCode(), "not_allowed")
      << "a gift without a note is no comment";

  advanceMs(24LL * 3600 * 1000 - 1000);
  EXPECT_EQ(comment("still muted").status, 400);
  advanceMs(2000);
  EXPECT_EQ(comment("free again").status, 200) << "the mute ended by itself";
}

// A gift's note shows in the room like a comment: a viewer the broadcaster blocked writes
// none, by either way of giving. A gift without a note is no comment and still goes
// through, as under a mute.
// A blocked viewer may not join the room, and nothing of theirs shows there: no gift, with a
// note or without (its line names the giver), and no heart.
TEST_F(SocialGraphTest, AViewerTheBroadcasterBlockedPutsNoGiftOrHeartIntoTheRoom) {
  const Reply created = call(b, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  ASSERT_EQ(created.status, 200) << created.text;
  const auto room = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(call(b, "startBroadcast", {{"broadcast_id", room}}).status, 200);
  const auto stranger = signInByPhone("13900000053");
  ASSERT_EQ(call(b, "blockUser", {{"user_id", a.id}}).status, 200);
  const Reply comment = call(a, "commentOnBroadcast", {{"broadcast_id", room}, {"body", "a comment"}, {"type", "text"}});
  ASSERT_NE(comment.status, 200) << comment.text;
  const auto bars = [&] { return call(a, "readMe").data()["me"]["n_bars"]; };
  const json barsBefore = bars();

  const std::pair<const char*, json> sends[] = {
      {"sponsorBroadcast", {{"broadcast_id", room}, {"sponsor_product_id", 1}, {"note", "blocked but still talking"}}},
      {"bulkSponsorBroadcast",
       {{"broadcast_id", room},
        {"sponsor_products", json::array({{{"sponsor_product_id", 1}, {"n_sponsor_products", 2}}})},
        {"note", "blocked, bulk note"}}},
      {"sponsorBroadcast", {{"broadcast_id", room}, {"sponsor_product_id", 1}}},
      {"bulkSponsorBroadcast",
       {{"broadcast_id", room}, {"sponsor_products", json::array({{{"sponsor_product_id", 1}, {"n_sponsor_products", 1}}})}}},
      {"likeBroadcast", {{"broadcast_id", room}, {"n_likes", 3}}},
  };
  for (const auto& [operation, body] : sends) {
    SCOPED_TRACE(std::string(operation) + " " + body.dump());
    const Reply sent = call(a, operation, body);
    EXPECT_EQ(sent.status, comment.status) << sent.text;
    EXPECT_EQ(sent.errorCode(), comment.errorCode());
    EXPECT_EQ(sent.errorMessage(), "你已被主播屏蔽");
  }
  EXPECT_EQ(bars(), barsBefore) << "a refused gift costs nothing";
  // Everything the room took since it began: nothing at all.
  const Reply poll = call(stranger, "getBroadcastActivities", {{"broadcast_id", room}, {"timestamp", 0}});
  ASSERT_EQ(poll.status, 200);
  EXPECT_TRUE(poll.data()["comments"].empty()) << poll.text;
  EXPECT_TRUE(poll.data()["likes"].empty()) << poll.text;
  EXPECT_EQ(call(stranger, "readBroadcast", {{"broadcast_id", room}}).data()["broadcast"]["n_likes"], 0);
}

TEST_F(SocialGraphTest, ANicknameChangesOnceInHalfAYear) {
  // The name chosen on the first-login screen replaces the one the account was made with and
  // starts no wait: it may be corrected at once, and that correction starts it.
  EXPECT_EQ(call(a, "updateMe", {{"username", "Frist"}}).status, 200);
  EXPECT_EQ(call(a, "updateMe", {{"username", "First"}}).status, 200);
  const Reply again = call(a, "updateMe", {{"username", "Second"}});
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.errorCode(), "name_fixed");
  EXPECT_NE(again.text.find("昵称6个月才能改一次"), std::string::npos);
  EXPECT_EQ(userSeenBy(a, a.id)["username"], "First");
  EXPECT_EQ(call(a, "updateMe", {{"username", "First"}, {"bio", "same name, new bio"}}).status, 200)
      << "saving the same name is no change";
  EXPECT_EQ(userSeenBy(a, a.id)["bio"], "same name, new bio");

  advanceMs(182LL * 24 * 3600 * 1000);
  a = signInByPhone("13900000051");  // the session of half a year ago has ended
  EXPECT_EQ(call(a, "updateMe", {{"username", "Second"}}).status, 200);
  EXPECT_EQ(userSeenBy(a, a.id)["username"], "Second");
}

}  // namespace
}  // namespace servertest
