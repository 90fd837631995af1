// CDN address rewriting against a fake HTTP-DNS service on 127.0.0.1. The IPv6 test reads
// the machine's real interface addresses: naming "lo" (which holds ::1) makes the device
// count as an IPv6 network, naming an interface that does not exist makes it count as none.
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include <algorithm>
#include <chrono>

#include "app/core/KWLConfigurationFile.h"
#include "network/KWLChinaNetCenterManager.h"
#include "network/KWLNetworkUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using foundation::Value;
using kwltest::FakeReply;

constexpr const char* kPush = "rtmp://push.chinanetcenter.test:1935/broadcast/abc?key=secret";
constexpr const char* kPlay = "http://pull.chinanetcenter.test/broadcast/abc.flv?token=t";

class ChinaNetCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    noIPv6();
    manager = std::make_unique<KWLChinaNetCenterManager>(
        KWLChinaNetCenterConfiguration{service.url("/dns"), "ingest.cdn.test", "play.cdn.test"});
  }
  void TearDown() override { KWLNetworkUtil::setIPv6InterfaceNames({}); }
  static void noIPv6() { KWLNetworkUtil::setIPv6InterfaceNames({"kwl-absent0"}); }
  static void withIPv6() { KWLNetworkUtil::setIPv6InterfaceNames({"lo"}); }

  std::string push(const std::string& url) {
    std::optional<std::string> result;
    manager->selectBestPushURL(url, [&](const std::string& u) { result = u; });
    EXPECT_TRUE(kwltest::pumpUntil([&] { return result.has_value(); }));
    return result.value_or("<none>");
  }

  kwltest::TempDataRoot root;
  kwltest::FakeApiServer service;
  std::unique_ptr<KWLChinaNetCenterManager> manager;
};

TEST_F(ChinaNetCenterTest, PushURLsAreRewrittenOnlyToAnIPv4AddressOnTheFirstLine) {
  struct Row {
    const char* name;
    FakeReply reply;
    const char* expected;  // nullptr: the URL unchanged
  };
  const std::vector<Row> rows = {
      {"address", FakeReply::text("1.2.3.4\n5.6.7.8\n"),
       "rtmp://1.2.3.4/broadcast/abc?wsiphost=ipdbm&wsHost=ingest.cdn.test"},
      {"address with CRLF", FakeReply::text("10.0.0.1\r\n"),
       "rtmp://10.0.0.1/broadcast/abc?wsiphost=ipdbm&wsHost=ingest.cdn.test"},
      {"junk line", FakeReply::text("error: no such domain\n1.2.3.4"), nullptr},
      {"IPv6 address", FakeReply::text("2001:db8::1\n"), nullptr},
      {"address with its port", FakeReply::text("10.0.0.1:1936\n"),
       "rtmp://10.0.0.1:1936/broadcast/abc?wsiphost=ipdbm&wsHost=ingest.cdn.test"},
      {"address with a port out of range", FakeReply::text("10.0.0.1:65536"), nullptr},
      {"address with an empty port", FakeReply::text("10.0.0.1:"), nullptr},
      {"empty body", FakeReply::text(""), nullptr},
      {"not quite an address", FakeReply::text("1.2.3.400"), nullptr},
      {"server error", FakeReply::text("1.2.3.4", 500), nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    service.clearRequests();
    service.route("/dns", row.reply);
    EXPECT_EQ(push(kPush), row.expected ? std::string(row.expected) : std::string(kPush));
    ASSERT_EQ(service.requestCount(), 1u);
    const auto request = *service.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("WS_URL").value_or(""), kPush);
    EXPECT_EQ(request.header("WS_URL_TYPE").value_or(""), "1");
    EXPECT_EQ(request.header("WS_RETIP_NUM").value_or(""), "1");
  }
}

TEST_F(ChinaNetCenterTest, OtherCDNsAndIPv6NetworksPassThroughAtOnceWithoutALookup) {
  service.route("/dns", FakeReply::text("1.2.3.4"));
  struct Row {
    const char* name;
    const char* url;
    bool ipv6;
  };
  const std::vector<Row> rows = {
      {"another CDN", "rtmp://push.othercdn.test/broadcast/abc", false},
      {"the word only in the path", "rtmp://push.othercdn.test/chinanetcenter/abc", false},
      {"IPv6 network", kPush, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.ipv6 ? withIPv6() : noIPv6();
    std::optional<std::string> pushed;
    std::optional<std::pair<Value, std::string>> played;
    manager->selectBestPushURL(row.url, [&](const std::string& u) { pushed = u; });
    manager->selectBestPlayURL(row.url, 77, [&](const Value& token, const std::string& u) { played.emplace(token, u); });
    ASSERT_TRUE(pushed && played) << "completed before returning";
    EXPECT_EQ(*pushed, row.url);
    EXPECT_EQ(played->first, 77);
    EXPECT_EQ(played->second, row.url);
  }
  kwltest::drainMainQueue();
  EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(ChinaNetCenterTest, PlayURLsKeepThePathDropTheQueryAndReturnTheToken) {
  service.route("/dns", FakeReply::text("1.2.3.4\n9.9.9.9"));
  std::optional<std::pair<Value, std::string>> played;
  manager->selectBestPlayURL(kPlay, "broadcast-5", [&](const Value& token, const std::string& u) {
    played.emplace(token, u);
  });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return played.has_value(); }));
  EXPECT_EQ(played->first, "broadcast-5");
  EXPECT_EQ(played->second, "http://1.2.3.4/broadcast/abc.flv?wsiphost=ipdbm&wsHost=play.cdn.test");
  EXPECT_EQ(service.lastRequest()->header("WS_URL").value_or(""), kPlay);
}

// The service would answer with an address after 2.5 s; the look-up gives up after 1.0 s,
// so the URL stays as it was (had it waited, the URL would be rewritten).
TEST_F(ChinaNetCenterTest, ASlowServiceLeavesTheURLAsItWas) {
  FakeReply slow = FakeReply::text("1.2.3.4");
  slow.delay = std::chrono::milliseconds(2500);
  service.route("/dns", slow);
  std::optional<std::string> result;
  manager->selectBestPushURL(kPush, [&](const std::string& u) { result = u; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(5)));
  EXPECT_EQ(*result, kPush);
}

TEST_F(ChinaNetCenterTest, WithoutAConfiguredServiceNothingIsRewritten) {
  KWLChinaNetCenterManager unconfigured(KWLChinaNetCenterConfiguration{});
  std::optional<std::string> result;
  unconfigured.selectBestPushURL(kPush, [&](const std::string& u) { result = u; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, kPush);
}

TEST_F(ChinaNetCenterTest, TheStallSwitchCyclesThroughTheRefreshedPullAddresses) {
  service.route("/dns", FakeReply::text("1.1.1.1\n\n2.2.2.2\nnot-an-address\n"));
  EXPECT_EQ(manager->generateBestPlayURLWithOriginPlayURL(kPlay, 1), kPlay) << "no addresses before a refresh";
  manager->fetchURLs();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return manager->pullIPs().size() == 3 && manager->pushIPs().size() == 3; }));
  manager->stopFetchURLs();
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  std::vector<std::string> asked = {requests[0].header("WS_URL").value_or(""), requests[1].header("WS_URL").value_or("")};
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"http://play.cdn.test/broadcast/hdl-test.flv",
                                             "rtmp://ingest.cdn.test/broadcast/push-test"}));
  EXPECT_EQ(requests[0].header("WS_RETIP_NUM").value_or(""), "3");

  struct Row {
    std::int64_t changeNO;
    std::string expected;
  };
  const std::string first = "http://1.1.1.1/broadcast/abc.flv?wsiphost=ipdbm&wsHost=play.cdn.test";
  const std::vector<Row> rows = {
      {0, kPlay}, {-1, kPlay}, {1, first},
      {2, "http://2.2.2.2/broadcast/abc.flv?wsiphost=ipdbm&wsHost=play.cdn.test"},
      {3, kPlay},  // not an address
      {4, first},
  };
  withIPv6();  // the switch does not ask
  for (const auto& row : rows) {
    SCOPED_TRACE(row.changeNO);
    EXPECT_EQ(manager->generateBestPlayURLWithOriginPlayURL(kPlay, row.changeNO), row.expected);
  }
  EXPECT_EQ(manager->generateBestPlayURLWithOriginPlayURL("http://other.test/a.flv", 1), "http://other.test/a.flv");
}

TEST_F(ChinaNetCenterTest, AManagerConfiguredToRefreshKnowsTheEdgesBeforeTheFirstStall) {
  service.route("/dns", FakeReply::text("127.0.0.1:8490\n127.0.0.1:8491\n"));
  KWLChinaNetCenterManager refreshing({service.url("/dns"), "ingest.cdn.test", "play.cdn.test", true});
  ASSERT_TRUE(kwltest::pumpUntil([&] { return refreshing.pullIPs().size() == 2; }));
  refreshing.stopFetchURLs();
  withIPv6();
  EXPECT_EQ(refreshing.generateBestPlayURLWithOriginPlayURL(kPlay, 2),
            "http://127.0.0.1:8491/broadcast/abc.flv?wsiphost=ipdbm&wsHost=play.cdn.test");
}

TEST_F(ChinaNetCenterTest, TheConfigurationFileNamesTheServiceAndTheHosts) {
  const std::string path = root.path() + "/config.json";
  ASSERT_TRUE(foundation::writeFileAtomically(
                  path, R"({"chinanetcenter": {"http_dns_url": "http://127.0.0.1:9/d", "push_host": "in.test",
                           "pull_host": "out.test", "refresh_addresses": true}})")
                  .ok());
  KWLConfigurationFile::shared().load(path);
  const auto configuration = KWLChinaNetCenterConfiguration::fromConfigurationFile();
  KWLConfigurationFile::shared().reset();
  EXPECT_TRUE(configuration.refreshAddresses);
  EXPECT_FALSE(KWLChinaNetCenterConfiguration{}.refreshAddresses) << "nothing starts the refresh by default";
  EXPECT_EQ(configuration.httpDNSBaseURL, "http://127.0.0.1:9/d");
  EXPECT_EQ(configuration.pushHost, "in.test");
  EXPECT_EQ(configuration.pullHost, "out.test");
  EXPECT_TRUE(KWLChinaNetCenterManager::urlStringIsChinaNetCDN("rtmp://x.test/chinanetcenter"));
  EXPECT_FALSE(KWLChinaNetCenterManager::urlStringIsChinaNetCDN("rtmp://x.test/"));
}

}  // namespace
