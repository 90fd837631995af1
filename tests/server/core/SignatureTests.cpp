// The server checks every request's signature itself: the client's signature passes, a
// changed body, an old timestamp, another key or no signature get a 403 envelope (never 401).
#include <gtest/gtest.h>

#include <functional>

#include "server/core/RequestSignature.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

// Sends one valid body to the server again and again, with at most one aspect of the request or
// its signing changed each time, and checks which changes still pass. A case's change function
// edits the body and the options before postText() sends them; signedBody lets the signed text
// differ from the sent one. The last test calls the trimming rule for the signed text directly,
// without a server.
class SignatureTest : public ServerFixture {
 protected:
  void SetUp() override {
    // The time cases lie on both sides of 300 seconds: 240 behind passes, while 600 ahead and
    // 3,600 behind are refused as stale.
    config().clockSkewSeconds = 300;
    start();
  }
};

struct SignatureCase {
  const char* name;
  std::function<void(std::string& body, RequestOptions& options, std::int64_t nowSeconds)> change;
  int status;
  const char* errorCode;
};

TEST_F(SignatureTest, AcceptsTheClientsSignatureAndRefusesAnyChange) {
  const std::string body = R"({"preferred_language":"en"})";
  // In the ideographic-space case a 400 instead of a 403 is what matters: the signature was
  // accepted, and only the JSON parsing objected.
  const SignatureCase cases[] = {
      {"the client's signature", [](std::string&, RequestOptions&, std::int64_t) {}, 200, ""},
      {"spaces and tabs around the body are not signed",
       [](std::string& b, RequestOptions&, std::int64_t) { b = " \t" + b + "\t  "; }, 200, ""},
      {"an ideographic space around the body is not signed (JSON itself does not allow it)",
       [](std::string& b, RequestOptions&, std::int64_t) { b = "\xE3\x80\x80" + b + "\xC2\xA0"; }, 400,
       "malformed_json"},
      {"a query is not signed", [](std::string&, RequestOptions& o, std::int64_t) { o.query = "page=2"; }, 200, ""},
      {"a timestamp within the skew", [](std::string&, RequestOptions& o, std::int64_t now) { o.timestamp = now - 240; },
       200, ""},
      {"an altered body",
       [](std::string& b, RequestOptions& o, std::int64_t) {
         o.signedBody = b;
         b = R"({"preferred_language":"zh-Hans"})";
       },
       403, "bad_signature"},
      {"a trailing line break is part of the signed text",
       [](std::string& b, RequestOptions& o, std::int64_t) {
         o.signedBody = b;
         b += "\n";
       },
       403, "bad_signature"},
      {"an hour-old timestamp", [](std::string&, RequestOptions& o, std::int64_t now) { o.timestamp = now - 3600; }, 403,
       "stale_timestamp"},
      {"a timestamp from the future", [](std::string&, RequestOptions& o, std::int64_t now) { o.timestamp = now + 600; },
       403, "stale_timestamp"},
      {"another key", [](std::string&, RequestOptions& o, std::int64_t) { o.key = "ios:00000000000000000000000000000002"; },
       403, "bad_signature"},
      {"no signature", [](std::string&, RequestOptions& o, std::int64_t) { o.sign = false; }, 403, "bad_signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits a fresh copy, so no change carries over into the next one.
    std::string sent = body;
    RequestOptions options;
    c.change(sent, options, nowMs() / 1000);
    const Reply reply = api().postText("getLoginMethods", sent, options);
    EXPECT_EQ(reply.status, c.status) << reply.text;
    EXPECT_EQ(reply.errorCode(), c.errorCode);
    if (c.status != 200) {
      EXPECT_FALSE(reply.errorMessage().empty());
      EXPECT_TRUE(reply.data().is_null());
    }
  }
}

TEST_F(SignatureTest, ABadSignatureWithAValidSessionIsNotAnUnauthorisedSession) {
  const SignedInUser user = signInByPhone("13800000001");
  RequestOptions options;
  // The session is genuine and only the signing key is wrong. A 401 would point the client to its
  // session, so the answer has to be 403.
  options.sessionKey = user.sessionKey;
  options.key = "wrong";
  EXPECT_EQ(api().post("readMe", json::object(), options).status, 403);
}

TEST(SignedBodyText, TrimsSpaceSeparatorsAndTabsButKeepsLineBreaksAndInnerText) {
  // Trimming stops at the first character that is neither a space separator nor a tab. In "\n {} "
  // the line break shields the space behind it, while the last space goes; in "{} \xE3" the stray
  // byte shields the space before it. Unicode spaces take two or three bytes (C2 A0, E3 80 80), so
  // they have to be matched as whole sequences.
  const std::pair<std::string, std::string> rows[] = {
      {"{}", "{}"},
      {" \t{} \t", "{}"},
      {"\xE3\x80\x80{}\xE2\x80\x83", "{}"},        // U+3000, U+2003
      {"\xC2\xA0{\"a\": 1}\xE2\x80\xAF", "{\"a\": 1}"},  // U+00A0, U+202F
      {"{}\n", "{}\n"},
      {"\n {} ", "\n {}"},
      {"{} \xE3", "{} \xE3"},  // a broken sequence at the end is not a space
      {" \t ", ""},
  };
  for (const auto& [body, expected] : rows) {
    EXPECT_EQ(kwlserver::RequestSignature::signedBodyText(body), expected) << body;
  }
}

}  // namespace
}  // namespace servertest
