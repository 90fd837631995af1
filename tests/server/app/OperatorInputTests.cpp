// Files and bodies from outside the API's own door, held to the same bounds as a request body:
// the operator's key-value settings file (read before the server starts, served by getKVs)
// and the store sandbox's bodies, each refusal naming the bound it broke.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/server/ServerTestSupport.h"
#include "tests/server/StoreRoad.h"

namespace servertest {
namespace {

// Feeds JSON that is too deep, too large or cut short to the settings file reader and to the
// sandbox's HTTP paths, and checks that each refusal names the bound that was broken. Depth comes
// from nested arrays, so nested(3) gives "[[[]]]"; the object around them adds one more level. The
// settings cases start a server of their own each, while the sandbox cases share one running
// server.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(OperatorInput, TheSettingsFileIsReadWithinTheBodyBoundsAndServed) {
  TempFolder folder;
  struct Case {
    std::string text;
    const char* refusal;  // in the start's error; none for a file the server serves
  };
  // 40 levels stay under the bound of 64 even with the object around them, and 70 go just past it.
  // 100000 levels could exhaust the stack of a parser that recursed without a bound.
  const Case cases[] = {
      {"{\"deep\": " + nested(100000) + "}", "nested deeper than 64 levels"},
      {"{\"deep\": " + nested(70) + "}", "nested deeper than 64 levels"},
      {"{\"x\": ", "not valid JSON"},
      {"[1, 2]", "not a JSON object"},
      {"{\"deep\": " + nested(40) + ", \"greeting\": \"hello-kvs\"}", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case has its own file and data folder, so nothing a refused start leaves behind can
    // reach the next one.
    const std::string path = folder.path() + "/kvs" + std::to_string(++n) + ".json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server reads it.
    std::ofstream(path, std::ios::binary) << c.text;
    auto options = inProcessOptions(folder.path() + "/data" + std::to_string(n), [] { return std::int64_t{1'800'000'000'000}; });
    options.config.kvsFile = path;
    kwlserver::ServerApp app(options);
    std::string error;
    const bool started = app.start(&error);
    if (c.refusal) {
      EXPECT_FALSE(started) << c.text.substr(0, 40);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_NE(error.find(path), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(started) << error;
    // The client uses the same fixed time as the server, so the two clocks agree.
    ApiClient api(app.origin(), [] { return std::int64_t{1'800'000'000'000}; });
    const Reply kvs = api.post("getKVs");
    ASSERT_EQ(kvs.status, 200) << kvs.text;
    EXPECT_EQ(kvs.text.find("hello-kvs") != std::string::npos, true) << kvs.text.substr(0, 200);
  }
}

class StoreSandboxBoundsTest : public ServerFixture {};

TEST_F(StoreSandboxBoundsTest, OversizedAndDeepBodiesAreRefusedNamingTheBound) {
  start();
  for (const char* path : {"/store/v1/products", "/store/v1/charge", "/pay/v1/sandbox/pay"}) {
    httplib::Client client(app().origin());
    allowSlowAnswers(client);
    client.set_read_timeout(30);
    // The body is 10007 bytes long, below the 16384 allowed, so the depth is the only bound it
    // breaks.
    const auto deep = client.Post(path, "{\"a\": " + nested(5000) + "}", "application/json");
    ASSERT_TRUE(deep) << path;
    EXPECT_EQ(deep->status, 400) << path;
    EXPECT_NE(deep->body.find("nested deeper than 64 levels"), std::string::npos) << path << ": " << deep->body;
    // One level deep but over 100000 bytes, so the size alone decides, with 413 instead of 400.
    const auto large = client.Post(path, "{\"a\": \"" + std::string(100000, 'x') + "\"}", "application/json");
    ASSERT_TRUE(large) << path;
    EXPECT_EQ(large->status, 413) << path;
    EXPECT_NE(large->body.find("larger than 16384 bytes"), std::string::npos) << path << ": " << large->body;
    const auto broken = client.Post(path, "{\"a\": ", "application/json");
    ASSERT_TRUE(broken) << path;
    EXPECT_EQ(broken->status, 400) << path;
    EXPECT_NE(broken->body.find("not valid JSON"), std::string::npos) << path << ": " << broken->body;
  }
}

}  // namespace
}  // namespace servertest
