// The record button of a user the server asks for a real name, against the real kwl-server:
// the gate leads to the real-name form, the form is filled and submitted with three JPEG
// photos, the reviewer's approval (the server's development command) lets the next tap
// through. The personal data stays out of every log and leaves no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "account/KWLCertificatePickerView.h"
#include "account/KWLRealNameAuthPhotoStepViewController.h"
#include "account/KWLRealNameAuthStepOneViewController.h"
#include "account/KWLRealNameAuthenticationInputView.h"
#include "account/KWLRealNameViewModel.h"
#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLUtility.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLTabBarViewController.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/KwlServerProcess.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

constexpr const char* kName = "王小明";
constexpr const char* kNumber = "11010519491231002X";

// Builds an opaque 64 by 48 image whose red channel is the given shade. Green follows the byte
// offset: pixel 0 gets 0, pixel 62 gets 248 and pixel 63 (offset 252) wraps to 1, so the picture
// is not one flat colour.
std::shared_ptr<const ui::Image> photo(std::uint8_t shade) {
  std::vector<std::uint8_t> rgba(64 * 48 * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = shade, rgba[i + 1] = static_cast<std::uint8_t>(i % 251), rgba[i + 2] = 90, rgba[i + 3] = 255;
  }
  return ui::Image::fromRGBA(64, 48, rgba.data());
}

// Gives the test its own server process, with its data below dataRoot(), and points the app's
// configuration at it. SetUp must finish before signIn() or launch() is used, since both talk to
// the configured origin.
class RealNameEndToEndTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The skip returns from SetUp at once, so backEnd stays null, and googletest then leaves the
    // test body out.
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    const std::string serverConfig = dataRoot().path() + "/server-config.json";
    // real_name_required closes the gate for a new user. The fixed sms_code must equal the code
    // that signIn() posts, otherwise the login is refused.
    ASSERT_TRUE(foundation::writeFileAtomically(serverConfig, R"({"real_name_required": true, "sms_code": "246810"})").ok());
    serverFolder = dataRoot().path() + "/kwl-server";
    backEnd = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, serverFolder,
                                                 std::vector<std::string>{"--config", serverConfig});
    // A fatal failure here ends SetUp and keeps the body from running, so no request goes to a
    // server that did not start.
    ASSERT_TRUE(backEnd->waitUntilListening()) << backEnd->stderrText();
    const std::string path = dataRoot().path() + "/e2e-config.json";
    // The adjacent raw literals are joined before the first plus is applied, so the server's
    // origin lands inside the quotes of the production entry.
    const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001"}},)"
                             R"("info_plist": {"CFBundleName": "kwl", "CFBundleShortVersionString": "2.3.4", "CFBundleVersion": "77"},)"
                             R"("servers": {"domestic": {"production": ")" + backEnd->origin() + R"("}}})";
    ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
    // The load comes before the reload because the info_plist values are part of the file just
    // written.
    KWLConfigurationFile::shared().load(path);
    KWLInfoPlistManager::reloadForTesting();
  }

  // Signs a new phone user in on the server and keeps the session as the app would.
  std::int64_t signIn() {
    // The error callbacks are empty, so a refused request shows up as a pumpUntil that runs out.
    // The checks are EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value; the caller asserts on the returned id instead.
    bool sent = false;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/sendVerificationCode", foundation::Value{{"calling_code", "86"}, {"line_number", "13912340000"}},
        [&](const foundation::Value&) { sent = true; }, [](const net::HttpError&) {});
    EXPECT_TRUE(pumpUntil([&] { return sent; })) << backEnd->stderrText();
    foundation::Value reply;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/login", foundation::Value{{"calling_code", "86"}, {"line_number", "13912340000"}, {"code", "246810"}},
        [&](const foundation::Value& r) { reply = r; }, [](const net::HttpError&) {});
    // The reply starts as null and turns into an object only when the success callback has run.
    EXPECT_TRUE(pumpUntil([&] { return reply.is_object(); }));
    storeSession(foundation::textAt(reply, "data.session_key").value_or(""));
    const auto* id = foundation::findPath(reply, "data.me.id");
    // A missing or non-integer id becomes 0, which the test rejects with its check for an id above
    // 0.
    return id && id->is_number_integer() ? id->get<std::int64_t>() : 0;
  }

  // Null as long as the root controller is something other than the tab bar, which lets the test
  // poll it after launch().
  std::shared_ptr<KWLTabBarViewController> tabBar() {
    return std::dynamic_pointer_cast<KWLTabBarViewController>(delegate->window()->rootViewController());
  }
  // Needs an existing tab bar. The cast gives null both when nothing is presented and when the
  // presented controller is not a navigation controller.
  ui::NavigationController* flow() { return dynamic_cast<ui::NavigationController*>(tabBar()->presentedViewController()); }
  template <class Screen>
  std::shared_ptr<Screen> top() {
    // Yields null for a closed flow, an empty stack or a top screen of another type, so it can be
    // polled while screens change.
    auto* nav = flow();
    return nav && !nav->viewControllers().empty() ? std::dynamic_pointer_cast<Screen>(nav->viewControllers().back())
                                                  : nullptr;
  }

  // Kept after SetUp because the test inspects the stored photos and the database there and passes
  // the folder to the approval command.
  std::string serverFolder;
  std::unique_ptr<KwlServerProcess> backEnd;
};

TEST_F(RealNameEndToEndTest, AnUnverifiedUserIsLedThroughTheFormAndPassesOnceApproved) {
  // The session has to be stored before launch(), so that the app starts as this user.
  const std::int64_t userId = signIn();
  ASSERT_GT(userId, 0);
  launch();
  ASSERT_TRUE(pumpUntil([&] { return tabBar() != nullptr; }));
  permissions->setStatus(services::PermissionKind::Location, services::PermissionStatus::Authorized);

  tabBar()->broadcastButtonClicked();
  ASSERT_TRUE(pumpUntil([&] { return ui::Application::shared().topAlert() != nullptr; })) << backEnd->stderrText();
  ui::Application::shared().topAlert()->tapButtonWithTitle("去认证");
  settle();
  auto one = top<KWLRealNameAuthStepOneViewController>();
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->isFromBroadcast());

  // Step one: the server's types fill the picker; its first is chosen when it opens.
  auto& input = one->inputView();
  input.nameTextField().becomeFirstResponder();
  input.nameTextField().insertText(kName);
  input.IDTextField().becomeFirstResponder();
  input.IDTextField().insertText(kNumber);
  // Name and number are filled in, but without a document type the button stays off.
  EXPECT_FALSE(one->nextButton().isEnabled());
  input.tapAction();
  settle();
  ASSERT_EQ(one->pickerView().dataArray().size(), 2u);
  // No row was picked by hand: confirming takes the type that was chosen on opening, hence the
  // label checked below.
  one->pickerView().confirmButtoAction();
  settle();
  EXPECT_EQ(input.IDTypeLabel().text(), "身份证");
  ASSERT_TRUE(one->nextButton().isEnabled());
  one->nextButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);

  // Steps two to four: one photo each; step four submits.
  std::shared_ptr<KWLRealNameAuthPhotoStepViewController> step;
  for (int n = 2; n <= 4; ++n) {
    // After a tap the previous photo screen may still be on top, so the step number is compared as
    // well as the type. Waiting for step 3, for example, ignores the step 2 screen.
    ASSERT_TRUE(pumpUntil([&] {
      settle();
      step = top<KWLRealNameAuthPhotoStepViewController>();
      return step && step->step() == n;
    })) << n << backEnd->stderrText();
    EXPECT_FALSE(step->nextButton().isEnabled());
    // The shades are 120, 180 and 240, which all fit in a byte.
    step->selectedImage(photo(static_cast<std::uint8_t>(60 * n)));
    ASSERT_TRUE(step->nextButton().isEnabled());
    step->nextButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  }
  // The flow counts as finished once nothing is presented over the tab bar. The message text, with
  // its lambda, is built only if the wait fails.
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return tabBar()->presentedViewController() == nullptr;
  })) << "still on step " << (step ? step->step() : 0) << ", messages shown: " << [] {
    std::string texts;
    for (const auto& record : ui::TopBarMessage::log()) texts += "\"" + record.text + "\" ";
    return texts;
  }() << backEnd->stderrText();
  bool told = false;
  // The comparison and the offset test bind tighter than the assignment, so one single record must
  // match both the text and the offset.
  for (const auto& record : ui::TopBarMessage::log()) told |= record.text == "提交成功，正在审核" && record.offsetY == 64;
  EXPECT_TRUE(told);

  // The server keeps three JPEG files, readable by itself only, and nothing half-written.
  const std::string photos = serverFolder + "/data/certificates/" + std::to_string(userId);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(photos)) {
    names.push_back(entry.path().filename().string());
    // An unreadable file turns into empty text and fails the check for the two bytes that open a
    // JPEG.
    const auto bytes = foundation::readFile(entry.path().string()).valueOr("");
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xD8", 2)) << entry.path();
    // Masking with perms::all drops the special bits; what remains must be exactly read and write
    // for the owner (0600).
    EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // Directory order is unspecified, hence the sort. Comparing the whole list also catches any
  // extra file left behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"back.jpeg", "front.jpeg", "handhold.jpeg"}));
  // No copy of the name or number anywhere but the server's database, and in no log.
  for (const std::string& secret : {std::string(kName), std::string(kNumber)}) {
    // rfind with position 0 is a prefix test, so SQLite's companion files, such as one ending in
    // -wal, are accepted too.
    for (const auto& file : filesContaining(secret)) {
      EXPECT_EQ(file.rfind(serverFolder + "/data/kwl-server.sqlite", 0), 0u) << file;
    }
    for (const auto& line : logs) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }

  // Waiting: the gate says so. Approved by the development command: the gate opens.
  ui::TopBarMessage::clearLog();
  tabBar()->broadcastButtonClicked();
  // The log was emptied before this tap, so a match must come from the new attempt.
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& record : ui::TopBarMessage::log()) {
      if (record.text == "正在审核，请耐心等待") return true;
    }
    return false;
  }));
  // Runs the same binary as a second process on the live server's data folder. std::system returns
  // after the command ends, so the approval is stored before the next tap.
  const std::string command = std::string(KWL_SERVER_BINARY) + " --data '" + serverFolder + "/data' --set-real-name " +
                              std::to_string(userId) + "=approved";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  tabBar()->broadcastButtonClicked();
  ASSERT_TRUE(pumpUntil([&] { return tabBar()->broadcastViewController() != nullptr; })) << backEnd->stderrText();
}

}  // namespace
}  // namespace kwltest
