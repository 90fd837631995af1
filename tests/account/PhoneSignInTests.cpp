// The phone-number screen, its calling-code picker, the first-login profile and the
// nickname screen: defaults per language, button rules, the countdown on the manual clock,
// the sign-in and binding flows against the fake API server, and their failures.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include <cstdlib>
#include <filesystem>

#include "account/KWLCountryCodeCell.h"
#include "account/KWLCountryCodeViewController.h"
#include "account/KWLLoginButton.h"
#include "account/KWLLoginViewController.h"
#include "account/KWLOptimizeUserViewController.h"
#include "account/KWLPhoneNumberLoginViewController.h"
#include "account/KWLRenameViewController.h"
#include "account/KWLUploadHeaderButton.h"
#include "app/core/KWLUtility.h"
#include "models/account/KWLPhoneNumber.h"
#include "models/app/KWLMedia.h"
#include "photos/KWLPhotoTabBarController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TopBarMessage.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLTabBarViewController.h"
#include "tests/shell/ShellTestSupport.h"

using foundation::Value;
using kwltest::FakeReply;

namespace kwltest {
namespace {

// Drives the phone-number screen, the calling-code picker, the first-login profile and the
// nickname screen through the same taps and key edits a person makes. A test first scripts the
// server's replies, then opens a screen with openFromSignIn() or showBinding(), edits it with
// type() and clear(), and waits for the answer before checking requests, labels and stored state.
// Buttons change on the tap itself, while replies arrive only once the main queue is pumped, so
// checks of the busy state come before any wait. The countdown moves only with advanceSeconds().
const char* kNewUser = R"({"meta": {}, "data": {"session_key": "sk-phone", "is_new": true,
                          "me": {"id": 501, "username": "用户8000"}}})";
// The flag is_new decides the path after sign-in: true leads to the profile screen first, false
// straight to the tab bar. Both replies carry the same session key.
const char* kReturningUser = R"({"meta": {}, "data": {"session_key": "sk-phone", "is_new": false,
                                "me": {"id": 502, "username": "老用户"}}})";

class PhoneSignInTest : public ShellTest {
 protected:
  // Fixes the language so that the default calling code is 86 and the Chinese titles compared
  // below hold. Sending a code succeeds unless a test routes that path again.
  void SetUp() override {
    ShellTest::SetUp();
    foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, "zh-Hans");
    server.route("/api/v4/sendVerificationCode", FakeReply::json(R"({"meta": {}, "data": {}})"));
  }

  // The sign-in screen as the root, its phone button tapped: the phone screen presented
  // in a navigation controller, as the shell's factory builds it.
  std::shared_ptr<KWLPhoneNumberLoginViewController> openFromSignIn() {
    // Kept in the fixture so that a test can later tell whether the sign-in screen is still the
    // window's root.
    login = std::make_shared<KWLLoginViewController>();
    window->setRootViewController(login);
    login->loadViewIfNeeded();
    login->buttonForType(8)->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    settle();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(login->presentedViewControllerShared());
    // Returns null when nothing was presented, and the cast below also gives null for a different
    // screen, so callers assert the result before using it.
    if (!nav) return nullptr;
    return std::dynamic_pointer_cast<KWLPhoneNumberLoginViewController>(nav->viewControllers().front());
  }

  // Modal puts the screen in its own navigation controller over a plain root, with a close button;
  // otherwise it is pushed and has none. The type and the close button are set before the screen
  // is shown, so its titles and bar items can follow them.
  std::shared_ptr<KWLPhoneNumberLoginViewController> showBinding(bool modal) {
    auto screen = std::make_shared<KWLPhoneNumberLoginViewController>();
    screen->setType(KWLPhoneNumberLoginViewController::kTypeBind);
    screen->setShowCloseButton(modal);
    auto root = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(root);
    window->setRootViewController(nav);
    if (modal) root->presentViewController(std::make_shared<ui::NavigationController>(screen), false);
    else nav->pushViewController(screen, false);
    settle();
    return screen;
  }

  // Edits through the first responder as key presses do, so the field's input rules apply. The
  // text is added to what the field already holds; call clear() first to replace it.
  static void type(ui::TextField& field, const std::string& text) {
    field.becomeFirstResponder();
    field.insertText(text);
  }
  // Selecting everything first makes the emptying a single edit, whatever the length of the text.
  static void clear(ui::TextField& field) {
    field.becomeFirstResponder();
    field.selectAll();
    field.deleteBackward();
  }
  static std::string title(ui::Button& b) { return b.titleForState(ui::ControlStates::Normal).value_or(""); }
  // Both conditions must hold, so a button that is dimmed but still takes taps counts as unusable
  // too.
  static bool usable(ui::Button& b) { return b.isUserInteractionEnabled() && b.alpha() == 1; }
  // A request's fields, without the session key the client adds to every request.
  static Value body(const FakeRequest& r) {
    // Callers compare the result with a complete object, so an unexpected extra field fails them
    // as well as a missing one. Only an object can have a key erased, hence the check below.
    Value fields = foundation::parseJson(r.body).value_or(Value());
    if (fields.is_object()) fields.erase("session_key");
    return fields;
  }
  // An empty string stands for no message, which lets a wait poll this without handling null.
  std::string topMessage(ui::ViewController& screen) {
    auto shown = ui::TopBarMessage::current(*screen.view());
    return shown ? shown->text() : "";
  }

  // Set only by openFromSignIn(); it stays null in tests that build their screen another way.
  std::shared_ptr<KWLLoginViewController> login;
};

TEST_F(PhoneSignInTest, TheAppLanguageChoosesTheDefaultCallingCode) {
  struct Row {
    const char* language;
    const char* country;
    const char* code;
  };
  for (const Row& row : {Row{"zh-Hans", "中国", "+ 86"}, Row{"zh-Hant", "台灣", "+ 886"},
                         Row{"en", "United States", "+ 1"}}) {
    SCOPED_TRACE(row.language);
    // Replaces the language from SetUp, and has to come before the screen is opened because the
    // default country is chosen from it.
    foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, row.language);
    auto screen = openFromSignIn();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->countryLabel().text(), row.country);
    EXPECT_EQ(screen->countryCodeLabel().text(), row.code);
    EXPECT_TRUE(screen->phoneNumberTextField().isFirstResponder());
  }
}

// Sending needs a number; confirming needs a number and a code. Emptying the number therefore
// turns both buttons off even though the code is still there.
TEST_F(PhoneSignInTest, ButtonsFollowTheTextsAfterEachEdit) {
  auto screen = openFromSignIn();
  ASSERT_TRUE(screen);
  auto& phone = screen->phoneNumberTextField();
  auto& code = screen->verificationCodeTextField();
  EXPECT_FALSE(usable(screen->sendCodeButton()));
  EXPECT_FALSE(screen->confirmButton().isEnabled());
  type(phone, "13");
  EXPECT_TRUE(usable(screen->sendCodeButton()));
  // Deleting the first of two digits leaves a number to send.
  phone.setSelectedRange({0, 1});
  // The edit itself inserts nothing, so a rule that looked only at the inserted text would turn
  // the button off. It has to judge the text that results, "3".
  phone.deleteBackward();
  EXPECT_EQ(phone.text(), "3");
  EXPECT_TRUE(usable(screen->sendCodeButton()));
  type(code, "1234");
  EXPECT_TRUE(screen->confirmButton().isEnabled());
  EXPECT_EQ(screen->confirmButton().alpha(), 1);
  clear(phone);
  EXPECT_FALSE(usable(screen->sendCodeButton()));
  EXPECT_FALSE(screen->confirmButton().isEnabled());
  EXPECT_EQ(screen->confirmButton().alpha(), 0.6);
  // The phone pad types no letters.
  type(phone, "abc");
  EXPECT_EQ(phone.text(), "");
}

TEST_F(PhoneSignInTest, TheCodeCountsDownOnTheClockAndFreesTheButton) {
  auto screen = openFromSignIn();
  ASSERT_TRUE(screen);
  type(screen->phoneNumberTextField(), "13800138000");
  screen->sendCodeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Checked before anything is pumped: the spinner covers the time from the tap to the server's
  // answer, and the wait below would let that answer in.
  EXPECT_TRUE(screen->codeActivity().isAnimating());
  EXPECT_TRUE(screen->verificationCodeTextField().isFirstResponder());
  ASSERT_TRUE(pumpUntil([&] { return screen->isSending(); }));
  const auto sent = body(server.requestsTo("/api/v4/sendVerificationCode").at(0));
  EXPECT_EQ(sent, (Value{{"calling_code", "86"}, {"line_number", "13800138000"}, {"preferred_language", "zh-Hans"}}));
  // The countdown begins once the server has accepted the request, and its first title is already
  // 59.
  EXPECT_EQ(title(screen->sendCodeButton()), "59s");
  EXPECT_FALSE(screen->codeActivity().isAnimating());
  EXPECT_FALSE(usable(screen->sendCodeButton()));
  advanceSeconds(1);
  EXPECT_EQ(title(screen->sendCodeButton()), "58s");
  // 59 less 1 less 57 leaves 1, shown with two digits.
  advanceSeconds(57);
  EXPECT_EQ(title(screen->sendCodeButton()), "01s");
  // Editing during the countdown does not free the button; emptying the field keeps it off.
  type(screen->phoneNumberTextField(), "1");
  EXPECT_FALSE(usable(screen->sendCodeButton()));
  clear(screen->phoneNumberTextField());
  advanceSeconds(1);
  EXPECT_FALSE(screen->isSending());
  EXPECT_EQ(title(screen->sendCodeButton()), "发验证码");
  EXPECT_TRUE(usable(screen->sendCodeButton()));
  // Neither the edits nor the end of the countdown sends another code; that takes a new tap.
  EXPECT_EQ(server.requestsTo("/api/v4/sendVerificationCode").size(), 1u);
}

TEST_F(PhoneSignInTest, ARefusedNumberShowsTheServersTextAndKeepsTheInput) {
  server.route("/api/v4/sendVerificationCode",
               FakeReply::json(R"({"meta": {"error_message": "该号码不属于所选的国家或地区"}})", 400));
  auto screen = openFromSignIn();
  ASSERT_TRUE(screen);
  type(screen->phoneNumberTextField(), "2015550123");
  screen->sendCodeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The message is the sign that the refusal has been handled, so the button's title and state can
  // be read after it.
  ASSERT_TRUE(pumpUntil([&] { return !topMessage(*screen).empty(); }));
  EXPECT_EQ(topMessage(*screen), "该号码不属于所选的国家或地区");
  EXPECT_EQ(ui::TopBarMessage::log().back().durationSeconds, 2);
  EXPECT_EQ(ui::TopBarMessage::log().back().backgroundColor, ui::Color::rgb255(236, 77, 73));
  EXPECT_EQ(screen->phoneNumberTextField().text(), "2015550123");
  // No countdown starts after a refusal: the title is back to its first text and the person can
  // correct the number and tap again at once.
  EXPECT_EQ(title(screen->sendCodeButton()), "发验证码");
  EXPECT_TRUE(screen->sendCodeButton().isUserInteractionEnabled());
  EXPECT_FALSE(screen->isSending());
}

TEST_F(PhoneSignInTest, AReturningUserSignsInWithTheNumberTheCodeWentTo) {
  server.route("/api/v4/login", FakeReply::json(kReturningUser));
  auto screen = openFromSignIn();
  ASSERT_TRUE(screen);
  type(screen->phoneNumberTextField(), "13800138000");
  screen->sendCodeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return screen->isSending(); }));
  // The field now holds one digit more than the number the code was sent to. The sign-in must
  // still carry 13800138000, since the code belongs to that number.
  type(screen->phoneNumberTextField(), "9");  // edited after the code went out
  type(screen->verificationCodeTextField(), "654321");
  screen->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The title changes on the tap itself, before the request has been answered.
  EXPECT_EQ(title(screen->confirmButton()), "登录中");
  ASSERT_TRUE(waitForRequests("/api/v4/login", 1));
  EXPECT_EQ(body(server.requestsTo("/api/v4/login")[0]),
            (Value{{"calling_code", "86"}, {"line_number", "13800138000"}, {"code", "654321"},
                   {"preferred_language", "zh-Hans"}}));
  // Settling on each turn lets screen transitions finish, as the tab bar may replace the root only
  // after them.
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return std::dynamic_pointer_cast<KWLTabBarViewController>(window->rootViewController()) != nullptr;
  }));
  EXPECT_EQ(KWLUtility::sessionKey(), std::optional<std::string>("sk-phone"));
  EXPECT_EQ(foundation::UserDefaults::standard().integer(KWLLoginTypeKey), 8);
  EXPECT_TRUE(foundation::UserDefaults::standard().boolean(QTXFirstLogin));
}

TEST_F(PhoneSignInTest, ANewUserCompletesTheProfileAndReachesTheTabBar) {
  server.route("/api/v4/login", FakeReply::json(kNewUser));
  // Both replies give the same name, so the stored name is the same whichever of the save and the
  // read-back is answered last.
  server.route("/api/v4/updateMe", FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 501, "username": " 小明 "}}})"));
  server.route("/api/v4/readMe", FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 501, "username": " 小明 "}}})"));
  auto screen = openFromSignIn();
  ASSERT_TRUE(screen);
  type(screen->phoneNumberTextField(), "13800138000");
  type(screen->verificationCodeTextField(), "111111");
  screen->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(waitForRequests("/api/v4/login", 1));
  std::shared_ptr<KWLOptimizeUserViewController> profile;
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    // The profile is presented from the phone screen's navigation controller, not from the sign-in
    // screen, so it is looked for there. The cast keeps the wait going until the right kind of
    // screen appears.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(screen->navigationController()->presentedViewControllerShared());
    if (nav) profile = std::dynamic_pointer_cast<KWLOptimizeUserViewController>(nav->viewControllers().front());
    return profile != nullptr;
  }));
  EXPECT_EQ(window->rootViewController(), login);  // the sign-in screen is not told
  // The session is stored as soon as the server accepts the code, before the profile has been
  // filled in.
  EXPECT_EQ(KWLUtility::sessionKey(), std::optional<std::string>("sk-phone"));
  EXPECT_EQ(profile->title(), "完善用户信息");
  EXPECT_EQ(profile->iconRemindLabel().text(), "点击上传头像");

  // Blanks enable "完成" but send nothing; a nickname goes as typed.
  type(profile->usernameTextField(), "  ");
  EXPECT_TRUE(profile->confirmBtn().isEnabled());
  profile->confirmBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Runs whatever the tap may have queued; without it, finding no request would prove little.
  drainMainQueue();
  EXPECT_TRUE(server.requestsTo("/api/v4/updateMe").empty());
  // Typing adds to the field, so the blanks must go first or they would end up in front of the
  // nickname.
  clear(profile->usernameTextField());
  EXPECT_FALSE(profile->confirmBtn().isEnabled());
  type(profile->usernameTextField(), " 小明 ");
  profile->confirmBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(title(profile->confirmBtn()), "发送中");
  ASSERT_TRUE(pumpUntil([&] {
    return std::dynamic_pointer_cast<KWLTabBarViewController>(window->rootViewController()) != nullptr;
  }));
  // The blanks around the name arrive at the server untrimmed.
  EXPECT_EQ(body(server.requestsTo("/api/v4/updateMe").at(0)).value("username", ""), " 小明 ");
  EXPECT_EQ(KWLUtility::currentUserName(), std::optional<std::string>(" 小明 "));
}

// The status chooses where an error shows: both 400 replies use the label beside the code field,
// the 500 reply its own text at the top. A body that is not JSON is reported as a network problem,
// and a successful reply without a user as a failed sign-in.
TEST_F(PhoneSignInTest, SignInFailuresSayWhatHappenedAndKeepTheInput) {
  auto screen = openFromSignIn();
  ASSERT_TRUE(screen);
  type(screen->phoneNumberTextField(), "13800138000");
  type(screen->verificationCodeTextField(), "000000");
  struct Row {
    const char* name;
    FakeReply reply;
    bool mismatch;        // the label next to the code field
    const char* message;  // else the red top message
  };
  const Row rows[] = {
      {"wrong code", FakeReply::json(R"({"meta": {"error_message": "验证码不正确"}})", 400), true, ""},
      {"expired code", FakeReply::json(R"({"meta": {"error_message": "验证码已失效，请重新获取"}})", 400), true, ""},
      {"server fault", FakeReply::json(R"({"meta": {"error_message": "服务器维护中"}})", 500), false, "服务器维护中"},
      {"not JSON", FakeReply::text("<html>bad gateway</html>", 502), false, "请检查网络连接"},
      {"no user in the reply", FakeReply::json(R"({"meta": {}, "data": {"session_key": "s"}})"), false, "登录失败，请重试"},
  };
  // The server keeps every request of the test, so the expected total has to grow across the rows.
  std::size_t sent = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this, the last entry of the log could be the message of an earlier row.
    ui::TopBarMessage::clearLog();
    server.route("/api/v4/login", row.reply);
    screen->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(screen->confirmButton().isEnabled()) << "the button waits for the answer";
    screen->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);  // a second tap
    ASSERT_TRUE(waitForRequests("/api/v4/login", ++sent));
    // The request reaching the server is too early to look at the screen; the spinner stops once
    // the answer has been handled.
    ASSERT_TRUE(pumpUntil([&] { return !screen->confirmActivity().isAnimating(); }));
    EXPECT_EQ(server.requestsTo("/api/v4/login").size(), sent) << "one request per attempt";
    EXPECT_TRUE(screen->confirmButton().isEnabled());
    // Checked in both directions: the label shows for a wrong or expired code and stays hidden for
    // the other failures.
    EXPECT_EQ(screen->verificationErrorLabel().isHidden(), !row.mismatch);
    if (!row.mismatch) {
      ASSERT_FALSE(ui::TopBarMessage::log().empty());
      EXPECT_EQ(ui::TopBarMessage::log().back().text, row.message);
    }
    EXPECT_EQ(title(screen->confirmButton()), "立即登录");
    EXPECT_EQ(screen->phoneNumberTextField().text(), "13800138000");
    EXPECT_EQ(screen->verificationCodeTextField().text(), "000000");
    EXPECT_FALSE(KWLUtility::sessionKey());
    // Typing in the code field hides the mismatch.
    type(screen->verificationCodeTextField(), "");
    // Takes one zero away and puts it back, two real edits that hide the label and still leave
    // "000000" for the next row.
    screen->verificationCodeTextField().deleteBackward();
    screen->verificationCodeTextField().insertText("0");
    EXPECT_TRUE(screen->verificationErrorLabel().isHidden());
  }
  EXPECT_EQ(window->rootViewController(), login);

  // The number corrected after the failures is the one the next attempt sends.
  clear(screen->phoneNumberTextField());
  // No code was requested in this test, so the number comes from the field at each attempt, unlike
  // in the returning-user test, where it stays with the number the code went to.
  type(screen->phoneNumberTextField(), "13900139000");
  screen->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(waitForRequests("/api/v4/login", ++sent));
  EXPECT_EQ(body(server.requestsTo("/api/v4/login").back()).value("line_number", ""), "13900139000");
}

TEST_F(PhoneSignInTest, BindingReportsHowTheScreenClosed) {
  // Closed with the button before binding.
  auto modal = showBinding(true);
  EXPECT_EQ(modal->title(), "绑定手机号");
  EXPECT_EQ(title(modal->confirmButton()), "绑定");
  // An optional tells a callback that never ran apart from one that reported false.
  std::optional<bool> completed;
  modal->setBindComplete([&](bool bound) { completed = bound; });
  ASSERT_TRUE(modal->navigationItem().rightBarButtonItem());
  modal->navigationItem().rightBarButtonItem()->trigger();
  EXPECT_EQ(completed, std::optional<bool>(false));

  // Pushed and bound: the current user carries the number afterwards.
  storeSession();
  // The reply is the updated user with the number inside; the number checked further down comes
  // from the completion callback.
  server.route("/api/v4/updatePhonenumber",
               FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 42, "username": "tester",
                                  "phonenumber": {"calling_code": "86", "line_number": "13800138000"}}}})"));
  auto pushed = showBinding(false);
  EXPECT_FALSE(pushed->navigationItem().rightBarButtonItem());
  std::optional<bool> bound;
  std::optional<std::string> line;
  int completions = 0;
  // This callback also passes the number, and the pointer is tested because a call may come
  // without one. Counting the calls shows whether the double tap below reports twice.
  pushed->setBindCompletion([&](bool ok, std::shared_ptr<KWLPhoneNumber> phone) {
    ++completions;
    bound = ok;
    if (phone) line = phone->lineNumber();
  });
  type(pushed->phoneNumberTextField(), "13800138000");
  type(pushed->verificationCodeTextField(), "222222");
  pushed->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(title(pushed->confirmButton()), "正在绑定");
  pushed->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);  // a double tap
  ASSERT_TRUE(pumpUntil([&] { return bound.has_value(); }));
  // The wait ends at the first callback; settling gives a second one the chance to arrive before
  // the count is checked.
  settle();
  EXPECT_TRUE(*bound);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(server.requestsTo("/api/v4/updatePhonenumber").size(), 1u);
  EXPECT_EQ(line, std::optional<std::string>("13800138000"));
  // Unlike a sign-in, binding sends no preferred_language, and the exact comparison would fail if
  // it did.
  EXPECT_EQ(body(server.requestsTo("/api/v4/updatePhonenumber").at(0)),
            (Value{{"calling_code", "86"}, {"line_number", "13800138000"}, {"code", "222222"}}));

  // A refusal shows the server's text and keeps the screen.
  server.route("/api/v4/updatePhonenumber", FakeReply::json(R"({"meta": {"error_message": "该手机号码已绑定其他帐号"}})", 400));
  // A fresh screen becomes the root, so neither the title nor the bound state can be left over
  // from the success above.
  auto again = showBinding(false);
  type(again->phoneNumberTextField(), "13800138001");
  type(again->verificationCodeTextField(), "1");
  again->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return topMessage(*again) == "该手机号码已绑定其他帐号"; }));
  EXPECT_FALSE(again->bindSuccess());
  EXPECT_EQ(title(again->confirmButton()), "绑定");
}

TEST_F(PhoneSignInTest, ThePickerListsSortedSectionsAndHandsBackTheChoice) {
  auto screen = openFromSignIn();
  ASSERT_TRUE(screen);
  screen->countryCodeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  auto* nav = screen->navigationController();
  auto picker = std::dynamic_pointer_cast<KWLCountryCodeViewController>(nav->viewControllers().back());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->title(), "国际区号");
  EXPECT_EQ(screen->navigationItem().backBarButtonItem()->title(), "Brimcast");
  auto table = picker->tableView();
  // The sections are not there as soon as the picker is shown, so the checks on the table wait for
  // them.
  ASSERT_TRUE(pumpUntil([&] { return table->numberOfSections() > 0; }));
  EXPECT_EQ(table->sectionIndexTitles(), picker->indexGroups());
  EXPECT_EQ(std::size_t(table->numberOfSections()), picker->indexGroups().size());
  // Every row shows its record; only a section's first row lacks the top line.
  long cyprus = -1, section = -1;
  // Asks the picker for each cell directly, which also covers rows that are not on the screen. The
  // position of one known country is remembered on the way for the tap below.
  for (long s = 0; s < table->numberOfSections(); ++s) {
    for (long r = 0; r < table->numberOfRows(s); ++r) {
      auto cell = std::dynamic_pointer_cast<KWLCountryCodeCell>(picker->cellForRow(*table, {s, r}));
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->lineView().isHidden(), r == 0);
      if (cell->countryLabel().text() == "塞浦路斯") cyprus = r, section = s;
    }
  }
  // Both positions start at -1, so this stops the test before a missing country is used as a row
  // index.
  ASSERT_GE(cyprus, 0);
  auto cell = std::dynamic_pointer_cast<KWLCountryCodeCell>(picker->cellForRow(*table, {section, cyprus}));
  EXPECT_EQ(cell->codeLabel().text(), "357");
  table->userTappedRow({section, cyprus});
  settle();
  // Choosing a row also closes the picker, which brings the same phone screen back to the top.
  EXPECT_EQ(nav->topViewController(), screen.get());
  // The record holds the bare code "357"; the plus sign and the space exist only in the label.
  EXPECT_EQ(screen->countryCode(), (Value{{"country", "塞浦路斯"}, {"code", "357"}}));
  EXPECT_EQ(screen->countryLabel().text(), "塞浦路斯");
  EXPECT_EQ(screen->countryCodeLabel().text(), "+ 357");
}

TEST_F(PhoneSignInTest, ProfileFailuresAndTheAvatar) {
  storeSession();
  server.route("/api/v4/updateMe", FakeReply::json(R"({"meta": {"error_message": "昵称已被占用"}})", 400));
  auto profile = std::make_shared<KWLOptimizeUserViewController>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  // The profile is presented over a plain root here, so the root staying the same after the
  // refusal shows that the tab bar was not opened.
  root->presentViewController(std::make_shared<ui::NavigationController>(profile), false);
  settle();
  type(profile->usernameTextField(), "小明");
  profile->confirmBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return topMessage(*profile) == "昵称已被占用"; }));
  EXPECT_EQ(ui::TopBarMessage::log().back().backgroundColor, ui::Color::rgb255(236, 77, 73));
  EXPECT_EQ(title(profile->confirmBtn()), "完成");
  EXPECT_TRUE(profile->confirmBtn().isUserInteractionEnabled());
  EXPECT_EQ(window->rootViewController(), root);

  // The avatar picker is the photo screens' (uploading type 2) and reports the upload.
  profile->iconViewBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  auto picker = std::dynamic_pointer_cast<KWLPhotoTabBarController>(profile->navigationController()->presentedViewControllerShared());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->uploadingType(), 2);
  // Calls the picker's delegate method directly to report that an upload has begun, so no picture
  // has to be chosen.
  std::dynamic_pointer_cast<KWLPhotoTabBarUpLoadingDelegate>(picker)->uploadingAvatar();
  EXPECT_EQ(profile->iconRemindLabel().text(), "正在上传头像...");
  // Takes the picker away again, so that the alert and the close button below act on the profile
  // screen.
  picker->dismissViewController(false);

  // A notification without a picture changes nothing; with one, the review alert shows.
  foundation::NotificationCenter::defaultCenter().post(KWLChangeAvatarNotification, nullptr);
  EXPECT_FALSE(ui::Application::shared().topAlert());
  auto media = KWLBaseModel::objectWithKeyValues<KWLMedia>(Value{{"image_url", server.origin() + "/avatar.png"}});
  ASSERT_TRUE(media);
  // The notification carries a plain pointer, so media has to stay alive in this scope while it is
  // posted.
  foundation::NotificationCenter::defaultCenter().post(KWLChangeAvatarNotification, media.get());
  ASSERT_TRUE(ui::Application::shared().topAlert());
  EXPECT_EQ(ui::Application::shared().topAlert()->message(), "您的头像将进入审核状态，审核通过后将自动更新");

  // Closing leaves the session stored.
  profile->navigationItem().rightBarButtonItem()->trigger();
  settle();
  // The close button takes the whole presented navigation controller away, not only the profile
  // inside it.
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_TRUE(KWLUtility::sessionKey());
}

TEST_F(PhoneSignInTest, TheNicknameScreenSendsWhatIsTypedAndShowsRefusals) {
  storeSession();
  auto screen = std::make_shared<KWLRenameViewController>();
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  settle();
  EXPECT_EQ(screen->title(), "请设置昵称");
  EXPECT_FALSE(screen->confirmButton().isUserInteractionEnabled());
  type(screen->usernameTextField(), "ab");
  screen->usernameTextField().setSelectedRange({0, 1});
  screen->usernameTextField().deleteBackward();
  EXPECT_TRUE(screen->confirmButton().isUserInteractionEnabled());  // "b" remains
  server.route("/api/v4/updateMe", FakeReply::json(R"({"meta": {"error_message": "昵称长度在2~20之间"}})", 400));
  screen->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return topMessage(*screen) == "昵称长度在2~20之间"; }));
  // The request carries the text left after the deletion, and the username is its only field.
  EXPECT_EQ(body(server.requestsTo("/api/v4/updateMe").at(0)), (Value{{"username", "b"}}));
  EXPECT_EQ(title(screen->confirmButton()), "完成");

  // The same screen is used again after the refusal. The new routes must be in place before the
  // next tap, and both name the user "bob" so that a later read-back cannot bring another name.
  server.route("/api/v4/updateMe", FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 42, "username": "bob"}}})"));
  server.route("/api/v4/readMe", FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 42, "username": "bob"}}})"));
  type(screen->usernameTextField(), "ob");
  screen->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    return std::dynamic_pointer_cast<KWLTabBarViewController>(window->rootViewController()) != nullptr;
  }));
  EXPECT_EQ(KWLUtility::currentUserName(), std::optional<std::string>("bob"));
}

// Each new screen rendered as a person sees it, kept when KWL_SCREENSHOT_DIR is set.
TEST_F(PhoneSignInTest, ScreensRenderWithTheirTexts) {
  storeSession();
  // Draws the window at scale 2 and counts the distinct colours of every third pixel in both
  // directions, about one pixel in nine. More than 12 colours tells a drawn screen from a blank or
  // nearly blank one without comparing it to a stored picture.
  auto render = [&](const std::string& name) {
    settle();
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < renderer.pixelHeight(); y += 3) {
      for (int x = 0; x < renderer.pixelWidth(); x += 3) colours.insert(renderer.pixelAt(x, y));
    }
    EXPECT_GT(colours.size(), 12u) << name;
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      // Creates missing parent folders too, and a folder that already exists is no error, so all
      // four pictures can use the same path.
      std::filesystem::create_directories(keep);
      EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name + ".png").ok());
    }
  };
  auto phone = openFromSignIn();
  ASSERT_TRUE(phone);
  type(phone->phoneNumberTextField(), "13800138000");
  render("phone_sign_in");
  phone->countryCodeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  auto picker = std::dynamic_pointer_cast<KWLCountryCodeViewController>(phone->navigationController()->viewControllers().back());
  ASSERT_TRUE(picker);
  // Rendering before the sections have loaded would picture an empty table.
  ASSERT_TRUE(pumpUntil([&] { return picker->tableView()->numberOfSections() > 0; }));
  render("calling_code_picker");
  // Presented without animation and over the phone screen, so the next picture shows the profile
  // in its final place.
  phone->presentViewController(std::make_shared<ui::NavigationController>(std::make_shared<KWLOptimizeUserViewController>()), false);
  render("first_login_profile");
  // A new root replaces the phone screen and what was presented on it, so the nickname screen is
  // drawn alone.
  window->setRootViewController(std::make_shared<ui::NavigationController>(std::make_shared<KWLRenameViewController>()));
  render("nickname");
}

}  // namespace
}  // namespace kwltest
