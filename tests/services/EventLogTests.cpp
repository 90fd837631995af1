#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "platform/foundation/FileSystem.h"
#include "platform/services/FakeAnalyticsClient.h"
#include "platform/services/LocalAdTrackingClient.h"
#include "platform/services/LocalAnalyticsClient.h"
#include "platform/services/LocalCrashReporter.h"
#include "tests/support/TestEnvironment.h"

using namespace services;
using foundation::Value;

namespace {
class EventLogTest : public kwltest::FoundationTest {
 protected:
  void TearDown() override { AnalyticsClient::resetShared(); }
  static std::vector<std::string> events(const ServiceLog& log) {
    std::vector<std::string> out;
    for (const auto& e : log.entries()) out.push_back(e.value("event", ""));
    return out;
  }
};
}  // namespace

TEST_F(EventLogTest, AnalyticsAndAdTrackingWriteTheirEventsWithoutTheKeys) {
  LocalAnalyticsClient analytics;
  analytics.start("analytics-key-1", "app store");
  analytics.beginLogPageView("LoginScreen");
  analytics.endLogPageView("LoginScreen");
  analytics.event("share", Value{{"site", "wechat"}});
  EXPECT_EQ(events(analytics.log()), (std::vector<std::string>{"start", "page_begin", "page_end", "event"}));
  auto entries = analytics.log().entries();
  EXPECT_EQ(entries[0]["channel"], "app store");
  EXPECT_EQ(entries[1]["page"], "LoginScreen");
  EXPECT_EQ(entries[3]["attributes"]["site"], "wechat");

  LocalAdTrackingClient ads;
  ads.start("ads-key-2", "AppStore");
  for (int n : {1, 2, 3, 4, 0, -1}) ads.customEvent(n);
  ads.signIn("12345");
  auto adEntries = ads.log().entries();
  ASSERT_EQ(adEntries.size(), 6u) << "events below 1 are refused";
  EXPECT_EQ(adEntries[4]["number"], 4);
  EXPECT_EQ(adEntries[5]["event"], "sign_in");
  EXPECT_EQ(adEntries[5]["user_id"], "12345");

  for (const char* name : {"analytics", "adtracking"}) {
    auto text = foundation::readFile(dataRoot().path() + "/Library/Logs/" + name + ".log");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->find("-key-"), std::string::npos) << name;
  }
}

TEST_F(EventLogTest, CrashReporterKeepsNothingBeforeStartAndStartsOnce) {
  LocalCrashReporter crashes;
  crashes.note("before start");
  crashes.start({"crashes", "twitter"});
  crashes.start({"crashes"});
  crashes.note("opened the player");
  crashes.recordError(foundation::Error{"net.http", 500, "server error"});
  EXPECT_EQ(events(crashes.log()), (std::vector<std::string>{"start", "note", "error"}));
  EXPECT_EQ(crashes.log().entries()[0]["kits"], Value::array({"crashes", "twitter"}));
}

TEST_F(EventLogTest, LogsFollowTheDataRootAndSurviveDamagedLines) {
  LocalAnalyticsClient analytics;
  analytics.beginLogPageView("A");
  std::string path = analytics.log().path();
  EXPECT_EQ(path, dataRoot().path() + "/Library/Logs/analytics.log");
  auto text = foundation::readFile(path);
  ASSERT_TRUE(text.ok());
  ASSERT_TRUE(foundation::writeFileAtomically(path, *text + "{broken\n"));
  analytics.endLogPageView("A");
  EXPECT_EQ(events(analytics.log()), (std::vector<std::string>{"page_begin", "page_end"}));
}

TEST_F(EventLogTest, TheSharedClientCanBeReplacedAndReset) {
  auto fake = std::make_shared<FakeAnalyticsClient>();
  AnalyticsClient::setShared(fake);
  AnalyticsClient::shared()->start("k", "app store");
  EXPECT_EQ(fake->calls.last("start"), (Value{{"app_key", "k"}, {"channel", "app store"}}));
  AnalyticsClient::resetShared();
  EXPECT_NE(AnalyticsClient::shared().get(), fake.get());
  EXPECT_NE(dynamic_cast<LocalAnalyticsClient*>(AnalyticsClient::shared().get()), nullptr);
}
