// The sign-in screen: its button lists per edition and review list, its layout, the social
// sign-in through a scripted SDK against the fake API server, and failures.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "account/KWLLoginButton.h"
#include "account/KWLLoginViewController.h"
#include "app/core/KWLUtility.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"
#include "sharing/KWLShareWechatManager.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLTabBarViewController.h"
#include "tests/shell/ShellTestSupport.h"

using foundation::Value;
using kwltest::FakeReply;

namespace kwltest {

// Runs the sign-in screen as the window's root against scripted social SDKs and a fake API server.
// Tests put the variant, the WeChat state and the stored preferences in place before show(),
// because the screen is built there from those settings. A sign-in started through loginWithType
// finishes asynchronously, so its effects are awaited with pumpUntil or waitForRequests before
// they are checked. The checks then look at the request the server received, at what was stored,
// and at the window's root, which changes on success and stays the same screen on failure.
class LoginScreenTest : public ShellTest {
 protected:
  // Each call builds a new screen and makes it the root in place of the last one, so a test that
  // changes a setting calls this again instead of reusing a screen.
  std::shared_ptr<KWLLoginViewController> show() {
    auto screen = std::make_shared<KWLLoginViewController>();
    window->setRootViewController(screen);
    screen->loadViewIfNeeded();
    return screen;
  }
  // A body that does not parse becomes an empty Value here, so it is the caller's field checks
  // that have to catch it.
  static Value body(const FakeRequest& r) { return foundation::parseJson(r.body).value_or(Value()); }
};

// Without a stored list, the edition and WeChat decide the buttons; a stored list replaces that
// choice. Type 8 is present either way. For example {"wechat", "facebook", "facebook"} without
// WeChat gives {8, 5}: the missing app is dropped, the duplicate collapses and 8 goes in front.
TEST_F(LoginScreenTest, ButtonListsFollowEditionWeChatAndTheReviewList) {
  struct Row {
    const char* name;
    std::string variant;
    bool wechat;
    // No value and an empty array are different cases: the first removes the key and gives the
    // edition's own list, the second is a list that leaves only button 8.
    std::optional<Value> methods;
    std::vector<std::int64_t> types;
  };
  const std::vector<Row> rows = {
      {"domestic with WeChat", "com.qtx.qtx", true, std::nullopt, {8, 3, 2, 5, 6}},
      {"domestic without WeChat", "com.qtx.qtx", false, std::nullopt, {8, 2, 5, 6}},
      {"international", "tv.zaruderadav", true, std::nullopt, {5, 8}},
      {"review list", "com.qtx.qtx", true, Value::array({"weibo", "twitter"}), {8, 2}},
      {"review, empty list", "com.qtx.qtx", true, Value::array(), {8}},
      {"review, WeChat missing", "com.qtx.qtx", false, Value::array({"wechat", "facebook", "facebook"}), {8, 5}},
      {"international review", "tv.zaruderadav", true, Value::array({"facebook"}), {5, 8}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    useVariant(row.variant);
    wechat->setInstalled(row.wechat);
    // The rows share one preferences store, so a row without a list has to remove the key or it
    // could inherit the list of an earlier row.
    if (row.methods) foundation::UserDefaults::standard().set(KWLLoginMethodKey, *row.methods);
    else foundation::UserDefaults::standard().remove(KWLLoginMethodKey);
    auto screen = show();
    EXPECT_EQ(screen->loginButtonTypes(), row.types);
    // "Show more" appears from three buttons on: {8, 2} hides it, {8, 2, 5, 6} shows it.
    EXPECT_EQ(screen->showMoreButton().isHidden(), row.types.size() < 3);
    EXPECT_EQ(screen->privacyPolicyButton() == nullptr || screen->privacyPolicyButton()->isHidden(),
              row.variant != "com.qtx.qtx");
  }
}

TEST_F(LoginScreenTest, LayoutOfPanelTipsAndBottomBand) {
  foundation::UserDefaults::standard().setString(KWLLoginTips, "tips here");
  wechat->setInstalled(true);
  auto screen = show();
  const double H = ui::Screen::main().bounds().height();
  EXPECT_DOUBLE_EQ(screen->bottomMaskViewHeight(), H * 0.25 - 20);
  // Five buttons of 45, a margin of 40 and five gaps of 10 make 315.
  EXPECT_DOUBLE_EQ(screen->animationViewHeight(), 5 * 45 + 40 + 5 * 10);
  const auto panel = screen->animationView().frame();
  EXPECT_DOUBLE_EQ(panel.origin.y, H - screen->bottomMaskViewHeight() - 160);
  EXPECT_DOUBLE_EQ(screen->tipsLabel().frame().origin.y, panel.origin.y - 25);
  EXPECT_EQ(screen->tipsLabel().text(), "tips here");
  // The third button starts at 160, the same distance the collapsed panel rises above the bottom
  // band, so two buttons show until the panel is expanded.
  EXPECT_DOUBLE_EQ(screen->loginButtons()[2]->frame().origin.y, 160);
  // Expanding moves the panel up by 175 and the tips with it.
  screen->showMoreLogin();
  // The expansion runs on the test clock; 0.4 seconds must cover it, since the checks below read
  // final positions and expect the button to be enabled again.
  advanceSeconds(0.4);
  EXPECT_DOUBLE_EQ(screen->animationView().frame().origin.y, panel.origin.y - 175);
  EXPECT_DOUBLE_EQ(screen->tipsLabel().frame().origin.y, panel.origin.y - 175 - 25);
  EXPECT_TRUE(screen->showMoreButton().isEnabled());

  ui::Screen::main().setSize({320, 480});
  // A quarter of 480 less 20 would be 100, so the expected 80 shows that a screen this small does
  // not follow the formula above.
  EXPECT_DOUBLE_EQ(show()->bottomMaskViewHeight(), 80);
}

TEST_F(LoginScreenTest, WeiboSignInStoresTheSessionAndShowsTheTabBar) {
  server.route("/api/v4/login",
               FakeReply::json(R"({"meta": {}, "data": {"session_key": "sk-new", "me": {"id": 77, "username": "weibo user",
                                  "settings_json": {"preferred_language": "en"}}}})"));
  auto account = services::FakeSocialSdk::account(services::SocialSite::Weibo, "wb-1", "wb-token");
  account.name = "Wb";
  weibo->scriptSignIn(account);
  auto screen = show();
  screen->loginWithType(2);
  // The request, the storing and the change of root all happen after loginWithType returns; the
  // new root marks the point from which the stored values can be read.
  ASSERT_TRUE(pumpUntil([&] { return window->rootViewController() != screen; }));
  EXPECT_TRUE(std::dynamic_pointer_cast<KWLTabBarViewController>(window->rootViewController()));
  const auto login = body(server.requestsTo("/api/v4/login").at(0));
  EXPECT_EQ(login.value("site", ""), "weibo");
  EXPECT_EQ(login.value("access_token", ""), "wb-token");
  EXPECT_EQ(login.value("site_user_uid", ""), "wb-1");
  EXPECT_EQ(login.value("site_user_name", ""), "Wb");  // a field without a value (expiry) is only left out
  EXPECT_EQ(KWLUtility::sessionKey(), std::optional<std::string>("sk-new"));
  EXPECT_EQ(foundation::UserDefaults::standard().integer(KWLLoginTypeKey), 2);
  EXPECT_TRUE(foundation::UserDefaults::standard().boolean(QTXFirstLogin));
  // The language comes from settings_json inside the returned user and ends up in the app's own
  // language setting.
  EXPECT_EQ(foundation::UserDefaults::standard().string(KWLLanguageSettingsKey), std::optional<std::string>("en"));
  EXPECT_EQ(adTracking->calls.last("sign_in").value("user_id", ""), "77");
  // The session key sits in the keychain store, never in the plain defaults.
  EXPECT_FALSE(foundation::UserDefaults::standard().hasKey("session_key"));
  // Other files may hold the key; only the preferences file is barred from it.
  for (const auto& file : filesContaining("sk-new")) EXPECT_NE(file, foundation::UserDefaults::standard().path());
  ASSERT_TRUE(waitForRequests("/api/v4/readMe", 1));
}

TEST_F(LoginScreenTest, WeChatShareOptionKeepsTheTokenAndSharesToMoments) {
  foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, "zh-Hans");
  wechat->setInstalled(true);
  // WeChat's web API (code exchange and user) on the same loopback server.
  server.route("/sns/oauth2/access_token",
               FakeReply::text(R"({"openid": "open-1", "access_token": "wx-token", "refresh_token": "wx-refresh",)"
                               R"( "expires_in": 7200})"));
  server.route("/sns/userinfo", FakeReply::text(R"({"nickname": "n"})"));
  server.route("/api/v4/getKVs",
               FakeReply::json(R"({"meta": {}, "data": {"kvs": {"sharing": {"weixin_content": "c", "weixin_url": "https://s/"},
                                  "public_comment_info": {"is_user_tab_popup_in": true}}}})"));
  server.route("/api/v4/login", FakeReply::json(R"({"meta": {}, "data": {"session_key": "s", "me": {"id": 1}}})"));
  auto screen = show();
  // The share at the end depends on this option being on by default. Despite the button's name,
  // the share goes out through WeChat.
  ASSERT_TRUE(screen->shareWeiboButton().isSelected());
  screen->loginWithType(3);
  auto& manager = KWLShareWechatManager::shareInstance();
  // Plays WeChat's answer by hand. It has to follow loginWithType, because the answer must carry
  // the state the manager is waiting for.
  manager.onWechatResp(Value{{"type", "auth"}, {"errCode", 0}, {"code", "c"}, {"state", manager.pendingState()}});
  ASSERT_TRUE(waitForRequests("/api/v4/login", 1));
  const auto login = body(server.requestsTo("/api/v4/login")[0]);
  // The code exchange returned both a refresh token and an expiry, but neither is sent to the API
  // server; the refresh token is kept on the device instead.
  EXPECT_FALSE(login.contains("refresh_token"));
  EXPECT_FALSE(login.contains("expires_at"));
  EXPECT_EQ(login.value("site_app_id", ""), "wx0000000000000001");
  EXPECT_EQ(login.value("preferred_language", ""), "zh-Hans");
  EXPECT_EQ(KWLUtility::oAuthRefreshToken(), std::optional<std::string>("wx-refresh"));
  ASSERT_TRUE(pumpUntil([&] { return wechat->calls.count("share") == 1; }));
  // Scene 1 is Moments in WeChat's SDK. The default of -1 makes a missing field fail the check.
  EXPECT_EQ(wechat->calls.last("share").value("scene", -1), 1);
  EXPECT_EQ(wechat->calls.last("share").value("page_url", ""), "https://s/");
}

TEST_F(LoginScreenTest, FailuresShowTheirTextAndKeepTheScreen) {
  auto screen = show();
  // The SDK fails.
  weibo->scriptSignIn(foundation::Error{"services.social", 2, "cancelled by the user"});
  screen->loginWithType(2);
  ASSERT_TRUE(pumpUntil([&] { return ui::TopBarMessage::current(*screen->view()) != nullptr; }));
  EXPECT_EQ(ui::TopBarMessage::current(*screen->view())->text(), "cancelled by the user");
  EXPECT_TRUE(screen->animationView().isUserInteractionEnabled());

  // The server refuses.
  weibo->scriptSignIn(services::FakeSocialSdk::account(services::SocialSite::Weibo, "u", "t"));
  server.route("/api/v4/login", FakeReply::json(R"({"meta": {"error_message": "账号被封"}})", 403));
  screen->loginWithType(2);
  // Waits for the exact text, because the message of the previous failure may still be showing and
  // its mere presence would end the wait too early.
  ASSERT_TRUE(pumpUntil([&] { return ui::TopBarMessage::current(*screen->view())->text() == "账号被封"; }));

  // A reply without a usable user says so and stores nothing.
  weibo->scriptSignIn(services::FakeSocialSdk::account(services::SocialSite::Weibo, "u", "t"));
  // The reply succeeds and even carries a session key, but with a null user the whole sign-in
  // counts as failed and the key must not be kept.
  server.route("/api/v4/login", FakeReply::json(R"({"meta": {}, "data": {"session_key": "s", "me": null}})"));
  screen->loginWithType(2);
  ASSERT_TRUE(pumpUntil([&] { return ui::TopBarMessage::current(*screen->view())->text() == "登录失败，请重试"; }));
  EXPECT_EQ(window->rootViewController(), screen);
  EXPECT_FALSE(KWLUtility::sessionKey());
  // Asks for the object, not the integer, so that a key never written is told apart from a stored
  // 0.
  EXPECT_FALSE(foundation::UserDefaults::standard().object(KWLLoginTypeKey));
}

}  // namespace kwltest
