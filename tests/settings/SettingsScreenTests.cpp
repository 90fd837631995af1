// The settings screen against the fake API server: the rows each kind of user sees, the
// agent row's dot, the cache size and clearing on the real caches folder (a failed read of
// the user still ends the clearing), the language picker and "/api/v4/updateMySettings",
// the night no-disturb switch (the messaging client is told only after the server agreed),
// test mode's confirmation, and the sign-out that leaves no session behind.
#include <gtest/gtest.h>

#include <regex>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Json.h"

#include "app/core/KWLCacheManager.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLSignOutNotification.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/settings/KWLSettingsModel.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "settings/KWLPickerView.h"
#include "settings/KWLSettingsCell.h"
#include "settings/KWLSettingsSwitchCell.h"
#include "settings/KWLSettingsViewController.h"
#include "tests/settings/ScreenshotSupport.h"
#include "tests/shell/ShellTestSupport.h"

using foundation::Value;
namespace fs = std::filesystem;

namespace kwltest {
namespace {

// Runs the real settings controller in a window and compares its rows, alerts, stored defaults and
// outgoing requests with what each test expects. show() makes a user current, pushes the screen
// over a blank root and waits for the cache row to settle; the tests then act through cells,
// selectors or alert buttons and pump the loop until the effect appears. Server replies are set
// per route, and a route replaced in the middle of a test changes the answer to the next request,
// so it has to be replaced before the action that sends it. Hooks installed by a test or by SetUp
// write into the fixture or into locals of the test, which is why TearDown removes them.
Value bodyOf(const FakeRequest& r) { return foundation::parseJson(r.body).value_or(Value()); }

std::shared_ptr<KWLUser> userFrom(const Value& json) { return KWLBaseModel::objectWithKeyValues<KWLUser>(json); }

// Keys of extra land beside "me" inside "data", not inside the user: an extra of
// {"n_braodcasters": 7} gives data {"me": ..., "n_braodcasters": 7}. A key named "me" in extra
// would replace the user.
std::string meReply(const Value& me, const Value& extra = Value::object()) {
  Value data{{"me", me}};
  for (auto it = extra.begin(); it != extra.end(); ++it) data[it.key()] = it.value();
  return Value{{"meta", Value::object()}, {"data", data}}.dump();
}

class SettingsScreenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The session is stored before loadLocalUser() runs, because that call signs in from what is
    // stored; the sign-out test relies on it returning false when nothing is left.
    storeSession();
    KWLUtility::loadLocalUser();
    KWLCacheManager::setImageDiskStore(nullptr);
    // Records every value the messaging client would be given. The lambda holds the fixture's
    // address, so it must not stay installed once the test is over.
    KWLMessagingPushSettings::install({[this](bool on) { pushQuiet.push_back(on); }, nullptr});
  }
  void TearDown() override {
    KWLMessagingPushSettings::install({});
    // The sign-out test installs a hook that counts into its own locals, which are already gone
    // here; a later call through it would write to dead memory.
    KWLShellHooks::setShowLoginScreen(nullptr);
    ShellTest::TearDown();
  }
  // Can be called several times in one test: each call replaces the screen, the navigation
  // controller and the window's root. The readMe route must be set before it, since the screen
  // reads the user when it is shown.
  std::shared_ptr<KWLSettingsViewController> show(const Value& me) {
    KWLUtility::setCurrentUser(userFrom(me));
    screen = std::make_shared<KWLSettingsViewController>();
    screen->setUser(KWLUtility::currentUser());
    nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window->setRootViewController(nav);
    settle();
    nav->pushViewController(screen, false);
    settle();
    // The rows are rebuilt once the user is read and the cache measured: cells are taken after.
    pumpUntil([&] {
      settle();
      // Looked up again on every turn, because a rebuild of the rows can leave an earlier cell
      // detached from the table.
      auto cell = cacheCell();
      // "正在计算" is the text while the size is being computed, so any other text that is not empty
      // is a finished measurement.
      return cell && !cell->detailLabel().text().empty() && cell->detailLabel().text() != "正在计算";
    }, std::chrono::seconds(3));
    // The result of the wait is ignored: after three seconds without a size the screen is returned
    // all the same, and the caller's own checks have to report it.
    return screen;
  }
  // Reads the screen's row models instead of its cells, so rows scrolled out of view are included.
  // The outer list is by section, the inner one by row.
  std::vector<std::vector<std::string>> titles() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& section : screen->dataSourceArray()) {
      out.emplace_back();
      for (const auto& row : section) out.back().push_back(row->titleLabelString());
    }
    return out;
  }
  // The section is asked of the screen because it moves: 2 for an ordinary user, 3 when an agent
  // section stands before it. Gives null if there is no such cell or it is of another class.
  std::shared_ptr<KWLSettingsCell> cacheCell() {
    return std::dynamic_pointer_cast<KWLSettingsCell>(screen->tableView().cellForRow({screen->clearCacheSection(), 0}));
  }
  // In section 1, row 0 is the gift screenshot, row 1 the gold-bar sound and row 2 no-disturb.
  // Gives null when the row holds another kind of cell, so callers assert it before use where a
  // wrong index is possible.
  std::shared_ptr<KWLSettingsSwitchCell> switchCell(long section, long row) {
    return std::dynamic_pointer_cast<KWLSettingsSwitchCell>(screen->tableView().cellForRow({section, row}));
  }
  // The new state is set before the handler is called, as after a user's toggle, so the handler
  // reads the value that was just chosen.
  void flip(KWLSettingsSwitchCell& cell) {
    cell.aSwitch().setOn(!cell.aSwitch().isOn());
    cell.switchValueChanged();
  }
  // The path is relative to the caches folder and missing parent folders are created. The
  // temporary stream closes at the end of its statement, so the whole file is on disk before the
  // screen measures the folder.
  void writeCache(const std::string& relative, std::size_t bytes) {
    fs::path p = fs::path(foundation::DataRoot::shared().caches()) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'c');
  }

  std::shared_ptr<KWLSettingsViewController> screen;
  std::shared_ptr<ui::NavigationController> nav;
  // The values in the order they were passed on; empty means the messaging client was never told
  // anything.
  std::vector<bool> pushQuiet;
};

TEST_F(SettingsScreenTest, EachKindOfUserSeesItsRows) {
  using Sections = std::vector<std::vector<std::string>>;
  const std::vector<std::string> switches{"开启大礼物截屏", "开启金条音效", "开启免打扰"};
  // The name selects the extra checks in the loop as well as labelling failures. cacheSection must
  // equal the index of the "清理缓存" group in expect: in the agent case the groups before it are 0, 1
  // and 2, so it is 3.
  struct Case {
    const char* name;
    const char* variant;
    Value me;
    Sections expect;
    long cacheSection;
  };
  const std::vector<Case> cases{
      {"primary", "com.qtx.qtx", Value{{"id", 42}, {"n_blocking", 3}},
       {{"黑名单", "语言选择", "第三方账号"}, switches, {"清理缓存", "软件信息"}, {"给我们好评"}, {"退出"}}, 2},
      {"international", "tv.zaruderadav", Value{{"id", 42}},
       {{"黑名单", "第三方账号"}, switches, {"清理缓存"}, {"给我们好评"}, {"退出"}}, 2},
      {"agent", "com.qtx.qtx",
       Value{{"id", 42}, {"is_agent", true}, {"agency_relation", {{"status", "accepted"}}}},
       {{"黑名单", "语言选择", "第三方账号"}, switches, {"我旗下的直播台"}, {"清理缓存", "软件信息"}, {"给我们好评"}, {"退出"}}, 3},
      {"invited", "com.qtx.qtx", Value{{"id", 42}, {"agency_relation", {{"status", "invited"}}}},
       {{"黑名单", "语言选择", "第三方账号"}, switches, {"我的经纪人"}, {"清理缓存", "软件信息"}, {"给我们好评"}, {"退出"}}, 3},
      {"tester elsewhere", "com.wennick.wennick", Value{{"id", 42}, {"is_tester", true}},
       {{"黑名单", "语言选择", "第三方账号"}, switches, {"清理缓存", "测试模式"}, {"给我们好评"}, {"退出"}}, 2},
  };
  for (const auto& c : cases) {
    // The variant decides which rows exist, so it is switched before the screen is built.
    useVariant(c.variant);
    // The reply repeats the user given to show(), so the read does not alter the rows under test.
    // The count 7 is sent in every case, but only the agent case looks for it.
    server.route("/api/v4/readMe", FakeReply::json(meReply(c.me, Value{{"n_braodcasters", 7}})));
    show(c.me);
    EXPECT_EQ(titles(), c.expect) << c.name;
    EXPECT_EQ(screen->clearCacheSection(), c.cacheSection) << c.name;
    if (std::string(c.name) == "primary" || std::string(c.name) == "international") {
      keepScreenshot(*window, std::string("settings_") + c.name);
    }
    if (std::string(c.name) == "primary") {
      // The first row is the block list, and its detail is the user's n_blocking of 3 turned into
      // text.
      EXPECT_EQ(screen->dataSourceArray()[0][0]->detailLabelString(), std::optional<std::string>("3"));
      // A configuration without version keys: the footer names the build's version and number.
      EXPECT_TRUE(std::regex_match(screen->footerLabel().text(), std::regex(R"(\S.* v\d+\.\d+\.\d+ \(\d+\))")))
          << screen->footerLabel().text();
    }
    if (std::string(c.name) == "agent") {
      // The 7 is not part of the user passed to show(); it arrives beside "me" in the readMe
      // reply, so the row has to be waited for.
      ASSERT_TRUE(pumpUntil([&] { return screen->dataSourceArray()[2][0]->detailLabelString() == std::optional<std::string>("7"); }));
    }
    if (std::string(c.name) == "invited") {
      auto cell = std::dynamic_pointer_cast<KWLSettingsCell>(screen->tableView().cellForRow({2, 0}));
      ASSERT_TRUE(cell);
      // A pending invitation is shown by the dot in place of a detail text, so exactly one of the
      // two views is visible.
      EXPECT_FALSE(cell->circleView().isHidden());
      EXPECT_TRUE(cell->detailLabel().isHidden());
    }
    if (std::string(c.name) == "tester elsewhere") {
      auto cell = switchCell(2, 1);
      ASSERT_TRUE(cell);
      // The test mode row uses the same cell class as the gift switches. If it counted as one of
      // them, flipping it would be handled as that setting.
      EXPECT_FALSE(cell->isGiftSoundSwitch() || cell->isPreciousGiftShotsSwitch());
    }
  }
}

TEST_F(SettingsScreenTest, CacheSizeAndClearingWorkOnTheCachesFolderAndEndEvenWhenTheUserCannotBeRead) {
  writeCache("a/big.bin", 1572864);  // 1.5 MiB, and the folders' own entries
  server.route("/api/v4/readMe", FakeReply::json(meReply(Value{{"id", 42}})));
  show(Value{{"id", 42}});
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    const std::string text = cacheCell() ? cacheCell()->detailLabel().text() : "";
    // 1572864 / 1048576 is exactly 1.5. Folder entries add a little that depends on the file
    // system: two of 4096 bytes add about 0.008, which rounds to 1.51M.
    return text == "1.50M" || text == "1.51M";
  })) << (cacheCell() ? cacheCell()->detailLabel().text() : "no cell");

  // Replaced only after the size was shown, so the first read succeeded and the read that follows
  // the clearing is the one that fails.
  server.route("/api/v4/readMe", FakeReply::json(R"({"meta": {"error_message": "down"}})", 500));
  // A baseline, so that the later check does not depend on how many reads showing the screen took.
  const auto reads = server.requestsTo("/api/v4/readMe").size();
  screen->performSelector("clearCache:");
  // Checked without pumping: the busy state and its text must be set within the call itself, which
  // is also what lets the second call be turned away.
  EXPECT_TRUE(screen->processing());
  EXPECT_EQ(cacheCell()->detailLabel().text(), "正在清理");
  screen->performSelector("clearCache:");  // ignored while the first runs
  ASSERT_TRUE(pumpUntil([&] { return !screen->processing(); }));
  settle();
  // One read for two calls: had the second call started a clearing of its own, there would be two.
  EXPECT_EQ(server.requestsTo("/api/v4/readMe").size(), reads + 1);
  EXPECT_FALSE(fs::exists(fs::path(foundation::DataRoot::shared().caches()) / "a"));
  EXPECT_EQ(cacheCell()->detailLabel().text(), "0M");
}

TEST_F(SettingsScreenTest, TheLanguagePickerSendsTheChoiceAndStoresWhatTheServerKept) {
  auto& defaults = foundation::UserDefaults::standard();
  // Stored before the screen is shown, so the picker opens on the second row, 正體中文, as checked
  // below.
  defaults.setString(KWLLanguageSettingsKey, "zh-Hant");
  server.route("/api/v4/readMe", FakeReply::json(meReply(Value{{"id", 42}})));
  show(Value{{"id", 42}});
  int changes = 0;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(KWLChangeLanguageNotification,
                                                                              [&](auto&) { ++changes; });
  screen->performSelector("setLanguageCell");
  settle();
  auto picker = screen->pickerView();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->languages(), (std::vector<std::string>{"简体中文", "正體中文"}));
  EXPECT_EQ(picker->pickerView().selectedRow(0), 1);
  // The window is 667 points high and the container 200, so it rests at 467 while open. After a
  // choice it is back at 667, just below the visible area.
  EXPECT_DOUBLE_EQ(picker->containerView().frame().origin.y, 667 - 200);
  EXPECT_DOUBLE_EQ(picker->backgroundView().alpha(), 0.5);
  keepScreenshot(*window, "language_picker");

  // A reply without a language replaces the user but changes nothing else.
  server.route("/api/v4/updateMySettings", FakeReply::json(meReply(Value{{"id", 42}, {"username", "新"}})));
  // Confirmed without moving the wheel, so the request must carry the preselected language,
  // zh-Hant.
  picker->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(waitForRequests("/api/v4/updateMySettings", 1));
  EXPECT_EQ(bodyOf(server.requestsTo("/api/v4/updateMySettings")[0]).value("preferred_language", ""), "zh-Hant");
  // The new name shows that the reply has been handled. Checking for zero changes before that
  // would pass whatever the reply does.
  ASSERT_TRUE(pumpUntil([] { return KWLUtility::currentUser()->userName() == std::optional<std::string>("新"); }));
  EXPECT_EQ(changes, 0);
  settle();
  EXPECT_DOUBLE_EQ(picker->containerView().frame().origin.y, 667);

  server.route("/api/v4/updateMySettings",
               FakeReply::json(meReply(Value{{"id", 42}, {"settings_json", {{"preferred_language", "zh-Hans"}}}})));
  // The picker obtained at the first opening is used again from here on, so the screen has to
  // reopen the same object and not create another.
  screen->performSelector("setLanguageCell");
  settle();
  picker->selectRow(0, false);
  picker->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return changes == 1; }));
  // The request log is not cleared between the two confirmations, so this one is at index 1.
  EXPECT_EQ(bodyOf(server.requestsTo("/api/v4/updateMySettings")[1]).value("preferred_language", ""), "zh-Hans");
  // The default and the row's text follow the reply's settings_json; the earlier reply without it
  // left the language alone.
  EXPECT_EQ(defaults.string(KWLLanguageSettingsKey), std::optional<std::string>("zh-Hans"));
  EXPECT_EQ(screen->dataSourceArray()[0][1]->detailLabelString(), std::optional<std::string>("简体中文"));

  // Cancel reports nothing.
  screen->performSelector("setLanguageCell");
  settle();
  picker->cancelButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  // The condition is never true, so this simply runs the loop for 100 ms and gives an unwanted
  // request time to arrive before the count is taken.
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(server.requestsTo("/api/v4/updateMySettings").size(), 2u);
}

TEST_F(SettingsScreenTest, NightNoDisturbTellsTheMessagingClientOnlyWhatTheServerAccepted) {
  server.route("/api/v4/readMe", FakeReply::json(meReply(Value{{"id", 42}})));
  show(Value{{"id", 42}});
  auto cell = switchCell(1, 2);
  ASSERT_TRUE(cell);
  server.route("/api/v4/updateMySettings", FakeReply::json(R"({"meta": {"error_message": "no"}})", 500));
  flip(*cell);
  // flip() leaves the switch on, so this wait can end only when the screen turns it back after the
  // failed reply.
  ASSERT_TRUE(pumpUntil([&] { return !cell->aSwitch().isOn(); }));
  // The fallback is false, so a request without the key fails the check too.
  EXPECT_EQ(bodyOf(server.requestsTo("/api/v4/updateMySettings")[0]).value("enable_no_disturb_at_night", false), true);
  EXPECT_FALSE(KWLPreferences::sharedInstance().isEnableNoDisturbAtNight());
  EXPECT_TRUE(pushQuiet.empty());

  server.route("/api/v4/updateMySettings", FakeReply::json(meReply(Value{{"id", 42}})));
  flip(*cell);
  ASSERT_TRUE(pumpUntil([&] { return KWLPreferences::sharedInstance().isEnableNoDisturbAtNight(); }));
  EXPECT_TRUE(cell->aSwitch().isOn());
  // Exactly one entry: the accepted change was passed on once, and the refused attempt before it
  // left nothing.
  EXPECT_EQ(pushQuiet, std::vector<bool>{true});
}

TEST_F(SettingsScreenTest, SoundScreenshotAndTestModeSwitches) {
  server.route("/api/v4/readMe", FakeReply::json(meReply(Value{{"id", 42}, {"is_tester", true}})));
  show(Value{{"id", 42}, {"is_tester", true}});
  auto& defaults = foundation::UserDefaults::standard();
  flip(*switchCell(1, 1));
  // Read as an object, not as a boolean, so that a value that was never stored cannot be mistaken
  // for one stored as false.
  EXPECT_EQ(defaults.object(KWLGiftSoundOnKey), std::optional<Value>(true));

  // With the permission still undecided, turning the switch on leads to the system's question, so
  // no alert of the app may be visible.
  permissions->setStatus(services::PermissionKind::Photos, services::PermissionStatus::NotDetermined);
  flip(*switchCell(1, 0));
  EXPECT_TRUE(defaults.boolean(KWLPreciousGiftAutoScreenShotsKey));
  EXPECT_TRUE(ui::Application::shared().visibleAlerts().empty());  // the system asked instead of the tip
  // Turning it off again stores false and brings up the tip, whose button at index 1 opens the
  // system settings.
  flip(*switchCell(1, 0));
  EXPECT_FALSE(defaults.boolean(KWLPreciousGiftAutoScreenShotsKey));
  ASSERT_FALSE(ui::Application::shared().visibleAlerts().empty());
  // The scheme is made openable before the button is tapped, so that the settings address can be
  // opened and recorded.
  ui::Application::shared().setOpenableSchemes({"app-settings"});
  ui::Application::shared().topAlert()->tapButtonAtIndex(1);
  ASSERT_FALSE(ui::Application::shared().openedURLs().empty());
  EXPECT_EQ(ui::Application::shared().openedURLs().back(), KWLOpenSettingsURLString);

  // Row 2 here, while the tester of the other variant in the first test has this switch at row 1:
  // the row depends on the variant.
  auto testMode = switchCell(2, 2);
  ASSERT_TRUE(testMode);
  flip(*testMode);
  ui::Application::shared().topAlert()->tapButtonWithTitle("取消");
  // Flipping only raises the question. Cancelling must undo the switch's visible state as well as
  // leave the preference off.
  EXPECT_FALSE(testMode->aSwitch().isOn());
  EXPECT_FALSE(KWLPreferences::sharedInstance().isTestModeEnabled());
  flip(*testMode);
  ui::Application::shared().topAlert()->tapButtonWithTitle("开启");
  EXPECT_TRUE(testMode->aSwitch().isOn());
  EXPECT_TRUE(KWLPreferences::sharedInstance().isTestModeEnabled());
  // Only turning test mode on needs a confirmation: the preference is off at once, with no alert
  // button tapped.
  flip(*testMode);
  EXPECT_FALSE(KWLPreferences::sharedInstance().isTestModeEnabled());
}

TEST_F(SettingsScreenTest, SignOutLeavesNoSessionAndShowsTheSignInScreen) {
  auto& defaults = foundation::UserDefaults::standard();
  // The login type must survive the sign-out, unlike the two chat flags below, which must be
  // removed.
  defaults.setInteger(KWLLoginTypeKey, 8);
  defaults.setBool("KWLFetchChatGroup", true);
  defaults.setBool("KWLFetchChatFollowerGroup", true);
  // A third-party token is stored so that its absence after the sign-out proves something.
  KWLUtility::saveOAuth(std::string("weibo-token"), std::string("u1"), std::nullopt, std::nullopt);
  int signInScreens = 0, signedOut = 0;
  KWLShellHooks::setShowLoginScreen([&] { ++signInScreens; });
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(KWLUserDidSignOutNotification,
                                                                              [&](auto&) { ++signedOut; });
  server.route("/api/v4/readMe", FakeReply::json(meReply(Value{{"id", 42}})));
  show(Value{{"id", 42}});
  // The screen's own read has to reach the server before the log is cleared; arriving later, it
  // would be counted with the logout request, and the total of one would fail.
  ASSERT_TRUE(waitForRequests("/api/v4/readMe", 1));
  settle();
  server.clearRequests();

  screen->performSelector("showLogoutAlertView");
  ASSERT_TRUE(screen->logoutAlert());
  EXPECT_EQ(screen->logoutAlert()->message(), "你确定要退出吗？");
  screen->logoutAlert()->tapButtonWithTitle("取消");
  EXPECT_TRUE(KWLUtility::hasLoggedIn());

  ASSERT_FALSE(filesHoldingSecret("session-key-1").empty());  // the key is stored, so the check below can fail
  screen->performSelector("showLogoutAlertView");
  screen->logoutAlert()->tapButtonWithTitle("退出");
  // Nothing is pumped between the tap and these checks: the local session ends at once and does
  // not wait for the server's answer.
  EXPECT_FALSE(KWLUtility::hasLoggedIn());
  EXPECT_FALSE(KWLUtility::sessionKey());
  EXPECT_FALSE(KWLUtility::oAuthToken());
  // The push alias is set to an empty string, which differs from having no alias.
  EXPECT_EQ(push->alias(), std::optional<std::string>(""));
  EXPECT_FALSE(defaults.hasKey("KWLFetchChatGroup"));
  EXPECT_FALSE(defaults.hasKey("KWLFetchChatFollowerGroup"));
  EXPECT_EQ(defaults.integer(KWLLoginTypeKey), 8);
  EXPECT_EQ(signInScreens, 1);
  EXPECT_EQ(signedOut, 1);
  // The one request: the server is asked to end the key before it is forgotten.
  ASSERT_TRUE(waitForRequests("/api/v4/logout", 1));
  // The local key is already gone at this point, so the request must have taken its copy before
  // the session was erased.
  EXPECT_EQ(bodyOf(server.requestsTo("/api/v4/logout")[0]).value("session_key", ""), "session-key-1");
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(server.requestCount(), 1u);
  // Nothing of the session is on disk any more, and a relaunch does not sign in.
  EXPECT_TRUE(filesHoldingSecret("session-key-1").empty());
  dataRoot().relaunch();
  // Drops what KWLUtility still holds in memory, so that loadLocalUser() can answer only from what
  // is on disk after the relaunch.
  KWLUtility::resetForTesting();
  EXPECT_FALSE(KWLUtility::loadLocalUser());
}

}  // namespace
}  // namespace kwltest
