// The development OAuth peer that kwl-server serves under /dev/oauth for its configured test
// accounts: a WeChat code the stand-in app hands out is exchanged once, for the right app
// and secret only, into the token the server's sign-in accepts; Weibo renews the account's
// refresh token and takes a post with the renewed token; without development mode the
// endpoints are not there.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "server/development/DevelopmentOAuthPeer.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

// Acts as an OAuth client against the peer's HTTP endpoints and checks that what they hand out
// fits the server's own sign-in. configure() sets the test accounts, with or without the peer, and
// starts the server, so it comes first in each fixture test; wechat() and weibo() then send the
// requests. In the WeChat test the accepted exchange has to precede the refusals, as one of them
// depends on a spent code. The final two tests call the settings parser and the code matcher
// directly.
constexpr const char* kAppId = "wx0000000000000001";
// The app id and this value are repeated in the raw JSON text in configure(), which cannot refer
// to the constants; changing one side alone makes the good exchange fail.
constexpr const char* kSecret = "00000000000000000000000000000001";

class DevelopmentOAuthPeerTest : public ServerFixture {
 protected:
  void configure(bool development) {
    // The accounts are set in both modes, so the test without the peer differs in oauthPeer alone.
    // Uids and tokens match those in the JSON below, which is what lets a token from the peer pass
    // the login.
    config().socialAccounts["wechat"] = {"open-1", "wx-token-1", "Wei"};
    config().socialAccounts["weibo"] = {"wb-1", "wb-token-1", ""};
    if (development) {
      std::string error;
      options_.oauthPeer = kwlserver::DevelopmentOAuthSettings::fromJsonText(
          R"({"social": {"wechat": {"test_account": {"uid": "open-1", "access_token": "wx-token-1"},)"
          R"( "app_secrets": {"wx0000000000000001": "00000000000000000000000000000001"}},)"
          R"( "weibo": {"test_account": {"uid": "wb-1", "access_token": "wb-token-1", "refresh_token": "wb-refresh-1"}}}})",
          &error);
      ASSERT_TRUE(options_.oauthPeer) << error;
    }
    start();
  }
  // Gives a null json when no answer comes and a discarded one when the body is not JSON, as this
  // parse does not throw. WeChat refusals also arrive with status 200 and are told apart by
  // errcode in the body.
  json wechat(const std::string& path, const httplib::Params& query) {
    httplib::Client client(app().origin());
    allowSlowAnswers(client);
    auto res = client.Get("/dev/oauth/wechat" + path, query, httplib::Headers{});
    if (!res) return nullptr;
    EXPECT_EQ(res->status, 200);
    return json::parse(res->body, nullptr, false);
  }
  // Returns the whole result because Weibo refusals show in the HTTP status. The caller passes the
  // form already percent-encoded.
  httplib::Result weibo(const std::string& path, const std::string& form) {
    httplib::Client client(app().origin());
    allowSlowAnswers(client);
    return client.Post("/dev/oauth/weibo" + path, form, "application/x-www-form-urlencoded");
  }
};

TEST_F(DevelopmentOAuthPeerTest, AWeChatCodeBecomesTheTokenTheServerSignsInWith) {
  configure(true);
  const httplib::Params good = {
      {"appid", kAppId}, {"secret", kSecret}, {"code", "code-open-1-a1b2"}, {"grant_type", "authorization_code"}};
  const json token = wechat("/sns/oauth2/access_token", good);
  ASSERT_TRUE(token.is_object());
  ASSERT_EQ(token.value("access_token", ""), "wx-token-1") << token.dump();
  EXPECT_EQ(token.value("openid", ""), "open-1");
  const json user = wechat("/sns/userinfo", {{"access_token", "wx-token-1"}, {"openid", "open-1"}});
  EXPECT_EQ(user.value("nickname", ""), "Wei") << user.dump();

  // What the peer answered signs in on the server.
  const Reply login = api().post("login", {{"site", "wechat"}, {"site_user_uid", token["openid"]},
                                         {"access_token", token["access_token"]}});
  EXPECT_EQ(login.status, 200) << login.text;

  struct Row {
    const char* name;
    httplib::Params query;
    int errcode;
  };
  // Params is a multimap, so the old value has to be erased first; emplace alone would leave two
  // values under one key.
  auto with = [&](const char* key, const char* value) {
    httplib::Params q = good;
    q.erase(key);
    q.emplace(key, value);
    return q;
  };
  // The exchange above has spent the code. The rows for secret, app and grant type send that spent
  // code again yet expect their own errors, so those checks come before the one for reuse.
  // "code-open-1x" begins with the right uid but lacks a hyphen after it, so it does not count as
  // a code for open-1.
  const Row rows[] = {
      {"the same code again", good, 40163},
      {"a wrong secret", with("secret", "guess"), 40125},
      {"an unknown app", with("appid", "wx9"), 40125},
      {"another account's code", with("code", "code-open-2"), 40029},
      {"a code that only starts like one", with("code", "code-open-1x"), 40029},
      {"no grant type", with("grant_type", ""), 40002},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const json reply = wechat("/sns/oauth2/access_token", row.query);
    EXPECT_EQ(reply.value("errcode", 0), row.errcode) << reply.dump();
    EXPECT_FALSE(reply.contains("access_token"));
  }
  EXPECT_EQ(wechat("/sns/userinfo", {{"access_token", "guess"}, {"openid", "open-1"}}).value("errcode", 0), 40001);
}

TEST_F(DevelopmentOAuthPeerTest, WeiboRenewsTheAccountAndTakesItsPosts) {
  configure(true);
  auto renewed = weibo("/oauth2/access_token", "grant_type=refresh_token&refresh_token=wb-refresh-1");
  ASSERT_TRUE(renewed);
  ASSERT_EQ(renewed->status, 200) << renewed->body;
  EXPECT_EQ(json::parse(renewed->body).value("access_token", ""), "wb-token-1");
  // The status is percent-encoded UTF-8, nine bytes for three characters, which the peer has to
  // decode for the text to compare equal.
  auto posted = weibo("/2/statuses/share.json", "access_token=wb-token-1&status=%E7%9C%8B%E7%9B%B4%E6%92%AD");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200) << posted->body;
  EXPECT_EQ(json::parse(posted->body).value("text", ""), "看直播");

  auto expired = weibo("/oauth2/access_token", "grant_type=refresh_token&refresh_token=guess");
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 400);
  EXPECT_EQ(json::parse(expired->body).value("error_code", 0), 21327);
  auto forged = weibo("/2/statuses/share.json", "access_token=guess&status=x");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 400);
}

TEST_F(DevelopmentOAuthPeerTest, OutsideDevelopmentModeThereIsNoPeer) {
  configure(false);
  httplib::Client client(app().origin());
  allowSlowAnswers(client);
  // The peer answers even refused WeChat requests with 200, so a 404 shows that the route itself
  // is absent.
  auto res = client.Get("/dev/oauth/wechat/sns/oauth2/access_token?appid=wx0000000000000001");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

TEST(DevelopmentOAuthSettings, WrongFormsAreNamedWithoutTheirValues) {
  // In turn: a list at the root, a list in place of the secrets map, and numbers in place of
  // strings. The search for the value below bears on the second text, the only one that contains
  // it.
  const char* bad[] = {
      "[]",
      R"({"social": {"wechat": {"app_secrets": ["s3cret"]}}})",
      R"({"social": {"wechat": {"app_secrets": {"wx1": 7}}}})",
      R"({"social": {"weibo": {"test_account": {"refresh_token": 5}}}})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(kwlserver::DevelopmentOAuthSettings::fromJsonText(text, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("s3cret"), std::string::npos);
  }
  std::string error;
  EXPECT_TRUE(kwlserver::DevelopmentOAuthSettings::fromJsonText(R"({"sms_code": "1"})", &error)) << "no social: none";
}

TEST(DevelopmentOAuthCode, NamesOnlyItsOwnAccount) {
  // A code is "code-" and the uid, alone or followed by a hyphen and at least one more character:
  // "code-u1-" ends too early, and "code-u12" runs on without a hyphen.
  EXPECT_TRUE(kwlserver::developmentCodeNames("code-u1", "u1"));
  EXPECT_TRUE(kwlserver::developmentCodeNames("code-u1-0a9f", "u1"));
  EXPECT_FALSE(kwlserver::developmentCodeNames("code-u1-", "u1"));
  EXPECT_FALSE(kwlserver::developmentCodeNames("code-u12", "u1"));
  // With an empty uid the bare prefix would fit the pattern, so this pair has to be refused as a
  // case of its own.
  EXPECT_FALSE(kwlserver::developmentCodeNames("code-", ""));
  EXPECT_FALSE(kwlserver::developmentCodeNames("xcode-u1", "u1"));
}

}  // namespace
}  // namespace servertest
