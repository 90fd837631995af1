// The account verification and linked accounts screens against the fake API server: the
// rows each screen builds from the bindings, what a verification row opens, binding and
// unbinding through the social sign-in and "/api/v4/bindOauth" / "unbindOauth", the phone
// row, and the "certificates" app link.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Json.h"

#include "account/KWLAccAuthenOptCell.h"
#include "account/KWLAccAuthenRightButton.h"
#include "account/KWLAccAuthenticationController.h"
#include "account/KWLAccAuthenticationView.h"
#include "account/KWLAccBindOptCell.h"
#include "account/KWLPhoneNumberLoginViewController.h"
#include "account/KWLRealNameAuthStepOneViewController.h"
#include "account/KWLRealNameStatusViewController.h"
#include "account/KWLThirdPartViewController.h"
#include "app/core/KWLShellHooks.h"
#include "app/ui/KWLConfig.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/account/KWLPhoneNumber.h"
#include "models/wallet/KWLKVSAlipayModel.h"
#include "platform/services/SocialSdk.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "sharing/KWLShareWechatManager.h"
#include "tests/shell/ShellTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

// alipayBindInfo takes a pointer, so the record that switches the Alipay row on is a named
// constant shared by the tests.
const Value kAlipayOn{{"enable", 1}};

// Gives each test a stored session and a clean Alipay model, plus helpers that serve bindings,
// show a screen until they are loaded, and read rows, cells and messages back. A test normally
// calls serveBindings first and show second, because the screen asks for its bindings as it
// appears.
class AccountBindingsScreenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    storeSession();
    // The Alipay model is one shared instance, so a switch left on by another test would add a row
    // here.
    KWLKVSAlipayModel::shareInstance().reset();
  }
  void TearDown() override {
    KWLKVSAlipayModel::shareInstance().reset();
    // VerificationRowsOpenTheNextStep installs a factory that captures a local counter by
    // reference; it must be gone before anything else could call it.
    KWLAccAuthenticationController::setVideoCertificateScreenFactory(nullptr);
    ShellTest::TearDown();
  }
  void serveBindings(const Value& data) {
    // Wraps the bindings in the "data" envelope of the API. Calling it again replaces the reply
    // for the next request, which the tests use to simulate a reload.
    server.route("/api/v4/getMyAccountBindings", FakeReply::json(Value{{"data", data}}.dump()));
  }
  // Shows the screen in a navigation controller and waits for its bindings to load.
  template <class Screen>
  std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen) {
    // Counted before the push because a test may show several screens against one server: with two
    // requests already logged, the wait below is for the third.
    const auto before = server.requestsTo("/api/v4/getMyAccountBindings").size();
    nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window->setRootViewController(nav);
    settle();
    nav->pushViewController(screen, false);
    settle();
    EXPECT_TRUE(waitForRequests("/api/v4/getMyAccountBindings", before + 1));
    // A request that reached the server does not mean its reply was handled, so the wait goes on
    // until the screen has a model. Without it the row checks would race the reply.
    EXPECT_TRUE(pumpUntil([&] {
      settle();
      return screen->authentication() != nullptr;
    }));
    settle();
    return screen;
  }
  static std::vector<std::string> titles(const KWLAccAuthenticationView& view, std::size_t section) {
    std::vector<std::string> out;
    // A missing section reads as an empty list, so a comparison fails with a readable difference
    // instead of an index out of range.
    if (section < view.dataSourceArr().size()) {
      for (const auto& row : view.dataSourceArr()[section]) out.push_back(row.title);
    }
    return out;
  }
  // The text of the last top-bar message shown on the screen's view.
  std::string lastMessage(ui::ViewController& screen) {
    // The log is shared by all screens, so it is searched from the newest entry back and filtered
    // by view. A message whose view is gone locks to null and does not match; with no match the
    // text is empty.
    const auto& log = ui::TopBarMessage::log();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->view.lock().get() == screen.view().get()) return it->text;
    }
    return {};
  }
  template <class Cell>
  std::shared_ptr<Cell> cell(KWLAccBindingsController& screen, long section, long row) {
    // Layout runs first so that the table has its cells. The cast gives null when the row holds
    // another class of cell, which is why callers check the pointer before using it.
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<Cell>(screen.mainView().cellForRow(ui::IndexPath{section, row}));
  }
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(AccountBindingsScreenTest, VerificationScreenRowsFollowTheServerSwitches) {
  struct Row {
    Value data;
    bool alipayOffered;
    std::vector<std::string> section0, section1;
    std::vector<std::string> states;
  };
  // Each case pairs a server reply with the rows it must produce. In the third,
  // video_certificate_enable is null and counts as off, so section 0 has one row, and the Alipay
  // account name takes the place of the title "支付宝". In the first, Alipay is not offered: section
  // 1 is empty but still counted.
  const Row rows[] = {
      {Value{{"certificate", {{"status", "waiting"}}}}, false, {"直播台实名认证"}, {}, {"正在审核"}},
      {Value{{"video_certificate_enable", true},
             {"certificate", {{"status", "approved"}}},
             {"video_certificate", {{"status", "failed"}}}},
       true,
       {"直播台实名认证", "视频问答"},
       {"支付宝"},
       {"已认证", "未认证"}},
      {Value{{"video_certificate_enable", nullptr}, {"certificate", {{"status", "failed"}}}, {"alipay_username", "a@b"}},
       true,
       {"直播台实名认证"},
       {"a@b"},
       {"认证失败"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.data.dump());
    // Set in every round, since the shared model would otherwise carry the switch over from the
    // round before.
    if (row.alipayOffered) KWLKVSAlipayModel::shareInstance().alipayBindInfo(&kAlipayOn);
    else KWLKVSAlipayModel::shareInstance().reset();
    serveBindings(row.data);
    auto screen = show(std::make_shared<KWLAccAuthenticationController>());
    EXPECT_EQ(screen->title(), "开播资格");
    auto& table = screen->mainView();
    ASSERT_EQ(table.numberOfSections(), 2);
    EXPECT_EQ(titles(table, 0), row.section0);
    EXPECT_EQ(titles(table, 1), row.section1);
    // states runs parallel to section 0. Only "已认证" uses the live title colour; the waiting,
    // failed and unverified texts are red.
    for (std::size_t i = 0; i < row.states.size(); ++i) {
      auto state = cell<KWLAccAuthenOptCell>(*screen, 0, long(i));
      ASSERT_TRUE(state);
      EXPECT_EQ(state->subTitleLabel().text(), row.states[i]);
      EXPECT_EQ(state->subTitleLabel().textColor(),
                row.states[i] == "已认证" ? KWLConfig::liveTitleColor() : KWLConfig::defaultRedColor());
    }
    if (!row.section1.empty()) {
      auto alipay = cell<KWLAccBindOptCell>(*screen, 1, 0);
      ASSERT_TRUE(alipay);
      // The mere presence of alipay_username marks the account as bound, so the second case
      // expects "未绑定" and the third "已绑定".
      EXPECT_EQ(alipay->bindButton().isSelected(), row.data.contains("alipay_username"));
      EXPECT_EQ(alipay->bindButton().currentTitle(), row.data.contains("alipay_username") ? "已绑定" : "未绑定");
    }
  }
  // The last screen is still on the stack here, and the idle timer is expected to be off while it
  // shows.
  EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
}

TEST_F(AccountBindingsScreenTest, TipsLineStaysWhenTheTipsLaterGoEmpty) {
  serveBindings(Value{{"tips", "请先完成实名认证"}});
  auto screen = show(std::make_shared<KWLAccAuthenticationController>());
  auto& table = screen->mainView();
  ASSERT_TRUE(table.tableHeaderView());
  EXPECT_EQ(table.headerLabel().text(), "请先完成实名认证");
  EXPECT_EQ(table.tableHeaderView()->frame().height(), 22);
  serveBindings(Value{{"tips", ""}});
  screen->networkRequest();
  // show made the first request and networkRequest makes the second. Waiting for it matters
  // because the expected text is the old one: without a finished reload the checks below would
  // pass for the wrong reason.
  ASSERT_TRUE(waitForRequests("/api/v4/getMyAccountBindings", 2));
  settle();
  ASSERT_TRUE(table.tableHeaderView());
  EXPECT_EQ(table.headerLabel().text(), "请先完成实名认证");
  // A failed reload keeps the rows.
  server.route("/api/v4/getMyAccountBindings", FakeReply::json("{}", 500));
  screen->networkRequest();
  ASSERT_TRUE(waitForRequests("/api/v4/getMyAccountBindings", 3));
  settle();
  // None of the replies named a certificate, so the real-name row is there even without a status,
  // and the 500 reply does not remove it.
  EXPECT_EQ(titles(table, 0), std::vector<std::string>{"直播台实名认证"});
}

TEST_F(AccountBindingsScreenTest, VerificationRowsOpenTheNextStep) {
  int videoScreens = 0;
  // Stands in for the recorder screen with an empty controller and counts how often one is asked
  // for.
  KWLAccAuthenticationController::setVideoCertificateScreenFactory([&](const KWLAccAuthenticationModel&) {
    ++videoScreens;
    return std::make_shared<ui::ViewController>();
  });
  struct Row {
    const char* realName;
    const char* video;
    bool opensStatus;       // the real-name row pushes the status screen, else the form
    const char* videoText;  // the message of the video row, or null when it opens the recorder
  };
  // The two statuses of a case are independent and are only combined to save rounds. "waiting" and
  // "approved" open the real-name status screen, "unapproved" and "failed" the form. For the video
  // row an unknown status such as "bogus" behaves like "failed" and opens the recorder.
  const Row rows[] = {{"unapproved", "waiting", false, "视频认证正在审核"},
                      {"failed", "approved", false, "已通过视频认证"},
                      {"waiting", "failed", true, nullptr},
                      {"approved", "bogus", true, nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.realName) + "/" + row.video);
    serveBindings(Value{{"video_certificate_enable", true},
                        {"certificate", {{"status", row.realName}}},
                        {"video_certificate", {{"status", row.video}}}});
    auto screen = show(std::make_shared<KWLAccAuthenticationController>());
    screen->mainView().userTappedRow(ui::IndexPath{0, 0});
    settle();
    if (row.opensStatus) {
      EXPECT_TRUE(std::dynamic_pointer_cast<KWLRealNameStatusViewController>(nav->viewControllers().back()));
    } else {
      EXPECT_TRUE(std::dynamic_pointer_cast<KWLRealNameAuthStepOneViewController>(nav->viewControllers().back()));
    }
    // The first tap pushed a screen on top; the video row has to be tapped with the verification
    // screen back in front.
    nav->popToViewController(screen.get(), false);
    settle();
    // The counter runs on across cases, so each compares with its own start: the third case goes
    // from 0 to 1, the fourth from 1 to 2.
    const int before = videoScreens;
    screen->mainView().userTappedRow(ui::IndexPath{0, 1});
    settle();
    if (row.videoText) {
      EXPECT_EQ(lastMessage(*screen), row.videoText);
      EXPECT_EQ(videoScreens, before);
      EXPECT_FALSE(nav->presentedViewController());
    } else {
      EXPECT_EQ(videoScreens, before + 1);
      EXPECT_TRUE(nav->presentedViewController());
      nav->dismissViewController(false);
      settle();
    }
  }
}

// A bound account's button asks before unbinding; "取消" changes nothing, "确认" unbinds
// and the row turns unbound at once. A second tap within half a second is not delivered.
TEST_F(AccountBindingsScreenTest, BoundAccountIsUnboundAfterConfirmation) {
  // Only WeChat is bound, so its row shows the account name while the Weibo row keeps the site's
  // name.
  serveBindings(Value{{"wechat_username", "小明"}});
  server.route("/api/v4/unbindOauth", FakeReply::json(R"({"data": {}})"));
  auto screen = show(std::make_shared<KWLThirdPartViewController>());
  auto& table = screen->mainView();
  EXPECT_EQ(titles(table, 1), (std::vector<std::string>{"小明", "微博"}));
  // Holding the cell keeps the button reference below valid for the second tap.
  auto wechatRow = cell<KWLAccBindOptCell>(*screen, 1, 0);
  ASSERT_TRUE(wechatRow);
  auto& button = wechatRow->bindButton();
  button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "是否确认解绑？");
  EXPECT_EQ(alert->message(), "解绑后无法使用微信账号登录");
  // Checked before anything settles, because the button accepts taps again after the half-second
  // pause.
  EXPECT_FALSE(button.isUserInteractionEnabled());
  ASSERT_TRUE(alert->tapButtonWithTitle("取消"));
  settle();
  EXPECT_EQ(server.requestsTo("/api/v4/unbindOauth").size(), 0u);
  EXPECT_TRUE(button.isUserInteractionEnabled());  // the 0.5 s pause passed while settling

  button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert && alert->tapButtonWithTitle("确认"));
  ASSERT_TRUE(waitForRequests("/api/v4/unbindOauth", 1));
  // The message is awaited as well as the request, since the row and the model change only after
  // the reply has been handled.
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return lastMessage(*screen) == "解除绑定微信";
  }));
  const auto body = foundation::parseJson(server.requestsTo("/api/v4/unbindOauth").at(0).body).value_or(Value());
  EXPECT_EQ(foundation::textAt(body, "site"), std::optional<std::string>("wechat"));
  EXPECT_EQ(titles(table, 1), (std::vector<std::string>{"微信", "微博"}));
  EXPECT_FALSE(screen->authentication()->isBindWechat());
  // Unbinding is a plain API call: the social kit must not have been asked to sign in.
  EXPECT_EQ(wechat->calls.count("sign_in"), 0u);
}

TEST_F(AccountBindingsScreenTest, BindingSignsInThenPostsTheOAuthFields) {
  serveBindings(Value::object());
  auto screen = show(std::make_shared<KWLThirdPartViewController>());
  // Looks the cell up on every use, because a reload may have put another cell in the row. It uses
  // EXPECT_TRUE since the ASSERT macros return void and cannot stand in a lambda that returns a
  // reference.
  auto bindButton = [&](long row) -> KWLAccAuthenRightButton& {
    auto c = cell<KWLAccBindOptCell>(*screen, 1, row);
    EXPECT_TRUE(c);
    return c->bindButton();
  };
  // Without WeChat nothing starts.
  wechat->setInstalled(false);
  // The refusal comes within the tap itself, so the message is read without settling first.
  bindButton(0).sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(lastMessage(*screen), "尚未安装微信");
  EXPECT_EQ(wechat->calls.count("auth_request"), 0u);

  // A binding whose reply carries no account name changes nothing. WeChat's web API (code
  // exchange and user) is served by the same loopback server; the app answers with a code.
  wechat->setInstalled(true);
  // The app trades the code for a token and then asks for the user. The openid "open-1" served
  // here must come back as site_user_uid in the bindOauth request checked below.
  server.route("/sns/oauth2/access_token", FakeReply::text(R"({"openid": "open-1", "access_token": "token"})"));
  server.route("/sns/userinfo", FakeReply::text(R"({"nickname": "n"})"));
  auto& manager = KWLShareWechatManager::shareInstance();
  auto answerWithCode = [&] {
    // pendingState() is read when the lambda runs, so it has to be called after the tap that
    // starts the authorization; the answer then carries the state of that very request.
    manager.onWechatResp(Value{{"type", "auth"}, {"errCode", 0}, {"code", "c"}, {"state", manager.pendingState()}});
  };
  server.route("/api/v4/bindOauth", FakeReply::json(R"({"data": {}})"));
  // Gives the half-second pause after the previous tap time to pass, or the next tap would not be
  // delivered.
  settle();
  bindButton(0).sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  answerWithCode();
  ASSERT_TRUE(waitForRequests("/api/v4/bindOauth", 1));
  settle();
  EXPECT_FALSE(bindButton(0).isSelected());
  const auto body = foundation::parseJson(server.requestsTo("/api/v4/bindOauth").at(0).body).value_or(Value());
  EXPECT_EQ(foundation::textAt(body, "site"), std::optional<std::string>("wechat"));
  EXPECT_EQ(foundation::textAt(body, "site_user_uid"), std::optional<std::string>("open-1"));

  // With the name the row turns bound at once.
  server.route("/api/v4/bindOauth", FakeReply::json(R"({"data": {"oauth": {"site_user_name": "小明"}}})"));
  bindButton(0).sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  answerWithCode();
  // The first attempt already logged one bindOauth request, so this one is the second.
  ASSERT_TRUE(waitForRequests("/api/v4/bindOauth", 2));
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return bindButton(0).isSelected();
  }));
  EXPECT_EQ(titles(screen->mainView(), 1).at(0), "小明");

  // Weibo: a cancelled authorization says so; a refused binding shows the server's text.
  weibo->scriptSignIn(foundation::Error{"social", int(services::SocialErrorCode::Cancelled), "cancelled"});
  // The fake's answer is scripted before the tap, which starts the sign-in. A cancelled sign-in
  // ends with its own message, and the script is then replaced by an account so that the next tap
  // gets as far as the server.
  bindButton(1).sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return lastMessage(*screen) == "取消绑定";
  }));
  weibo->scriptSignIn(services::FakeSocialSdk::account(services::SocialSite::Weibo, "wb-1"));
  // The text under meta.error_message is shown to the user unchanged, and the row must stay
  // unbound.
  server.route("/api/v4/bindOauth", FakeReply::json(R"({"meta": {"error_message": "该账号已绑定其他用户"}})", 400));
  bindButton(1).sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return lastMessage(*screen) == "该账号已绑定其他用户";
  }));
  EXPECT_FALSE(bindButton(1).isSelected());
}

TEST_F(AccountBindingsScreenTest, LinkedAccountsFollowTheEditionAndThePhoneBinding) {
  // The Facebook account is bound from the start, yet the default edition must not list it: the
  // edition picks the rows, and the bindings only fill them in.
  serveBindings(Value{{"facebook_username", "fb"}});
  auto screen = show(std::make_shared<KWLThirdPartViewController>());
  EXPECT_EQ(screen->title(), "第三方账号");
  EXPECT_FALSE(screen->mainView().tableHeaderView());
  // Tags identify the site whatever the title says: 1 WeChat, 2 Weibo, 3 Facebook, 4 Twitter. A
  // bound row's title is an account name and could not tell them apart.
  auto tags = [&] {
    std::vector<long> out;
    for (const auto& row : screen->mainView().dataSourceArr().at(1)) out.push_back(row.tag);
    return out;
  };
  EXPECT_EQ(tags(), (std::vector<long>{1, 2}));
  EXPECT_EQ(titles(screen->mainView(), 1), (std::vector<std::string>{"微信", "微博"}));

  auto phone = cell<KWLAccAuthenOptCell>(*screen, 0, 0);
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->subTitleLabel().text(), "未绑定");
  EXPECT_EQ(phone->subTitleLabel().textColor(), KWLConfig::defaultRedColor());
  screen->mainView().userTappedRow(ui::IndexPath{0, 0});
  settle();
  auto binder = std::dynamic_pointer_cast<KWLPhoneNumberLoginViewController>(nav->viewControllers().back());
  ASSERT_TRUE(binder);
  // The same phone number screen has several types, so its class alone does not prove that it was
  // opened for binding.
  EXPECT_EQ(binder->type(), KWLPhoneNumberLoginViewController::kTypeBind);
  // The binding screen reports the new number; the row shows it before any reload.
  auto number = KWLBaseModel::objectWithKeyValues<KWLPhoneNumber>(
      Value{{"calling_code", "86"}, {"line_number", "13800000000"}});
  ASSERT_TRUE(number);
  // Calls the completion directly, in place of entering a number and a code. The row shows
  // line_number alone: "86" does not appear in the expected text.
  binder->bindCompletion()(true, number);
  EXPECT_EQ(screen->mainView().dataSourceArr()[0][0].subTitle, "13800000000");

  // The international edition offers Facebook and Twitter instead.
  useVariant("tv.zaruderadav");
  // Rebuilds the rows from the bindings already loaded, so the name "fb" appears without another
  // request.
  screen->updateDisplayInfo();
  EXPECT_EQ(tags(), (std::vector<long>{3, 4}));
  EXPECT_EQ(titles(screen->mainView(), 1).at(0), "fb");
}

TEST_F(AccountBindingsScreenTest, CertificatesLinkOpensTheVerificationScreen) {
  delegate = launch();
  // Served before the link is followed, because the screen it opens loads its bindings by itself.
  serveBindings(Value::object());
  auto root = std::make_shared<ui::ViewController>();
  nav = std::make_shared<ui::NavigationController>(root);
  window->setRootViewController(nav);
  settle();
  // The link is opened from root, so the new screen is expected on the navigation controller that
  // holds root. show is not used here: the link creates the screen, and the test finds it on top
  // of the stack.
  KWLShellHooks::skipURL("kwl://certificates", root, KWLURLSkipSource::InApp);
  settle();
  auto pushed = std::dynamic_pointer_cast<KWLAccAuthenticationController>(nav->viewControllers().back());
  ASSERT_TRUE(pushed);
  EXPECT_FALSE(pushed->isShowCloseButton());
  EXPECT_TRUE(pushed->hidesBottomBarWhenPushed());
}

TEST_F(AccountBindingsScreenTest, ScreensRenderTheirRows) {
  KWLKVSAlipayModel::shareInstance().alipayBindInfo(&kAlipayOn);
  serveBindings(Value{{"tips", "开播前请完成以下认证"},
                      {"video_certificate_enable", true},
                      {"certificate", {{"status", "approved"}}},
                      {"alipay_username", "a@b.cn"},
                      {"weibo_username", "微博用户"}});
  // Both screens read the same reply and each picks its own part: the tips, certificates and
  // Alipay for the first, the Weibo name for the second.
  const std::pair<const char*, std::shared_ptr<KWLAccBindingsController>> screens[] = {
      {"account_verification.png", std::make_shared<KWLAccAuthenticationController>()},
      {"linked_accounts.png", std::make_shared<KWLThirdPartViewController>()}};
  for (const auto& [name, screen] : screens) {
    show(screen);
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    ASSERT_TRUE(renderer.writePng(png).ok());
    // A floor on the file size catches an empty image but not a wrong layout; the picture is not
    // compared with a reference.
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
    // With KWL_SCREENSHOT_DIR set, a second copy goes to that directory for viewing; otherwise the
    // images stay under the test's data root.
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
  }
}

}  // namespace
}  // namespace kwltest
