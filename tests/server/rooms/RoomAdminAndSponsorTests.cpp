// Room administrators on the server: the permission they see on a broadcast, warning
// (reaching the room's poll as a warning with its seconds), stopping and banning, each
// refused for anyone else; and a broadcaster's top sponsors ranked by gift spending.
#include <gtest/gtest.h>

#include <string>

#include "server/development/DevelopmentCommands.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

class RoomAdminTest : public ServerFixture {
 protected:
  void SetUp() override {
    config().initialBars = 1000;
    start();
    host = signInByPhone("13900000031");
    admin = signInByPhone("13900000032");
    viewer = signInByPhone("13900000033");
    std::string error;
    ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, std::to_string(admin.id) + "=on", &error),
              0)
        << error;
    id = createLive(host);
  }
  std::int64_t createLive(const SignedInUser& who) {
    const Reply created = call(who, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    EXPECT_EQ(created.status, 200) << created.text;
    if (created.status != 200) return 0;
    const auto b = created.data()["broadcast"]["id"].get<std::int64_t>();
    EXPECT_EQ(call(who, "startBroadcast", {{"broadcast_id", b}}).status, 200);
    return b;
  }
  json broadcast(const SignedInUser& who) { return call(who, "readBroadcast", {{"broadcast_id", id}}).data()["broadcast"]; }
  std::vector<json> warnings(const SignedInUser& who) {
    std::vector<json> out;
    const Reply reply = call(who, "getBroadcastActivities", {{"broadcast_id", id}});
    for (const auto& c : reply.data()["comments"]) {
      if (c["type"] == "warn_broadcast") out.push_back(c);
    }
    return out;
  }

  SignedInUser host, admin, viewer;
  std::int64_t id = 0;
};

TEST_F(RoomAdminTest, OnlyAnAdministratorSeesTheForbidPermission) {
  EXPECT_EQ(broadcast(admin)["user_permissions"], json::array({"forbid_broadcast"}));
  EXPECT_EQ(broadcast(viewer)["user_permissions"], json::array());
  EXPECT_EQ(broadcast(host)["user_permissions"], json::array({"stop_broadcast"}));

  std::string error;
  ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, std::to_string(admin.id) + "=off", &error), 0);
  EXPECT_EQ(broadcast(admin)["user_permissions"], json::array());
  for (const char* bad : {"x=on", "7", "7=maybe", "999999=on"}) {
    EXPECT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, bad, &error), 1) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(RoomAdminTest, AWarningFromAnAdministratorReachesTheRoomAndIsRefusedToOthers) {
  for (const auto* who : {&viewer, &host}) {
    const Reply refused = call(*who, "warnBroadcast", {{"broadcast_id", id}});
    EXPECT_EQ(refused.errorCode(), "not_allowed") << refused.text;
  }
  EXPECT_TRUE(warnings(viewer).empty());

  const Reply warned = call(admin, "warnBroadcast", {{"broadcast_id", id}});
  ASSERT_EQ(warned.status, 200) << warned.text;
  for (const auto* who : {&viewer, &host}) {
    const auto seen = warnings(*who);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GT(seen[0]["extra"]["warn_broadcast_duration"].get<std::int64_t>(), 0);
  }
  EXPECT_EQ(call(admin, "warnBroadcast", {{"broadcast_id", 424242}}).errorCode(), "not_found");
}

TEST_F(RoomAdminTest, StopAndBanAreAnAdministratorsAndFlagIsEveryones) {
  EXPECT_EQ(call(viewer, "stopBroadcast", {{"broadcast_id", id}, {"blacklist_user", true}}).errorCode(), "not_allowed");
  EXPECT_EQ(broadcast(viewer)["is_live"], true);
  EXPECT_EQ(call(viewer, "flagBroadcast", {{"broadcast_id", id}}).status, 200);

  // A plain stop ends the room and leaves the broadcaster free to go live again.
  ASSERT_EQ(call(admin, "stopBroadcast", {{"broadcast_id", id}, {"blacklist_user", false}}).status, 200);
  EXPECT_EQ(broadcast(viewer)["is_live"], false);
  id = createLive(host);
  ASSERT_NE(id, 0);

  // Stop with the ban: the broadcaster cannot create another broadcast.
  ASSERT_EQ(call(admin, "stopBroadcast", {{"broadcast_id", id}, {"blacklist_user", true}}).status, 200);
  EXPECT_EQ(broadcast(viewer)["is_live"], false);
  EXPECT_EQ(call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}}).errorCode(), "not_allowed");
  EXPECT_TRUE(logHas("banned from broadcasting"));
  // A broadcaster's own stop never bans anyone.
  const std::int64_t other = createLive(viewer);
  ASSERT_EQ(call(viewer, "stopBroadcast", {{"broadcast_id", other}, {"blacklist_user", true}}).status, 200);
  EXPECT_NE(createLive(viewer), 0);
}

TEST_F(RoomAdminTest, TopSponsorsAreRankedByGiftSpendingAndTheWeekOnlyCountsTheLastSevenDays) {
  const SignedInUser fourth = signInByPhone("13900000034");
  // Product 3 costs 10 bars: totals viewer 30 (a week ago) + 10, admin 20, fourth 50.
  auto send = [&](const SignedInUser& who, std::int64_t count) {
    const Reply r = call(who, "bulkSponsorBroadcast",
                         {{"broadcast_id", id},
                          {"sponsor_products", json::array({{{"sponsor_product_id", 3}, {"n_sponsor_products", count}}})}});
    ASSERT_EQ(r.status, 200) << r.text;
  };
  send(viewer, 3);
  advanceMs(8LL * 24 * 3600 * 1000);
  send(viewer, 1);
  send(admin, 2);
  send(fourth, 5);
  const Reply read = call(viewer, "readBroadcast", {{"broadcast_id", id}});
  ASSERT_EQ(read.status, 200) << read.text;
  auto ids = [](const json& list) {
    std::vector<std::int64_t> out;
    for (const auto& u : list) out.push_back(u["id"].get<std::int64_t>());
    return out;
  };
  EXPECT_EQ(ids(read.data()["top_sponsors"]), (std::vector<std::int64_t>{fourth.id, viewer.id, admin.id}));
  EXPECT_EQ(ids(read.data()["week_top_sponsors"]), (std::vector<std::int64_t>{fourth.id, admin.id, viewer.id}));
}

}  // namespace
}  // namespace servertest
