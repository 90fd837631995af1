// Sessions and sign-in: HTTP 401 answers exactly a missing, unknown or ended session of an
// operation that needs one; phone sign-in takes the code written to the log; social
// sign-in takes only configured test accounts.
#include <gtest/gtest.h>

#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

// Each test starts a server through the inherited fixture, posts operations to it and checks the
// status, error code and data of the replies. Settings changed through config() are set before
// start(), and expiry is reached by moving the clock with advanceMs() instead of waiting. A phone
// sign-in takes two requests, one to send a code and one to log in with it, and yields the session
// key that later calls present.
class SessionTest : public ServerFixture {};

TEST_F(SessionTest, OnlyABadSessionGetsUnauthorised) {
  start();
  // Two users are needed: the second owns a broadcast that the first tries to stop, so that row
  // pairs a valid session with a real broadcast and is refused for another reason than its
  // session.
  const SignedInUser user = signInByPhone("13800000002");
  const SignedInUser other = signInByPhone("13800000003");
  const Reply created = call(other, "createBroadcast");
  ASSERT_EQ(created.status, 200);
  const auto otherBroadcast = created.data()["broadcast"]["id"];

  struct Row {
    const char* name;
    std::string operation;
    // The body is raw text, not a json value, so that a row can hold a cut-off document.
    std::string body;
    int status;
  };
  const std::string key = user.sessionKey;
  // The 400 rows with a valid key show that a refusal does not turn into 401. The 404 row carries
  // a bad key, so an unknown operation has to be reported ahead of the session. The wrong login
  // code has seven characters and can't equal a six-character one.
  const Row rows[] = {
      {"a valid session", "readMe", R"({"session_key":")" + key + R"("})", 200},
      {"no session key", "readMe", "{}", 401},
      {"an unknown session key", "readMe", R"({"session_key":"0123456789abcdef"})", 401},
      {"an empty session key", "readMe", R"({"session_key":""})", 401},
      {"a session key that is not a text", "readMe", R"({"session_key":12})", 401},
      {"an open operation ignores a bad key", "getLoginMethods", R"({"session_key":"nope"})", 200},
      {"an unknown operation", "noSuchThing", R"({"session_key":"nope"})", 404},
      {"malformed JSON", "readMe", R"({"session_key":)", 400},
      {"a refused operation", "stopBroadcast",
       R"({"session_key":")" + key + R"(","broadcast_id":)" + otherBroadcast.dump() + "}", 400},
      {"a missing broadcast", "readBroadcast", R"({"session_key":")" + key + R"(","broadcast_id":999999})", 400},
      {"a wrong code", "login", R"({"calling_code":"86","line_number":"13800000002","code":"000000x"})", 400},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Reply reply = api().postText(row.operation, row.body);
    EXPECT_EQ(reply.status, row.status) << reply.text;
    // Even the reply to malformed JSON has to be an object. The ASSERT ends the whole test, so
    // later rows are not tried after a failure here.
    ASSERT_TRUE(reply.body.is_object()) << reply.text;
    if (row.status != 200) {
      EXPECT_FALSE(reply.errorMessage().empty());
    }
  }
}

TEST_F(SessionTest, AnEndedSessionIsUnauthorised) {
  config().sessionLifetimeSeconds = 3600;
  start();
  const SignedInUser user = signInByPhone("13800000004");
  // 3599 s is one second inside the lifetime of 3600 s, and the next step brings the total to 3601
  // s. The successful call in between must not extend the session, or the last check would still
  // get 200.
  advanceMs(3599 * 1000);
  EXPECT_EQ(call(user, "readMe").status, 200);
  advanceMs(2 * 1000);
  EXPECT_EQ(call(user, "readMe").status, 401);
}

TEST_F(SessionTest, PhoneSignInTakesTheCodeFromTheOutboxOnce) {
  config().initialBars = 50;
  start();
  // The spaces are deliberate: the outbox lookup and the returned profile both use 13800000005, so
  // the server has to reduce the number to its digits.
  const json phone = {{"calling_code", "86"}, {"line_number", "138 0000 0005"}};
  ASSERT_EQ(api().post("sendVerificationCode", phone).status, 200);
  const auto code = codeFromOutbox("86", "13800000005");
  // This has to be an ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(code.has_value());
  ASSERT_EQ(code->size(), 6u);
  // The code reaches the outbox only, never the log.
  EXPECT_TRUE(logHas("verification code issued for +86 *******0005"));
  for (const auto& line : logLines()) EXPECT_EQ(line.find(*code), std::string::npos) << line;

  json login = phone;
  login["code"] = *code;
  const Reply first = api().post("login", login);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_TRUE(first.data()["is_new"].get<bool>());
  EXPECT_FALSE(first.data()["session_key"].get<std::string>().empty());
  const json& me = first.data()["me"];
  EXPECT_EQ(me["phonenumber"]["line_number"], "13800000005");
  EXPECT_EQ(me["n_bars"], 50);
  EXPECT_FALSE(me["username"].get<std::string>().empty());

  // The code is used up.
  const Reply again = api().post("login", login);
  // A used code is answered as if none existed, not as a wrong one, and with 400 because login
  // needs no session.
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.errorCode(), "no_code");

  // A returning user is not new and keeps its identifier; its first session still works.
  const SignedInUser returning = signInByPhone("13800000005");
  EXPECT_EQ(returning.id, me["id"].get<std::int64_t>());
  // Each sign-in opens a session of its own, so the two keys must differ while both belong to one
  // user.
  EXPECT_NE(returning.sessionKey, first.data()["session_key"].get<std::string>());
  EXPECT_EQ(call({returning.id, first.data()["session_key"].get<std::string>()}, "readMe").status, 200);
}

// A client's wrong codes use up its tries at the number: then not even the right code is
// compared for that client (other clients: AccountDoorTests).
TEST_F(SessionTest, WrongCodesUseUpTheClientsTries) {
  config().smsCodeAttempts = 2;
  start();
  const json phone = {{"calling_code", "86"}, {"line_number", "13800000006"}};
  ASSERT_EQ(api().post("sendVerificationCode", phone).status, 200);
  const std::string code = codeFromOutbox("86", "13800000006").value_or("");
  json wrong = phone, right = phone;
  // The wrong code must differ from the issued one: if that happens to be 999999, 999998 is sent
  // instead.
  wrong["code"] = code == "999999" ? "999998" : "999999";
  right["code"] = code;
  EXPECT_EQ(api().post("login", wrong).errorCode(), "wrong_code");
  EXPECT_EQ(api().post("login", wrong).errorCode(), "wrong_code");
  // With a limit of 2, both wrong codes are still compared and the third request is refused,
  // although its code is right.
  const Reply spent = api().post("login", right);
  EXPECT_EQ(spent.status, 429);
  EXPECT_EQ(spent.errorCode(), "too_many_attempts");
  advanceMs(3600 * 1000);
  ASSERT_EQ(api().post("sendVerificationCode", phone).status, 200);
  // The code sent after the hour replaces the earlier one in the request, so it must be read after
  // the second send.
  right["code"] = codeFromOutbox("86", "13800000006").value_or("");
  EXPECT_EQ(api().post("login", right).status, 200) << "an hour later";
}

TEST_F(SessionTest, AConfiguredCodeAndAnExpiredCode) {
  config().fixedSmsCode = "246810";
  config().smsCodeLifetimeSeconds = 60;
  start();
  const json phone = {{"calling_code", "852"}, {"line_number", "91234567"}};
  json login = phone;
  login["code"] = "246810";
  ASSERT_EQ(api().post("sendVerificationCode", phone).status, 200);
  EXPECT_EQ(api().post("login", login).status, 200);
  // The login above used up the first code. Without this second send, no_code would prove reuse
  // and not expiry, which comes at 61 s against a lifetime of 60 s.
  ASSERT_EQ(api().post("sendVerificationCode", phone).status, 200);
  advanceMs(61 * 1000);
  EXPECT_EQ(api().post("login", login).errorCode(), "no_code");
}

TEST_F(SessionTest, PhoneNumbersAreJudgedByTheChosenCallingCode) {
  start();
  struct Row {
    const char* callingCode;
    const char* lineNumber;
    const char* message;  // empty: accepted
  };
  // The same digits, 13800138000, pass under 86 and fail under 1, so the calling code decides. The
  // first two rows reduce to one number, so a second send straight after the first has to be
  // accepted as well.
  const Row rows[] = {
      {"86", "13800138000", ""},
      {"86", "138-0013-8000", ""},
      {"1", "2015550123", ""},
      {"44", "07400 123456", ""},  // the trunk 0 is dropped
      {"86", "", "请填写正确的手机号码"},
      {"86", "1380013800a", "请填写正确的手机号码"},
      {"86", "abc", "请填写正确的手机号码"},
      {"86", "138", "手机号码位数不对"},
      {"86", "1380013800012345678", "请填写正确的手机号码"},
      {"852", "1234", "手机号码位数不对"},
      {"1", "13800138000", "该号码不属于所选的国家或地区"},
      {"1", "1234567890", "该号码不属于所选的国家或地区"},
      {"999", "13800138000", "国际区号不正确"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.callingCode) + " " + row.lineNumber);
    const Reply reply = api().post("sendVerificationCode", {{"calling_code", row.callingCode}, {"line_number", row.lineNumber}});
    if (*row.message == 0) {
      EXPECT_EQ(reply.status, 200) << reply.text;
    } else {
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.errorMessage(), row.message);
    }
  }
  // The number was posted as 07400 123456, so finding its code under 7400123456 shows that the
  // stored form has lost both the 0 and the space.
  EXPECT_TRUE(codeFromOutbox("44", "7400123456").has_value());
}

TEST_F(SessionTest, WithoutAnOutboxNoCodeLeavesTheServer) {
  config().smsOutbox.reset();
  // A fixed code gives the log search below a known text to look for, as there is no outbox to
  // read it from.
  config().fixedSmsCode = "975312";
  start();
  ASSERT_EQ(api().post("sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13800000007"}}).status, 200);
  // This shows that issuing was logged, so the next check does not pass merely because the log is
  // empty.
  EXPECT_TRUE(logHas("verification code issued"));
  EXPECT_FALSE(logHas("975312"));
}

TEST_F(SessionTest, SocialSignInTakesOnlyConfiguredTestAccounts) {
  config().socialAccounts["wechat"] = {"wx-uid-1", "wx-token-1", "Wei"};
  start();
  const Reply methods = api().post("getLoginMethods");
  EXPECT_EQ(methods.data()["login_method"], json::array({"wechat"}));
  EXPECT_EQ(methods.data()["is_review"], false);

  json login = {{"site", "wechat"}, {"site_user_uid", "wx-uid-1"}, {"access_token", "wx-token-1"},
                {"site_user_name", "Wei Wei"}, {"preferred_language", "zh-Hant"}};
  const Reply first = api().post("login", login);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_TRUE(first.data()["is_new"].get<bool>());
  // The name comes from the request, Wei Wei, and not from the configured Wei.
  EXPECT_EQ(first.data()["me"]["username"], "Wei Wei");
  EXPECT_EQ(first.data()["me"]["settings_json"]["preferred_language"], "zh-Hant");
  // The same login again must find the account made by the first one.
  EXPECT_EQ(api().post("login", login).data()["is_new"], false);

  // Each row changes one part of the accepted login: the token, the user identifier or the site.
  // All three get the same error code, so the reply does not tell which part failed.
  const std::pair<const char*, json> refused[] = {
      {"a wrong token", {{"site", "wechat"}, {"site_user_uid", "wx-uid-1"}, {"access_token", "guess"}}},
      {"another account", {{"site", "wechat"}, {"site_user_uid", "wx-uid-2"}, {"access_token", "wx-token-1"}}},
      {"a site without a test account", {{"site", "weibo"}, {"site_user_uid", "wx-uid-1"}, {"access_token", "wx-token-1"}}},
  };
  for (const auto& [name, body] : refused) {
    SCOPED_TRACE(name);
    const Reply reply = api().post("login", body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.errorCode(), "unknown_account");
  }
}

}  // namespace
}  // namespace servertest
