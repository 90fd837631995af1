#include "tests/network/FeatureCallTestSupport.h"

#include <optional>

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/HttpSignal.h"

namespace kwltest {

namespace {

std::string pathOnly(const std::string& path) { return path.substr(0, path.find('?')); }

std::string receivedPath(const FakeRequest& request) {
  return request.query.empty() ? request.path : request.path + "?" + request.query;
}

}  // namespace

void FeatureCallTest::SetUp() {
  ApiTest::SetUp();
  writeFullConfiguration();
}

void FeatureCallTest::writeFullConfiguration(const std::string& extraSectionsJson) {
  const std::string path = root.path() + "/config.json";
  Value config = {
      {"variants", {{"com.qtx.qtx", {{"APISecretKey", kTestApiSecret}, {"WechatAppKey", "wx-test-app"}}}}},
      {"info_plist", {{"CFBundleName", "kwl"}, {"CFBundleShortVersionString", "2.3.4"}}},
      {"servers", {{"domestic", {{"production", production.origin()}, {"test", testing.origin()}}}}},
  };
  if (!extraSectionsJson.empty()) config.update(Value::parse(extraSectionsJson));
  ASSERT_TRUE(foundation::writeFileAtomically(path, config.dump()).ok());
  KWLConfigurationFile::shared().load(path);
  KWLInfoPlistManager::reloadForTesting();
}

void FeatureCallTest::runCases(const std::vector<CallCase>& cases) {
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    production.clearRequests();
    production.route(pathOnly(row.path), FakeReply::json(row.reply));
    std::vector<Value> values;
    std::optional<rx::Error> error;
    bool completed = false;
    auto subscription = row.call().subscribe([&values](const Value& v) { values.push_back(v); },
                                             [&error](const rx::Error& e) { error = e; },
                                             [&completed] { completed = true; });
    ASSERT_TRUE(pumpUntil([&] { return completed || error.has_value(); }));
    ASSERT_FALSE(error.has_value()) << error->describe();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front(), row.expected);
    const auto requests = production.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().method, "POST");
    EXPECT_EQ(receivedPath(requests.front()), row.path);
    EXPECT_EQ(Value::parse(requests.front().body), row.body);
  }
}

void FeatureCallTest::runBlockCases(const std::vector<BlockCase>& cases) {
  const std::string reply = R"({"meta":{"error_message":null},"data":{"charge":{"id":"ch_1"}}})";
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    production.clearRequests();
    production.route(row.path, FakeReply::json(reply));
    int successes = 0;
    int failures = 0;
    Value received;
    row.call([&](const Value& r) { ++successes, received = r; }, [&](const net::HttpError&) { ++failures; });
    ASSERT_TRUE(pumpUntil([&] { return successes + failures > 0; }));
    drainMainQueue();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(received, Value::parse(reply));
    const auto requests = production.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, row.path);
    EXPECT_EQ(Value::parse(requests.front().body), row.body);
  }
}

}  // namespace kwltest
