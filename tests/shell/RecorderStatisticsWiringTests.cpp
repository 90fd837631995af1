// The publish statistics as the application runs them: the services the shell installs.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "network/KWLCDNManager.h"
#include "streaming/KWLRecorderStatistics.h"
#include "tests/shell/ShellTestSupport.h"

namespace kwltest {

// Launches the shell with a stored session against the fake server, then polls one
// KWLRecorderStatistics until its record is filled in. The session must be stored before launch,
// since its user, 42, is the id expected in the record. Dropped frames are reported on the
// statistics object but read back from the shared CDN manager.
TEST_F(ShellTest, PublishStatisticsCarryTheUserTheExternalAddressAndTheNetworkAndFeedTheCdnReport) {
  server.route("/api/v4/getUserIP", FakeReply::json(R"({"meta": {}, "data": {"ip": "203.0.113.7"}})"));
  storeSession();
  launch();
  ASSERT_TRUE(waitForRequests("/api/v4/readMe", 1));
  drainMainQueue();

  // A push host with no connection to it: nothing is pinged.
  auto stats = std::make_shared<KWLRecorderStatistics>("rtmp://push.invalid/live/k");
  stats->startCollectInfo();
  ASSERT_TRUE(waitForRequests("/api/v4/getUserIP", 1));
  ASSERT_TRUE(pumpUntil([&] {
    // A request reaching the server does not mean its reply is recorded yet, so both keys are
    // polled for before their values are compared.
    const auto r = stats->recorderKeyValues();
    return r.contains("extern_ip") && r.contains("network");
  }));
  for (int i = 0; i < 3; ++i) stats->increaseDropFrame();
  const auto record = stats->recorderKeyValues();
  EXPECT_EQ(record["user_id"], "42");
  EXPECT_EQ(record["extern_ip"], "203.0.113.7");
  EXPECT_TRUE(record["network"] == "wifi" || record["network"] == "unknow") << record["network"];
  EXPECT_EQ(KWLCDNManager::sharedInstance().totalDropFrameCount(), 3);
  EXPECT_EQ(dynamic_cast<KWLNoPinger*>(KWLRecorderStatisticsServices::shared().makePinger().get()), nullptr)
      << "the ICMP pinger is installed";
  stats->stop();
}

}  // namespace kwltest
