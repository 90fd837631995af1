// Gifts on the server: the catalogue from the built-in list, one charge per send even when
// the same request comes twice, the broadcaster credited, the gift in the room's comments,
// and sends the balance does not cover or the catalogue does not allow refused unchanged.
#include <gtest/gtest.h>

#include <string>

#include "server/money/GiftCatalogue.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

class GiftSendTest : public ServerFixture {
 protected:
  void SetUp() override {
    config().initialBars = 1000;
    start();
    host = signInByPhone("13900000021");
    viewer = signInByPhone("13900000022");
    const Reply created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    ASSERT_EQ(created.status, 200) << created.text;
    id = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", id}}).status, 200);
  }
  json me(const SignedInUser& who) { return call(who, "readMe").data()["me"]; }
  Reply send(std::int64_t product, std::int64_t count, json extra = json::object()) {
    json body = {{"broadcast_id", id},
                 {"sponsor_products", json::array({{{"sponsor_product_id", product}, {"n_sponsor_products", count}}})}};
    body.update(extra);
    return call(viewer, "bulkSponsorBroadcast", body);
  }
  std::vector<json> giftComments() {
    std::vector<json> out;
    const Reply reply = call(host, "getBroadcastActivities", {{"broadcast_id", id}});
    for (const auto& c : reply.data()["comments"]) {
      if (c["type"] == "sponsor_broadcast") out.push_back(c);
    }
    return out;
  }

  SignedInUser host, viewer;
  std::int64_t id = 0;
};

TEST_F(GiftSendTest, TheCatalogueListsTheBuiltInGiftsWithTheirKinds) {
  const Reply reply = call(viewer, "getSponsorProducts");
  ASSERT_EQ(reply.status, 200) << reply.text;
  std::map<std::string, json> byCode;
  bool custom = false, invalid = false;
  for (const auto& g : reply.data()["sponsor_products"]) {
    if (!g["animation_code"].get<std::string>().empty()) byCode[g["animation_code"].get<std::string>()] = g;
    custom |= g["type"] == "user";
    invalid |= g["is_invalid"] == true;
    EXPECT_GT(g["n_bars"].get<std::int64_t>(), 0);
    EXPECT_FALSE(g["sound"].get<std::string>().empty());
  }
  for (const char* code : {"aircraft", "castle", "sea_island", "ship"}) EXPECT_TRUE(byCode.count(code)) << code;
  EXPECT_TRUE(custom);
  EXPECT_TRUE(invalid);
}

TEST_F(GiftSendTest, ASendIsChargedOnceAndCreditsTheBroadcaster) {
  const json before = me(host);
  const Reply sent = send(3, 4, {{"request_id", "r-1"}});
  ASSERT_EQ(sent.status, 200) << sent.text;
  EXPECT_EQ(sent.data()["n_bars_spent"], 40);
  EXPECT_EQ(me(viewer)["n_bars"], 960);

  const Reply again = send(3, 4, {{"request_id", "r-1"}});
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.data()["n_bars_spent"], 40);
  EXPECT_EQ(me(viewer)["n_bars"], 960) << "a repeated request is not charged again";
  EXPECT_EQ(me(host)["n_station_notes"].get<std::int64_t>(), before["n_station_notes"].get<std::int64_t>() + 40);

  const auto comments = giftComments();
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0]["extra"]["n_sponsor_products"], 4);
  EXPECT_EQ(comments[0]["extra"]["sponsor_product"]["id"], 3);

  ASSERT_EQ(send(3, 1, {{"request_id", "r-2"}}).status, 200);
  EXPECT_EQ(me(viewer)["n_bars"], 950) << "a new identifier is a new send";
}

TEST_F(GiftSendTest, RefusedSendsChangeNothing) {
  struct Row {
    const char* why;
    std::int64_t product;
    std::int64_t count;
    const char* code;
    const char* message;
  };
  const Row rows[] = {
      {"balance too small", 7, 1, "insufficient_bars", "金条不足，请前往购置金条"},
      {"gift not given at present", 9, 1, "gift_unavailable", "该礼物暂不支持赠送"},
      {"above the gift's limit", 4, 100, "bad_parameter", nullptr},
      {"unknown gift", 4242, 1, "not_found", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const Reply refused = send(row.product, row.count);
    EXPECT_EQ(refused.status, 400) << refused.text;
    EXPECT_EQ(refused.errorCode(), row.code);
    if (row.message) {
      EXPECT_EQ(refused.errorMessage(), row.message);
    }
    EXPECT_EQ(me(viewer)["n_bars"], 1000);
  }
  // The limit holds for the gift, however many entries of the list name it.
  const Reply split = send(1, 1, {{"sponsor_products", json::array({{{"sponsor_product_id", 1}, {"n_sponsor_products", 999}},
                                                                    {{"sponsor_product_id", 1}, {"n_sponsor_products", 1}}})}});
  EXPECT_EQ(split.status, 400) << split.text;
  EXPECT_EQ(split.errorCode(), "bad_parameter");
  EXPECT_EQ(me(viewer)["n_bars"], 1000);
  EXPECT_TRUE(giftComments().empty());
}

TEST(GiftCatalogue, BadListsAreRefusedWithTheirReason) {
  struct Row {
    const char* text;
    const char* reason;
  };
  const Row rows[] = {
      {"{}", "not a JSON list"},
      {R"([{"n_bars": 1, "description": "a"}])", "\"id\""},
      {R"([{"id": 1, "n_bars": 0, "description": "a"}])", "\"n_bars\""},
      {R"([{"id": 1, "n_bars": 1}])", "\"description\""},
      {R"([{"id": 1, "n_bars": 1, "description": "a"}, {"id": 1, "n_bars": 2, "description": "b"}])", "twice"},
  };
  for (const Row& row : rows) {
    std::vector<kwlserver::SponsorProduct> products;
    std::string error;
    EXPECT_FALSE(kwlserver::GiftCatalogue::parse(row.text, &products, &error)) << row.text;
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace servertest
