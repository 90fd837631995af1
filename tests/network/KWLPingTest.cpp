// The key-value settings against the fake API server: every value in its store, defaults
// for missing or mistyped values, and the start image written to kvs.plist in reply order.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "models/discovery/KWLBannerModel.h"
#include "models/wallet/KWLKVSAlipayModel.h"
#include "network/KWLHostRanking.h"
#include "network/KWLNetworkUtil.h"
#include "network/KWLPing.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/network/ApiTestSupport.h"
#include "tests/network/IcmpTestSupport.h"

using foundation::Value;

namespace kwltest {

class KWLPingTest : public ApiTest {
 protected:
  void applyAndWait(const std::string& kvsJson) {
    bool written = false;
    KWLPing::shareInstance().applyReply(foundation::parseJson(R"({"meta": {}, "data": {"kvs": )" + kvsJson + "}}").value());
    KWLPing::shareInstance().whenStartImageWritten([&] { written = true; });
    ASSERT_TRUE(pumpUntil([&] { return written; }));
  }
  foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
};

TEST_F(KWLPingTest, PingSpreadsTheSettingsOverTheirStores) {
  production.route("/api/v4/getKVs", FakeReply::json(R"({"meta": {}, "data": {"kvs": {
      "n_batch_like_interval": 5, "payment_methods": ["alipay", "wechat"],
      "banners": [{"id": 1}], "banners_show_in": {"hot": true},
      "station_fund_enabled": true, "station_fund_cashout_enabled": "yes", "rate_us_on_appstore_enabled": 1,
      "update_info": {"is_new_version_available": true, "update_note": "new", "download_url": "https://e.com/a"},
      "alipay_binding_info": {"enable": true, "url": "https://e.com/bind"},
      "public_comment_info": {"is_user_tab_popup_in": true}}}})"));
  KWLPing::shareInstance().ping();
  ASSERT_TRUE(production.waitForRequests(1));
  ASSERT_TRUE(pumpUntil([&] { return defaults().object(KWLPayWayKey).has_value(); }));
  EXPECT_EQ(defaults().object(KWLBatchLikeTimeIntervalKey), Value(5));
  EXPECT_EQ(defaults().object(KWLPayWayKey), Value::array({"alipay", "wechat"}));
  EXPECT_EQ(KWLBannerModel::shareInstance().banners(), Value::array({Value{{"id", 1}}}));
  EXPECT_EQ(KWLBannerModel::shareInstance().location(), (Value{{"hot", true}}));
  EXPECT_TRUE(defaults().boolean(KWLPropertyTaiNoteEnableKey));
  EXPECT_FALSE(defaults().boolean(KWLPropertyTaiNoteCashoutEnableKey));  // a text is not a switch
  EXPECT_TRUE(defaults().boolean("KWLThumbUpUsEnableKey"));
  EXPECT_TRUE(defaults().boolean(KWLPublicCommentInfoPopUserInfoCard));
  EXPECT_TRUE(KWLKVSAlipayModel::shareInstance().isBindEnable());
  auto info = KWLPreferences::sharedInstance().updateInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->value("updateNote", ""), "new");

  // A reply without them: the defaults, the banners kept, the update information cleared.
  applyAndWait("{}");
  EXPECT_EQ(defaults().object(KWLBatchLikeTimeIntervalKey), Value(2));
  EXPECT_EQ(defaults().object(KWLPayWayKey), Value::array({"iap"}));
  EXPECT_EQ(defaults().object(KWLLiveBannerKey), Value::array({Value{{"id", 1}}}));
  EXPECT_FALSE(defaults().boolean(KWLPropertyTaiNoteEnableKey));
  EXPECT_FALSE(KWLPreferences::sharedInstance().updateInfo());
  applyAndWait(R"({"payment_methods": []})");
  EXPECT_EQ(defaults().object(KWLPayWayKey), Value::array());
}

TEST_F(KWLPingTest, StartImageFileHoldsTheLastReplyAndDropsNulls) {
  // Any bytes do: the file keeps what was downloaded.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "image-bytes";
  production.setGate([](const FakeRequest&) -> std::optional<FakeReply> { return std::nullopt; });
  production.route("/start.jpg", FakeReply::text(png, 200, "image/png"));
  applyAndWait(R"({"start_image_enabled": true, "start_image_duration": 2500, "start_image_url": ")" +
               production.origin() + R"(/start.jpg"})");
  auto file = foundation::readPropertyList(KWLUtility::kvsPath());
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)[KWLStartImageDuration], Value(2500));
  EXPECT_EQ(foundation::dataFromValue((*file)[KWLStartImage]), png);
  ASSERT_FALSE(production.requestsTo("/start.jpg").empty());
  EXPECT_NE(production.requestsTo("/start.jpg")[0].query.find("imageView2"), std::string::npos);

  // A null duration no longer makes the write fail and keep the old image.
  applyAndWait(R"({"start_image_enabled": false, "start_image_duration": null})");
  file = foundation::readPropertyList(KWLUtility::kvsPath());
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)[KWLStartImageEnabled], Value(false));
  EXPECT_FALSE(file->contains(KWLStartImageDuration));
  EXPECT_FALSE(file->contains(KWLStartImage));
}

// A start image beyond the size limit is not kept: the file is written without one, and
// the next launch shows no image instead of reading a huge file.
TEST_F(KWLPingTest, StartImageLargerThanTheLimitStoresNothing) {
  production.setGate([](const FakeRequest&) -> std::optional<FakeReply> { return std::nullopt; });
  const std::string big(KWLPing::kStartImageMaxBytes + 1, 'x');
  production.route("/big.jpg", FakeReply::text(big, 200, "image/jpeg"));
  applyAndWait(R"({"start_image_enabled": true, "start_image_url": ")" + production.origin() + R"(/big.jpg"})");
  ASSERT_FALSE(production.requestsTo("/big.jpg").empty());
  auto file = foundation::readPropertyList(KWLUtility::kvsPath());
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)[KWLStartImageEnabled], Value(true));
  EXPECT_FALSE(file->contains(KWLStartImage));
}

// The ranking that a reply starts reports through the API client and keeps the fastest
// host's first label as the current host.
TEST_F(KWLPingTest, HostRankingOfAReplyReportsAndKeepsTheFastestHost) {
  // The pingers use IPv6 only when this machine has a routable IPv6 address, else IPv4 only.
  const bool ipv6 = KWLNetworkUtil::isIPV6Network();
  KWL_REQUIRE_ICMP(ipv6 ? AF_INET6 : AF_INET);
  const std::string host = ipv6 ? "::1" : "127.0.0.1";
  production.route("/api/v4/updateHostRanking", FakeReply::json(R"({"meta": {}, "data": {}})"));
  applyAndWait(R"({"datacenter_test_hosts": [")" + host + R"("]})");
  auto& ranking = KWLPing::shareInstance().hostRanking();
  ASSERT_TRUE(pumpUntil([&] { return ranking.hostsDictionary().count(host) == 1; }));
  ranking.completePing();  // the twelve-second timer's action
  EXPECT_EQ(KWLUtility::getHost(), std::optional<std::string>(ipv6 ? "::1" : "127"));  // the first label
  ASSERT_TRUE(pumpUntil([&] { return !production.requestsTo("/api/v4/updateHostRanking").empty(); }));
  const auto body = foundation::parseJson(production.requestsTo("/api/v4/updateHostRanking")[0].body).value_or(Value());
  ASSERT_EQ(body["ranked_datacenter_test_hosts"].size(), 1u);
  EXPECT_EQ(body["ranked_datacenter_test_hosts"][0].value("host", ""), host);
}

}  // namespace kwltest
