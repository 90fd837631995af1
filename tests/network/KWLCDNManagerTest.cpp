// The CDN report of the last broadcast, and the image service's blur URLs.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include <cctype>
#include <string>


#include "app/core/KWLConfigurationFile.h"
#include "network/KWLCDNManager.h"
#include "platform/foundation/FileSystem.h"
#include "network/KWLQiNiuUtil.h"
#include "tests/support/TestEnvironment.h"

namespace {

// "yyyy-MM-ddTHH:mm:ss" followed by "Z" or an offset "+hh:mm".
bool looksLikeReportTime(const std::string& t) {
  const std::string shape = "dddd-dd-ddTdd:dd:dd";
  if (t.size() != shape.size() + 1 && t.size() != shape.size() + 6) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i]) return false;
  }
  const std::string zone = t.substr(shape.size());
  return zone == "Z" || ((zone[0] == '+' || zone[0] == '-') && std::isdigit(static_cast<unsigned char>(zone[1])) &&
                         zone[3] == ':');
}

}  // namespace

class KWLCDNManagerTest : public kwltest::FoundationTest {
 protected:
  KWLCDNManagerTest() {
    manager.setPushHostNames({"push.wscdn.example", "push.cache.example", "push.ucloud.example",
                              "push.ksyun.example", "push.dnion.example"});
  }
  KWLCDNManager manager;
};

TEST_F(KWLCDNManagerTest, NamesTheCdnByTheFirstMatchingPushHost) {
  struct Row {
    const char* url;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"rtmp://push.ucloud.example/live/abc", "push.ucloud.example"},
      {"rtmp://PUSH.KSYUN.EXAMPLE/live/abc", "push.ksyun.example"},
      // Two names in one URL: the earlier in table order wins.
      {"rtmp://push.dnion.example/live?relay=push.wscdn.example", "push.wscdn.example"},
      // No match keeps the previous name.
      {"rtmp://elsewhere.example/live/abc", "push.wscdn.example"},
  };
  for (const auto& row : rows) {
    manager.updatePushURLString(row.url);
    EXPECT_EQ(manager.pushURLString(), row.url);
    EXPECT_EQ(manager.cdnName(), row.expected) << row.url;
  }
}

TEST_F(KWLCDNManagerTest, ReportCarriesNameTimeAndDroppedFramesUntilReset) {
  EXPECT_EQ(manager.cdnKeyValues(), nlohmann::json::object()) << "no CDN known yet";
  manager.updatePushURLString("rtmp://push.cache.example/live/x");
  manager.setTotalDropFrameCount(1234567890123);
  const auto report = manager.cdnKeyValues();
  EXPECT_EQ(report.size(), 3u);
  EXPECT_EQ(report.at("last_broadcast_cdn_name"), "push.cache.example");
  EXPECT_EQ(report.at("last_broadcast_dropped_frame"), 1234567890123);
  const std::string time = report.at("last_broadcast_created_on");
  EXPECT_TRUE(looksLikeReportTime(time)) << time;

  manager.reset();
  EXPECT_EQ(manager.totalDropFrameCount(), 0);
  EXPECT_EQ(manager.pushURLString(), "");
  EXPECT_EQ(manager.cdnKeyValues(), nlohmann::json::object());
  manager.updatePushURLString("rtmp://elsewhere.example/live/abc");
  EXPECT_EQ(manager.cdnKeyValues(), nlohmann::json::object()) << "after reset an unknown host reports nothing";
}

// The shared manager reads the push hosts from the program's configuration, so a broadcast
// pushed through a configured CDN is reported with the next one.
TEST_F(KWLCDNManagerTest, SharedManagerReportsACdnNamedByTheConfiguration) {
  auto& configuration = KWLConfigurationFile::shared();
  configuration.load(kwltest::sourceDir() + "/resources/config/example.json");
  EXPECT_EQ(KWLCDNManager::pushHostNamesFromConfiguration(configuration),
            (std::vector<std::string>{"push.chinanetcenter.example", "push.chinacache.example", "push.ucloud.example",
                                      "push.ksyun.example", "push.dnion.example"}));
  auto& shared = KWLCDNManager::sharedInstance();
  shared.reset();
  shared.updatePushURLString("rtmp://push.chinanetcenter.example/live/abc");
  shared.setTotalDropFrameCount(7);
  const auto report = shared.cdnKeyValues();
  EXPECT_EQ(report.value("last_broadcast_cdn_name", ""), "push.chinanetcenter.example");
  EXPECT_EQ(report.value("last_broadcast_dropped_frame", -1), 7);
  shared.reset();

  // Missing or empty names match nothing (an empty name is in every URL).
  const std::string path = dataRoot().path() + "/config.json";
  ASSERT_TRUE(foundation::writeFileAtomically(
                  path, R"({"chinanetcenter": {"push_host": ""}, "cdn_push_hosts": {"ucloud": "push.ucloud.example"}})")
                  .ok());
  configuration.load(path);
  EXPECT_EQ(shared.pushHostNames(), std::vector<std::string>{"push.ucloud.example"});
  shared.updatePushURLString("rtmp://elsewhere.example/live/abc");
  EXPECT_EQ(shared.cdnKeyValues(), nlohmann::json::object());
  configuration.reset();
}

TEST(KWLQiNiuUtilTest, BlurUrls) {
  EXPECT_EQ(KWLQiNiuUtil::blurImageURLString(std::nullopt, 5, 3), "?imageMogr2/blur/5x3");
  EXPECT_EQ(KWLQiNiuUtil::blurImageURLString("http://img.example/a.jpg", 5, 3),
            "http://img.example/a.jpg?imageMogr2/blur/5x3");
  EXPECT_EQ(KWLQiNiuUtil::blurImageURLString("http://img.example/a.jpg?v=2", -1, 30),
            "http://img.example/a.jpg?v=2?imageMogr2/blur/-1x30");
}
