// The server's settings and command line: the built-in defaults carry the client's
// development keys, and a wrong setting or option stops the start with a message naming it.
#include <gtest/gtest.h>

#include "server/app/CommandLine.h"
#include "server/core/ServerConfig.h"

namespace {

using kwlserver::CommandLine;
using kwlserver::ServerConfig;

TEST(ServerConfig, DefaultsSignWithTheDevelopmentKeyOfEachVariant) {
  const ServerConfig config = ServerConfig::defaults();
  EXPECT_EQ(config.signingKeyFor("ios:com.qtx.qtx"), "ios:00000000000000000000000000000001");
  EXPECT_EQ(config.signingKeyFor("ios:tv.zaruderadav"), "ios:00000000000000000000000000000004");
  EXPECT_EQ(config.signingKeyFor("ios:an.unknown.variant"), config.signingKey);
  EXPECT_EQ(config.bindHost, "127.0.0.1");
  EXPECT_EQ(config.maxBodyBytes, 1u << 20);
  EXPECT_FALSE(config.fixedSmsCode.has_value());
}

TEST(ServerConfig, AFileReplacesKeysAndAWrongValueIsNamed) {
  std::string error;
  auto config = ServerConfig::fromJsonText(
      R"({"sms_code": "1234", "signing_key": "k", "social": {"wechat": {"test_account": {"uid": "u", "access_token": "t"}}},
          "http_threads": 4, "http_queue": 0})",
      &error);
  ASSERT_TRUE(config.has_value()) << error;
  EXPECT_EQ(config->fixedSmsCode, "1234");
  EXPECT_EQ(config->httpThreads, 4);
  EXPECT_EQ(config->httpQueue, 0);
  EXPECT_EQ(config->signingKeyFor("ios:an.unknown.variant"), "k");
  EXPECT_EQ(config->signingKeyFor("ios:com.qtx.qtx"), "ios:00000000000000000000000000000001");
  EXPECT_EQ(config->socialAccounts.at("wechat").accessToken, "t");

  const std::pair<const char*, const char*> wrong[] = {
      {R"({"clock_skew_seconds": "300"})", "clock_skew_seconds"},
      {R"({"max_body_bytes": 10})", "max_body_bytes"},
      {R"({"http_threads": 1})", "http_threads"},
      {R"({"http_queue": -1})", "http_queue"},
      {R"({"http_connections_per_address": 0})", "http_connections_per_address"},
      {R"({"rtmp_connections_per_address": 0})", "rtmp_connections_per_address"},
      {R"({"rtmp_connections": 100001})", "rtmp_connections"},
      {R"({"sms_code": )", "not valid JSON"},
      {R"({"social": {"weibo": {"uid": "u"}}})", "social.weibo"},
      {R"({"sms_code": ""})", "sms_code"},
      {R"({"signing_keys": {"ios:x": 1}})", "signing_keys.ios:x"},
      {R"({"no_such_setting": 1})", "no_such_setting"},
      {R"([1, 2])", "JSON object"},
  };
  for (const auto& [text, named] : wrong) {
    SCOPED_TRACE(text);
    error.clear();
    EXPECT_FALSE(ServerConfig::fromJsonText(text, &error).has_value());
    EXPECT_NE(error.find(named), std::string::npos) << error;
    EXPECT_EQ(error.find("ios:0000"), std::string::npos) << "a key's value reached the message";
  }
}

TEST(CommandLine, OptionsAndTheirMistakes) {
  std::string error;
  auto line = CommandLine::parse({"--port", "0", "--test-port", "9001", "--data", "/tmp/d", "--config", "c.json"}, &error);
  ASSERT_TRUE(line.has_value()) << error;
  EXPECT_EQ(line->port, 0);
  EXPECT_EQ(line->testPort, 9001);
  EXPECT_EQ(line->dataDir, "/tmp/d");
  EXPECT_EQ(line->configPath, "c.json");
  EXPECT_EQ(CommandLine::parse({}, &error)->port, 8480);

  const std::vector<std::string> wrong[] = {
      {"--port", "70000"}, {"--port", "80a"}, {"--data"}, {"--verbose"}, {"--port", "9000", "--test-port", "9000"},
  };
  for (const auto& arguments : wrong) {
    error.clear();
    EXPECT_FALSE(CommandLine::parse(arguments, &error).has_value()) << arguments[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
