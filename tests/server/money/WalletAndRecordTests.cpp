// Orders of gold bars and the custom-gift records on the server: an order alone adds no
// bars and an unknown package or channel is refused; the records hold only custom gifts,
// newest first, each side seeing its own, a page at a time with the next page's path until
// the last.
#include <gtest/gtest.h>

#include <string>

#include "tests/server/ServerTestSupport.h"
#include "tests/server/StoreRoad.h"

namespace servertest {
namespace {

class WalletAndRecordTest : public ServerFixture {
 protected:
  void SetUp() override {
    config().initialBars = 1000;
    start();
    host = signInByPhone("13900000051");
    viewer = signInByPhone("13900000052");
    const Reply created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    ASSERT_EQ(created.status, 200) << created.text;
    id = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", id}}).status, 200);
  }
  std::int64_t bars(const SignedInUser& who) { return call(who, "readMe").data()["me"]["n_bars"].get<std::int64_t>(); }
  void send(std::int64_t product, const std::string& note) {
    const Reply sent = call(viewer, "bulkSponsorBroadcast",
                            {{"broadcast_id", id},
                             {"sponsor_products", json::array({{{"sponsor_product_id", product}, {"n_sponsor_products", 1}}})},
                             {"note", note}});
    ASSERT_EQ(sent.status, 200) << sent.text;
  }

  // Buys the package through the store's whole road.
  void buyBars(const SignedInUser& who, std::int64_t package) {
    const Reply order = call(who, "purchaseBars", {{"bar_product_id", package}, {"channel", "iap"}});
    ASSERT_EQ(order.status, 200) << order.text;
    const std::int64_t orderId = order.data()["transaction_record"]["id"].get<std::int64_t>();
    const StoreCharge charge = chargeAtStore(app().origin(), "T-" + std::to_string(orderId), productIdOf(package),
                                             std::to_string(orderId));
    ASSERT_EQ(charge.status, 200);
    const Reply valid = call(who, "iapValidate", {{"receipt-data", charge.receiptBase64}, {"id", orderId}});
    ASSERT_EQ(valid.status, 200) << valid.text;
    ASSERT_EQ(valid.body["meta"]["success"], true);
  }

  SignedInUser host, viewer;
  std::int64_t id = 0;
};

TEST_F(WalletAndRecordTest, AnOrderAddsNoBarsUntilItsPaymentIsSettled) {
  struct Row {
    json package;
    json channel;
    int status;
  };
  const Row rows[] = {{1, "iap", 200},     {4, "alipay", 200}, {99, "iap", 400},
                      {nullptr, "iap", 400}, {"x", "iap", 400}, {1, "cash", 400}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.package.dump() + " " + row.channel.dump());
    const Reply reply = call(viewer, "purchaseBars", {{"bar_product_id", row.package}, {"channel", row.channel}});
    EXPECT_EQ(reply.status, row.status) << reply.text;
    if (row.status == 200) {
      EXPECT_GT(reply.data()["transaction_record"]["id"].get<std::int64_t>(), 0);
    }
    EXPECT_EQ(bars(viewer), 1000);
  }
}

TEST_F(WalletAndRecordTest, RecordsListCustomGiftsPageByPage) {
  buyBars(viewer, 4);
  send(3, "a rose is not a custom gift");
  for (int i = 0; i < 21; ++i) send(8, "note " + std::to_string(i));

  std::vector<std::string> notes;
  std::string query;  // the next page's query, from its path
  bool more = true;
  for (int page = 0; page < 3 && more; ++page) {
    RequestOptions options;
    options.sessionKey = host.sessionKey;
    options.query = query;
    const Reply reply = api().post("getMyReceivedUserSponsorRecords", json::object(), options);
    ASSERT_EQ(reply.status, 200) << reply.text;
    for (const auto& r : reply.data()["user_sponsor_records"]) {
      notes.push_back(r["note"].get<std::string>());
      EXPECT_EQ(r["sponsor_product"]["type"], "user");
      EXPECT_EQ(r["from_user"]["id"], viewer.id);
      EXPECT_EQ(r["to_user"]["id"], host.id);
      EXPECT_TRUE(r["created_on"].is_string());
    }
    const json next = reply.body["meta"]["next_url"];
    more = next.is_string();
    if (more) {
      const std::string url = next.get<std::string>();
      ASSERT_EQ(url.rfind("/api/v4/getMyReceivedUserSponsorRecords?", 0), 0u) << url;
      query = url.substr(url.find('?') + 1);
    }
  }
  ASSERT_EQ(notes.size(), 21u) << "two pages, the second the last";
  EXPECT_EQ(notes.front(), "note 20") << "newest first";
  EXPECT_EQ(notes.back(), "note 0");
  EXPECT_FALSE(more);

  EXPECT_EQ(call(viewer, "getMySendingUserSponsorRecords").data()["user_sponsor_records"].size(), 20u);
  EXPECT_TRUE(call(viewer, "getMyReceivedUserSponsorRecords").data()["user_sponsor_records"].empty());
  EXPECT_TRUE(call(host, "getMySendingUserSponsorRecords").data()["user_sponsor_records"].empty());
}

}  // namespace
}  // namespace servertest
