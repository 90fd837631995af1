// The networks' sign-in, binding and share flows over the OAuth peer (real HTTP on
// 127.0.0.1) down to kwl-server: WeChat's code exchange with its state check, Weibo's
// renewal before a post and its tokens gone after sign-out, and the hub's dispatch.
#include <gtest/gtest.h>

#include "app/core/KWLUtility.h"
#include "models/base/KWLServerDateFormatter.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Keychain.h"
#include "sharing/KWLShareHelper.h"
#include "sharing/KWLShareTwitterManager.h"
#include "sharing/KWLShareWebAPI.h"
#include "sharing/KWLShareWechatManager.h"
#include "sharing/KWLShareWeiboManager.h"
#include "tests/sharing/SharingTestSupport.h"

namespace kwltest {
namespace {

using foundation::Value;

// Runs the sign-in, binding and share calls to their end and checks both sides of each: what the
// caller's blocks were told, and what reached the peer, the fake server, kwl-server's database or
// a local SDK. A test binds succeed and fail to one Answer, starts a flow, pumps the main queue
// until done turns true and then reads the value, the error and the count. Both blocks add to the
// same count, so a flow that answers twice shows as 2. The hub and the managers are shared
// instances, so the configuration and the stored tokens have to be set before the flow that
// depends on them.
struct Answer {
  bool done = false;
  std::optional<Value> value;
  std::optional<foundation::Error> error;
  int calls = 0;
};

// The block keeps a reference to the Answer, so the Answer has to outlive the flow. A test that
// expects no further answer drains the main queue while the Answer is still in scope. The hub and
// the Twitter and Weibo managers are given this same block type.
KWLShareWechatManager::Success succeed(Answer& a) {
  return [&a](const Value& v) {
    ++a.calls;
    a.done = true;
    a.value = v;
  };
}
// The error is optional: a failure reported without one still sets done and leaves both value and
// error empty. Where success matters, a test therefore looks at the value or at what the server
// received as well as at the error.
KWLShareWechatManager::Failure fail(Answer& a) {
  return [&a](const std::optional<foundation::Error>& e) {
    ++a.calls;
    a.done = true;
    a.error = e;
  };
}

// The fields come back under other names in the sign-in parameters: open-1 as site_user_uid,
// wx-token-1 as access_token, union-1 as wechat_union_id and the display name as site_user_name.
// Each value is distinct, so a mix-up of two fields fails a check.
OAuthPeerAccount wechatAccount() { return {"open-1", "wx-token-1", "wx-refresh-1", "union-1", "微信用户", "https://img/1.png"}; }

TEST_F(SharingTest, WeChatBindingRunsTheOAuthFlowDownToTheServer) {
  // Binding attaches the WeChat account to the user signed in on kwl-server, so the session comes
  // first; the id is compared with the stored row at the end.
  const auto userId = signIn();
  peer->addWechatCode("code-1", wechatAccount());
  auto& wechat = KWLShareWechatManager::shareInstance();
  Answer bind;
  wechat.bindSuccess(succeed(bind), fail(bind));
  ASSERT_TRUE(wechat.hasPendingAuthorization());
  // Read before the queue is pumped, while the authorization is still pending. The replay at the
  // end needs this same state, so that a wrong state cannot be the reason it is refused.
  const std::string state = wechat.pendingState();
  EXPECT_EQ(state.size(), 32u);
  // A forged answer (right code, wrong state) arrives first and is dropped.
  wechat.onWechatResp(Value{{"type", "auth"}, {"errCode", 0}, {"code", "code-1"}, {"state", "forged"}});
  // Nothing has been pumped since the request, so an exchange seen here could come from the forged
  // answer alone. Dropping that answer must also leave the authorization pending, or the real
  // answer awaited next would find nothing to complete.
  EXPECT_TRUE(peer->server.requestsTo("/sns/oauth2/access_token").empty());

  // The last step of the flow runs in kwl-server, so its error output is printed when the wait
  // times out.
  ASSERT_TRUE(pumpUntil([&] { return bind.done; })) << backEnd->stderrText();
  ASSERT_FALSE(bind.error) << bind.error->message;
  EXPECT_EQ(foundation::textAt(*bind.value, "data.oauth.site_user_uid"), std::optional<std::string>("open-1"));
  EXPECT_EQ(bind.calls, 1);

  // The exchange carried the configured secret, escaped, and the code the app returned.
  const auto exchange = peer->server.requestsTo("/sns/oauth2/access_token");
  ASSERT_EQ(exchange.size(), 1u);
  // parseForm undoes the escaping, which is why the values are compared in their plain form.
  auto query = parseForm(exchange[0].query);
  EXPECT_EQ(query["secret"], kWechatSecret);
  EXPECT_EQ(query["code"], "code-1");
  EXPECT_EQ(parseForm(peer->server.requestsTo("/sns/userinfo")[0].query)["lang"], "zh_CN");
  const auto rows = serverRows("SELECT site, site_user_uid, user_id FROM social_accounts");
  ASSERT_EQ(rows.size(), 1u);
  // The database returns its columns as text, so the numeric user id is turned into a string for
  // the comparison.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"wechat", "open-1", std::to_string(userId)}));

  // Replaying the same answer later starts nothing.
  wechat.onWechatResp(Value{{"type", "auth"}, {"errCode", 0}, {"code", "code-1"}, {"state", state}});
  // Gives work that the replay might have queued a chance to run; without it the count of 1 below
  // could be read too early.
  drainMainQueue();
  EXPECT_EQ(peer->server.requestsTo("/sns/oauth2/access_token").size(), 1u);
}

TEST_F(SharingTest, WeChatSignInYieldsTheServerParametersAndEveryFailureAnswers) {
  peer->addWechatCode("code-1", wechatAccount());
  auto& hub = KWLShareHelper::shareInstance();
  Answer login;
  // Type 3 is WeChat sign-in. Unlike the binding it needs no signed-in user and hands back the
  // parameters for the server's sign-in instead of storing a row.
  hub.loginWithType(3, succeed(login), fail(login));
  ASSERT_TRUE(pumpUntil([&] { return login.done; }));
  // Checks the value and not done, since a failure also sets done; the failure's message is
  // printed when there is one.
  ASSERT_TRUE(login.value) << (login.error ? login.error->message : "");
  EXPECT_EQ(foundation::textAt(*login.value, "site"), std::optional<std::string>("wechat"));
  EXPECT_EQ(foundation::textAt(*login.value, "access_token"), std::optional<std::string>("wx-token-1"));
  EXPECT_EQ(foundation::textAt(*login.value, "wechat_union_id"), std::optional<std::string>("union-1"));
  EXPECT_EQ(foundation::textAt(*login.value, "site_user_name"), std::optional<std::string>("微信用户"));
  EXPECT_EQ(foundation::textAt(*login.value, "site_app_id"), std::optional<std::string>(kWechatAppId));
  EXPECT_TRUE(login.value->contains("expires_at"));

  struct Case {
    const char* name;
    Value social;  // the SDK's configuration for this case
    int code;      // the error code the flow fails with
  };
  // The order matters for the first row: it relies on the sign-in above having redeemed code-1 at
  // the peer. The three rows stop the flow at different points: the peer refuses the code (5), the
  // user cancels in the app (2), or there is no app to ask (1).
  const Case cases[] = {
      // The code was used already: the peer answers {"errcode": 40163}.
      {"used code", Value::object(), 5},
      {"cancelled in WeChat", Value{{"wechat", {{"result", "cancel"}}}}, 2},
      {"WeChat missing", Value{{"wechat", {{"test_account", nullptr}}}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case merges its entries into the fixture's defaults again, so the cancel result of the
    // second row does not carry over into the third.
    configureSocial(c.social);
    // True for the last row alone: the first has no "wechat" entry, and the second has one without
    // "test_account". That row then gets an SDK built from an empty configuration, one with no
    // test account at all.
    if (foundation::find(c.social, "wechat") && (*foundation::find(c.social, "wechat")).contains("test_account")) {
      services::SocialSdk::setShared(services::SocialSite::WeChat,
                                     std::make_shared<services::LocalSocialSdk>(services::SocialSite::WeChat, Value::object()));
    }
    Answer a;
    hub.loginWithType(3, succeed(a), fail(a));
    ASSERT_TRUE(pumpUntil([&] { return a.done; }));
    // A second answer queued behind the first would be missed without this, and it would write
    // into an Answer that ends with this pass of the loop.
    drainMainQueue();
    EXPECT_EQ(a.calls, 1);
    ASSERT_TRUE(a.error);
    EXPECT_EQ(a.error->domain, KWLShareWechatManager::kErrorDomain);
    EXPECT_EQ(a.error->code, c.code);
  }
}

// The REST status post: the picture's image-service copy downloaded and sent as Base64 in
// lines of 64 with the text, signed for the signed-in account; a JSON reply records event 8
// and the success block is never called. Without a host the failure block hears it.
TEST_F(SharingTest, ATwitterStatusGoesToTheRestApiSignedWithThePictureInLinesOf64) {
  // The gate gives no reply of its own for any request, so the routes set below answer.
  server.setGate([](const FakeRequest&) -> std::optional<FakeReply> { return std::nullopt; });
  // 302 bytes, the last two of them not valid UTF-8. They make 404 Base64 characters, that is six
  // full lines of 64 and a last one of 20, so both the line breaks and the short final line are
  // exercised.
  const std::string picture = std::string(300, 'p') + "\xFF\xD9";
  server.route("/img/t.jpg", FakeReply::text(picture, 200, "image/jpeg"));
  server.route("/1.1/statuses/update.json", FakeReply::json(R"({"id": 1})"));
  // Points Twitter's web origin at the fake server in place of the OAuth peer, so the picture
  // request and the status post are recorded in one place.
  configureSocial(Value{{"twitter", {{"web_origin", server.url("")},
                                     {"test_account", {{"uid", "tw-1"}, {"access_token", "tw-token-1"}, {"token_secret", "ts"}}}}}});
  // Counts the ad-tracking events numbered 8. Since a posted status calls neither block, this
  // event is the one sign that the reply has been handled.
  auto eventsEight = [&] {
    int n = 0;
    for (const auto& call : adTracking->calls.calls()) {
      if (call.name == "custom_event" && foundation::integerAt(call.args, "number") == 8) ++n;
    }
    return n;
  };
  Answer a;
  KWLShareTwitterManager::shareInstance().shareTwitterMessage(std::string("看直播"), server.url("/img/t.jpg"), succeed(a), fail(a));
  ASSERT_TRUE(pumpUntil([&] { return eventsEight() == 1; }));
  ASSERT_EQ(server.requestsTo("/img/t.jpg").size(), 1u);
  // The query asks the image service for a small JPEG copy; the address passed in carries no query
  // itself.
  EXPECT_EQ(server.requestsTo("/img/t.jpg")[0].query, "imageView2/1/w/120/h/212/format/jpg");
  const auto posts = server.requestsTo("/1.1/statuses/update.json");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  const std::string encoded = foundation::base64Encode(picture);
  std::string lines;
  // The separator goes in front of each line but the first, so the text does not end in a line
  // break: 404 characters give seven lines and six separators.
  for (std::size_t at = 0; at < encoded.size(); at += 64) lines += (at ? "\r\n" : "") + encoded.substr(at, 64);
  // formEncoded of a single entry yields the exact piece the body must contain, so the line breaks
  // inside the Base64 are compared in their escaped form.
  EXPECT_NE(posts[0].body.find(KWLShareWebAPI::formEncoded(Value{{"media", lines}})), std::string::npos) << posts[0].body;
  EXPECT_NE(posts[0].body.find(KWLShareWebAPI::formEncoded(Value{{"status", "看直播"}})), std::string::npos);
  const std::string authorization = posts[0].header("Authorization").value_or("");
  // rfind with position 0 can match at the start alone, so this is a prefix test. A missing header
  // was turned into an empty string and fails here.
  EXPECT_EQ(authorization.rfind("OAuth ", 0), 0u) << authorization;
  EXPECT_NE(authorization.find("oauth_token=\"tw-token-1\""), std::string::npos);
  EXPECT_NE(authorization.find("oauth_signature=\""), std::string::npos);
  drainMainQueue();
  EXPECT_EQ(a.calls, 0);

  configureSocial(Value{{"twitter", {{"web_origin", ""}}}});
  Answer b;
  KWLShareTwitterManager::shareInstance().shareTwitterMessage(std::string("再看"), std::nullopt, succeed(b), fail(b));
  ASSERT_TRUE(pumpUntil([&] { return b.done; }));
  EXPECT_TRUE(b.error);
  // Still 1, as is the event count below: the failed share neither posted a status nor recorded an
  // event.
  EXPECT_EQ(server.requestsTo("/1.1/statuses/update.json").size(), 1u);
  EXPECT_EQ(eventsEight(), 1);
}

TEST_F(SharingTest, AStoredWeiboTokenIsRenewedBeforeThePostAndForgottenAtSignOut) {
  // Tells the peer to exchange wb-refresh-1 for wb-token-2, so the token seen in a post shows
  // whether the renewal came first.
  peer->addWeiboRefreshToken("wb-refresh-1", "wb-token-2", "wb-1");
  // One hour ahead, so the stored token is still in date and the renewal cannot be put down to its
  // having expired.
  const auto future = foundation::Clock::current().wallNow() + foundation::seconds(3600);
  KWLUtility::saveOAuth(std::string("wb-token-1"), std::string("wb-1"), std::string("wb-refresh-1"),
                        KWLServerDateFormatter::stringFromDateForServer(future));
  auto& hub = KWLShareHelper::shareInstance();
  // Type 2 is Weibo. This loads the stored tokens into the hub, so it has to follow saveOAuth.
  hub.refershLoginInfoWithType(2);
  EXPECT_EQ(hub.refreshToken(), std::optional<std::string>("wb-refresh-1"));

  Answer share;
  hub.shareWithType(2, nullptr, std::nullopt, std::nullopt, std::string("https://img/w.jpg"), std::string("看直播"),
                    succeed(share), fail(share));
  ASSERT_TRUE(pumpUntil([&] { return share.done; }));
  EXPECT_FALSE(share.error);
  const auto statuses = peer->weiboStatuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].at("access_token"), "wb-token-2");
  EXPECT_EQ(statuses[0].at("status"), "看直播");
  EXPECT_EQ(statuses[0].at("url"), "https://img/w.jpg");
  EXPECT_TRUE(localWeibo->sentMessages().empty());  // the app was not asked
  // The renewed token also replaces the stored one, so wb-token-1 is no longer what a later post
  // starts from.
  EXPECT_EQ(KWLUtility::oAuthToken(), std::optional<std::string>("wb-token-2"));

  // A post with a picture's own bytes carries them in "pic" and no address; without bytes,
  // no picture at all.
  const std::string picture("\xFF\xD8\xFF\xE0 a picture +/=");
  // The first pass sends 18 bytes that are not valid UTF-8, the second none at all; both go
  // through ImageData, so the empty case is not the same as passing an address.
  for (const std::string& bytes : {picture, std::string()}) {
    Answer posted;
    KWLShareWeiboManager::shareInstance().sendWeiboMessage(std::string("带图"), KWLShareWeiboManager::ImageData{bytes},
                                                           succeed(posted), fail(posted));
    ASSERT_TRUE(pumpUntil([&] { return posted.done; }));
    EXPECT_FALSE(posted.error);
    // The peer's list grows with each post, so the last entry belongs to this pass.
    const auto form = peer->weiboStatuses().back();
    EXPECT_EQ(form.at("status"), "带图");
    // The sum is zero only when both fields are absent.
    EXPECT_EQ(form.count("url") + form.count("pic_name"), 0u);
    if (bytes.empty()) {
      EXPECT_EQ(form.count("pic"), 0u);
    } else {
      EXPECT_EQ(form.at("pic"), foundation::base64Encode(bytes));
    }
  }
  // One share by address and two direct posts. The same count after the sign-out proves that
  // nothing more was posted.
  ASSERT_EQ(peer->weiboStatuses().size(), 3u);

  // A phone user's sign-out forgets the tokens: nothing of them is left on disk, and the
  // next share goes to the Weibo app instead of posting as the previous user.
  ASSERT_FALSE(filesHoldingSecret("wb-token-2").empty());  // stored, so the check below can fail
  // There is no pumping before the checks that follow, so the tokens must be gone from memory and
  // from disk by the time this call returns.
  hub.logoutWithType(8, nullptr, nullptr);
  EXPECT_FALSE(KWLUtility::oAuthToken());
  EXPECT_FALSE(KWLUtility::oAuthRefreshToken());
  EXPECT_TRUE(filesHoldingSecret("wb-token-2").empty());
  Answer next;
  hub.shareWithType(2, nullptr, std::nullopt, std::nullopt, std::string("https://img/w.jpg"), std::string("再看"),
                    succeed(next), fail(next));
  ASSERT_TRUE(pumpUntil([&] { return next.done; }));
  EXPECT_EQ(peer->weiboStatuses().size(), 3u);
  ASSERT_EQ(localWeibo->sentMessages().size(), 1u);
  EXPECT_EQ(localWeibo->sentMessages()[0].description, std::optional<std::string>("再看"));
}

TEST_F(SharingTest, AFailedWeiboRenewalAnswersTheShare) {
  const auto future = foundation::Clock::current().wallNow() + foundation::seconds(3600);
  // The refresh token was never registered with the peer, so the exchange is refused although the
  // access token itself has an hour left.
  KWLUtility::saveOAuth(std::string("t"), std::string("wb-1"), std::string("revoked"),
                        KWLServerDateFormatter::stringFromDateForServer(future));
  KWLShareHelper::shareInstance().refershLoginInfoWithType(2);
  Answer share;
  KWLShareHelper::shareInstance().shareWithType(2, nullptr, std::nullopt, std::nullopt, std::nullopt, std::string("x"),
                                                succeed(share), fail(share));
  ASSERT_TRUE(pumpUntil([&] { return share.done; }));
  ASSERT_TRUE(share.error);
  EXPECT_EQ(share.error->domain, KWLShareWeiboManager::kErrorDomain);
  // A refused renewal ends the share; the flow does not fall back to posting with the old token.
  EXPECT_TRUE(peer->weiboStatuses().empty());
}

// Each network's share through the hub reaches its SDK with the texts of its type and
// answers once; a WeChat share's answer never reaches a later sign-in.
TEST_F(SharingTest, HubSharesReachEachNetworkAndAnswerOnce) {
  // The SDK is held as a pointer to the fixture's member, so the row reads whichever SDK is
  // current when it runs.
  struct Row {
    unsigned long type;
    std::shared_ptr<services::LocalSocialSdk>* sdk;
    int scene;
  };
  // Types 3 and 4 go to the same WeChat SDK and are told apart by the scene, 0 and 1.
  const Row rows[] = {{3, &localWechat, 0}, {4, &localWechat, 1}, {5, &localFacebook, 0}, {6, &localTwitter, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    // Types 3 and 4 add to the same list, so each row checks for one message more than before and
    // not for a fixed total.
    const auto before = (*row.sdk)->sentMessages().size();
    Answer a;
    KWLShareHelper::shareInstance().shareWithType(row.type, nullptr, std::string("https://p/"), std::string("标题"),
                                                  std::nullopt, std::string("描述"), succeed(a), fail(a));
    ASSERT_TRUE(pumpUntil([&] { return a.done; }));
    drainMainQueue();
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.error);
    ASSERT_EQ((*row.sdk)->sentMessages().size(), before + 1);
    const auto m = (*row.sdk)->sentMessages().back();
    EXPECT_EQ(m.pageURL, std::optional<std::string>("https://p/"));
    EXPECT_EQ(m.title, std::optional<std::string>("标题"));
    EXPECT_EQ(m.scene, row.scene);
  }
  // Types the hub does not share call nothing.
  Answer none;
  // One Answer serves all four types, so a single count of zero covers them all. Type 2, Weibo, is
  // in neither list because it has its own tests above.
  for (unsigned long type : {1ul, 7ul, 8ul, 9ul}) {
    KWLShareHelper::shareInstance().shareWithType(type, nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  succeed(none), fail(none));
  }
  drainMainQueue();
  EXPECT_EQ(none.calls, 0);
}

}  // namespace
}  // namespace kwltest
