// What a client can get wrong is answered with an error envelope and never stops the
// server: unknown operations (named in the log), malformed JSON, oversized bodies, and
// parameters of every wrong type on every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

// Sends a running server requests that it has to refuse or survive, and checks the replies and the
// log. Every RequestErrorTest case ends with expectStillAnswering(), so damage done by a bad
// request shows up in the test that sent it. Limits are written into config() before start(). The
// second fixture sets a small log limit instead, floods the server with refused requests and
// measures the log files left in the data folder.
class RequestErrorTest : public ServerFixture {
 protected:
  void SetUp() override {
    // 1 MiB: the bodies with huge bracket counts further down have at most 600,000 bytes and so
    // reach the nesting check, while the 2 MiB body of the size test goes over the limit.
    config().maxBodyBytes = 1 << 20;
    start();
  }
  void expectStillAnswering() { EXPECT_EQ(api().post("getLoginMethods").status, 200); }
};

TEST_F(RequestErrorTest, AnUnknownOperationIsNamedInTheReplyAndTheLog) {
  const Reply reply = api().post("makeCoffee");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.errorCode(), "unknown_operation");
  EXPECT_NE(reply.errorMessage().find("makeCoffee"), std::string::npos);
  EXPECT_TRUE(logHas("unknown operation \"makeCoffee\""));
  expectStillAnswering();
}

TEST_F(RequestErrorTest, ABodyThatIsNotAJsonObjectIsRefused) {
  // The list and the text are valid JSON but not objects, and get the same code as broken text.
  // The byte 0xFF never occurs in UTF-8, so the last body fails although its quotes and braces
  // match.
  const std::pair<const char*, std::string> bodies[] = {
      {"cut short", R"({"calling_code": "86", )"},
      {"not JSON", "calling_code=86"},
      {"a list", R"(["86"])"},
      {"a text", R"("86")"},
      {"invalid UTF-8", "{\"calling_code\": \"8\xff\"}"},
  };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    const Reply reply = api().postText("sendVerificationCode", body);
    EXPECT_EQ(reply.status, 400) << reply.text;
    EXPECT_EQ(reply.errorCode(), "malformed_json");
  }
  expectStillAnswering();
}

TEST_F(RequestErrorTest, ABodyNestedPastTheBoundIsRefusedBeforeAnythingReadsIt) {
  // The object itself counts as one level, so levels - 1 lists go inside it: nested(64) is one
  // brace plus 63 brackets and is accepted, nested(65) has 64 brackets and is refused.
  auto nested = [](int levels) { return R"({"a":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}"; };
  struct Row {
    const char* name;
    std::string body;
    int status;
  };
  // Depth counts, not the number of brackets: 100,000 brackets within a string add no level, and
  // 50,000 sibling lists reach only level 3. The unclosed row expects the nesting message too, so
  // the depth limit has to be hit before the missing ends are noticed.
  const Row rows[] = {
      {"64 levels", nested(64), 200},
      {"65 levels", nested(65), 400},
      {"half a million levels", std::string(500000, '['), 400},
      {"closed half a million levels", std::string(300000, '{') + std::string(300000, '}'), 400},
      {"brackets inside a text", R"({"a":")" + std::string(100000, '[') + R"("})", 200},
      {"a wide list", R"({"a":[)" + [] {
         std::string items;
         for (int i = 0; i < 50000; ++i) items += i ? ",[]" : "[]";
         return items;
       }() + "]}",
       200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Reply reply = api().postText("getLoginMethods", row.body);
    EXPECT_EQ(reply.status, row.status) << reply.text.substr(0, 200);
    if (row.status == 400) {
      EXPECT_EQ(reply.errorCode(), "malformed_json");
      EXPECT_NE(reply.errorMessage().find("nested deeper than 64"), std::string::npos) << reply.errorMessage();
    }
  }
  expectStillAnswering();
}

TEST_F(RequestErrorTest, AnOversizedBodyIsRefusedWithAnEnvelope) {
  const std::string big = R"({"q":")" + std::string(2 << 20, 'a') + R"("})";
  const Reply reply = api().postText("searchUsers", big);
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.errorCode(), "body_too_large");
  EXPECT_TRUE(logHas("refused a body over"));
  expectStillAnswering();
}

TEST_F(RequestErrorTest, ParametersOfWrongTypesNeverFailAnOperation) {
  const SignedInUser user = signInByPhone("13800000010");
  const SignedInUser other = signInByPhone("13800000011");
  const Reply created = call(other, "createBroadcast");
  ASSERT_EQ(created.status, 200);
  const json junk[] = {
      json::object(),
      {{"broadcast_id", json::array()}, {"user_id", "abc"}, {"body", 5}, {"sponsor_products", "many"},
       {"vote_option_names", {1, 2}}, {"duration", json::object()}, {"timestamp", "yesterday"}, {"q", 7},
       {"user_ids", {"x"}}, {"calling_code", true}, {"line_number", 12.5}, {"site", json::array()}},
      {{"broadcast_id", -1}, {"user_id", 1e300}, {"n_likes", -5}, {"color_no", "9"}, {"title", nullptr},
       {"sponsor_products", {{{"sponsor_product_id", "1"}, {"n_sponsor_products", 1e9}}}}, {"timestamp", -3},
       {"location_latitude", "north"}, {"has_location", "yes"}, {"duration", 1}, {"vote_option_names", {"", ""}}},
      {{"broadcast_id", created.data()["broadcast"]["id"]}, {"sponsor_products", json::array()}, {"body", ""},
       {"vote_option_id", 123456}, {"user_id", user.id}, {"username", std::string(300, 'x')}},
  };
  // The names come from the server itself, so an operation added to that list is covered here
  // without a change.
  for (const auto& operation : app().operations()) {
    for (const auto& body : junk) {
      SCOPED_TRACE(operation + " " + body.dump());
      const Reply reply = call(user, operation, body);
      // Status 0 means that nothing came back, so there is no reply to examine and the test stops.
      // Otherwise a refusal and a success both pass, as long as the envelope is there.
      ASSERT_NE(reply.status, 0) << "no reply";
      EXPECT_LT(reply.status, 500) << reply.text;
      EXPECT_TRUE(reply.body.is_object() && reply.body.contains("meta")) << reply.text;
    }
  }
  expectStillAnswering();
}


// Every request writes a line to server.log, so one client sending requests as fast as it can
// would fill the disk: the log is moved aside past its bound, and the data folder holds the
// current file and the previous one only.
class ServerLogBoundTest : public ServerFixture {
 protected:
  void SetUp() override {
    config().serverLogBytes = 64 << 10;
    start();
  }
};

TEST_F(ServerLogBoundTest, RequestsPastTheBoundTurnTheLogAndItTakesAtMostTwiceTheBound) {
  const std::string data = options_.dataDir;
  const std::string name = "x" + std::string(50, 'a');
  // About 300 bytes of log each (the refusal and the request's line): three times the bound.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(api().post(name + std::to_string(i)).status, 404) << i;
  // 600 requests at about 300 bytes make some 180,000 bytes, which fills 65,536 bytes twice and
  // leaves about 49,000. One full file plus that rest is about 114,000, between the bound and
  // twice the bound as checked below; the oldest lines are gone.
  const std::int64_t bound = 64 << 10;
  std::int64_t logBytes = 0;
  std::vector<std::string> logFiles;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("server.log", 0) != 0) continue;
    logFiles.push_back(file);
    EXPECT_LE(static_cast<std::int64_t>(entry.file_size()), bound) << file;
    logBytes += static_cast<std::int64_t>(entry.file_size());
  }
  // directory_iterator promises no order, so the names are sorted before the exact comparison,
  // which would also fail on a third log file.
  std::sort(logFiles.begin(), logFiles.end());
  EXPECT_EQ(logFiles, (std::vector<std::string>{"server.log", "server.log.1"}));
  EXPECT_LE(logBytes, 2 * bound);
  EXPECT_GE(logBytes, bound);  // the previous file was kept, not emptied
  // The newest lines are in the current file, with its mode.
  std::ifstream current(data + "/server.log");
  const std::string text((std::istreambuf_iterator<char>(current)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(name + "599"), std::string::npos);
  // The mask keeps the nine permission bits, which must equal 0600: a file created anew when the
  // log turns has to stay closed to group and others.
  EXPECT_EQ(std::filesystem::status(data + "/server.log").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace servertest
