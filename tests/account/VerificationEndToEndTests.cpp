// The verification screens against a running kwl-server: the real-name status screen shows
// the photos the server stored (served back over HTTP and loaded by the image loader), a
// VIP application submitted from its screen is stored and approved by the development
// command, and a recorded video certificate is uploaded and waits for review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "account/KWLAccAuthenticationController.h"
#include "account/KWLAccAuthenticationView.h"
#include "account/KWLNetworkingManager+RealNameCertificate.h"
#include "account/KWLNetworkingManager+VIP.h"
#include "account/KWLRealNameStatusViewController.h"
#include "account/KWLVIPAuthenticationCells.h"
#include "account/KWLVIPAuthenticationController.h"
#include "account/KWLVIPAuthenticationViewModel.h"
#include "account/KWLVideoCertViewModel.h"
#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLUtility.h"
#include "models/account/KWLRealNameCertificate.h"
#include "models/account/KWLVIP.h"
#include "models/account/KWLVideoCertificateExtra.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/rx/Error.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/KwlServerProcess.h"

#ifndef KWL_SERVER_BINARY
// Path of the server program, used both to launch it and to run its development commands. The
// guard lets the build supply the path.
#define KWL_SERVER_BINARY ""
#endif

using foundation::Value;

namespace kwltest {
namespace {

// Makes an opaque 64 by 48 picture. The size matters: the status screen test recognises the stored
// photo by these dimensions once it has come back from the server.
std::shared_ptr<const ui::Image> photo(std::uint8_t shade) {
  std::vector<std::uint8_t> rgba(64 * 48 * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // i is a byte offset, four per pixel. Green varies along the buffer, and the modulo keeps it
    // within a byte: pixel 62 (i = 248) gets 248, pixel 63 (i = 252) gets 1. Different shades give
    // the three certificate photos different contents.
    rgba[i] = shade, rgba[i + 1] = static_cast<std::uint8_t>(i % 251), rgba[i + 2] = 90, rgba[i + 3] = 255;
  }
  return ui::Image::fromRGBA(64, 48, rgba.data());
}

// googletest builds a new fixture for each test, so every test that is not skipped launches its
// own server and signs in again.
class VerificationEndToEndTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Skipping inside SetUp returns at once and keeps the test body from running, so backEnd stays
    // null here and must not be used before this check.
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    const std::string serverConfig = dataRoot().path() + "/server-config.json";
    // The login code set here has to equal the one signIn() sends, and the file must exist before
    // the server is launched with it.
    ASSERT_TRUE(foundation::writeFileAtomically(serverConfig, R"({"sms_code": "246810"})").ok());
    serverFolder = dataRoot().path() + "/kwl-server";
    backEnd = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, serverFolder,
                                                 std::vector<std::string>{"--config", serverConfig});
    // The wait comes before origin() is put into the client configuration and before the first
    // request. A fatal failure here also stops the test body from running.
    ASSERT_TRUE(backEnd->waitUntilListening()) << backEnd->stderrText();
    const std::string path = dataRoot().path() + "/e2e-config.json";
    const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001"}},)"
                             R"("info_plist": {"CFBundleName": "kwl", "CFBundleShortVersionString": "2.3.4", "CFBundleVersion": "77"},)"
                             R"("servers": {"domestic": {"production": ")" + backEnd->origin() + R"("}}})";
    ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
    // The client has to load this configuration before signIn(), because that is where the address
    // of the server just launched comes from.
    KWLConfigurationFile::shared().load(path);
    KWLInfoPlistManager::reloadForTesting();
    userId = signIn();
    ASSERT_GT(userId, 0) << backEnd->stderrText();
  }

  // Signs in through the real requests and returns the account's id, or 0 if the reply holds no
  // integer id; SetUp rejects 0. The code is requested and confirmed first, since the login
  // depends on it.
  std::int64_t signIn() {
    bool sent = false;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/sendVerificationCode", Value{{"calling_code", "86"}, {"line_number", "13912340001"}},
        [&](const Value&) { sent = true; }, [](const net::HttpError&) {});
    EXPECT_TRUE(pumpUntil([&] { return sent; }));
    Value reply;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/login", Value{{"calling_code", "86"}, {"line_number", "13912340001"}, {"code", "246810"}},
        [&](const Value& r) { reply = r; }, [](const net::HttpError&) {});
    EXPECT_TRUE(pumpUntil([&] { return reply.is_object(); }));
    storeSession(foundation::textAt(reply, "data.session_key").value_or(""));
    const auto* id = foundation::findPath(reply, "data.me.id");
    // The screens and view models work on the current user. The recorder, for one, names its file
    // after the id: user 42 gets videoCertificate-42.mp4.
    KWLUtility::setCurrentUser(KWLBaseModel::objectWithKeyValues<KWLUser>(*foundation::findPath(reply, "data.me")));
    return id && id->is_number_integer() ? id->get<std::int64_t>() : 0;
  }
  // Runs the server program a second time as a short command on the running server's data folder,
  // and blocks until it ends. For user 7, "--set-vip" and "approved" give "--set-vip 7=approved".
  // True means it exited with 0.
  bool developmentCommand(const std::string& option, const std::string& state) {
    const std::string command = std::string(KWL_SERVER_BINARY) + " --data '" + serverFolder + "/data' " + option + " " +
                                std::to_string(userId) + "=" + state;
    return std::system(command.c_str()) == 0;
  }
  // The screen is pushed above an empty root controller, so the stack has something below it, as
  // in normal use. settle() runs after each step so that one is finished before the next.
  std::shared_ptr<ui::NavigationController> showInNavigation(std::shared_ptr<ui::ViewController> screen) {
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window->setRootViewController(nav);
    settle();
    nav->pushViewController(std::move(screen), false);
    settle();
    return nav;
  }

  std::string serverFolder;
  std::unique_ptr<KwlServerProcess> backEnd;
  std::int64_t userId = 0;
};

TEST_F(VerificationEndToEndTest, StatusScreenShowsTheStoredPhotos) {
  bool submitted = false;
  // Only success is handled: a refused submission leaves submitted false, and the wait below then
  // fails and prints the server's error output.
  auto sub = KWLNetworkingManagerRealNameCertificate::updateRealNameCertificateWithRealName(
                 std::string("张三丰"), std::string("id_card"), std::string("110105194912310021"),
                 {{"credential_front_file", photo(40)}, {"credential_back_file", photo(120)},
                  {"credential_handhold_file", photo(200)}})
                 .subscribe([&](const std::shared_ptr<KWLRealNameCertificate>&) { submitted = true; });
  ASSERT_TRUE(pumpUntil([&] { return submitted; })) << backEnd->stderrText();

  auto screen = std::make_shared<KWLAccAuthenticationController>();
  auto nav = showInNavigation(screen);
  // The row can be tapped only after the authentication data has arrived, as it decides what the
  // tap opens.
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return screen->authentication() != nullptr;
  }));
  screen->mainView().userTappedRow(ui::IndexPath{0, 0});
  settle();
  // If the tap pushed nothing, the last controller is still the authentication screen and the cast
  // gives null.
  auto status = std::dynamic_pointer_cast<KWLRealNameStatusViewController>(nav->viewControllers().back());
  ASSERT_TRUE(status);
  // Each watermark shows once its photo has loaded from the server.
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return !status->handheldWaterMark().isHidden();
  })) << backEnd->stderrText();
  const auto loaded = status->handheldImageView().image();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pixelWidth(), 64);
  EXPECT_EQ(loaded->pixelHeight(), 48);
}

TEST_F(VerificationEndToEndTest, VipApplicationIsStoredAndApproved) {
  auto screen = std::make_shared<KWLVIPAuthenticationController>(std::make_shared<KWLVIPAuthenticationViewModel>(nullptr));
  std::shared_ptr<KWLVIP> committed;
  screen->commitSuccess = [&](const std::shared_ptr<KWLVIP>& v) { committed = v; };
  auto nav = showInNavigation(screen);
  // Hands over the picture and the text directly, without opening a picker or an editor. Both are
  // in place before the submit button is expected to be enabled.
  screen->selectedImage(photo(90), ui::IndexPath{2, 0}, false);
  screen->editViewControllerFinishEditText("独立音乐人");
  ASSERT_TRUE(screen->footer() && screen->footer()->submitButton().isEnabled());
  screen->footer()->submitButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return committed != nullptr;
  })) << backEnd->stderrText();
  EXPECT_EQ(committed->VIPStatus(), 1);
  ASSERT_TRUE(developmentCommand("--set-vip", "approved"));
  std::shared_ptr<KWLVIP> mine;
  // Asks the server again after the command. The object in committed dates from the submission,
  // with status 1, while approval shows as 2 in the new reply.
  auto sub = KWLNetworkingManagerVIP::vipME().subscribe([&](const std::shared_ptr<KWLVIP>& v) { mine = v; });
  ASSERT_TRUE(pumpUntil([&] { return mine != nullptr; }));
  EXPECT_EQ(mine->VIPStatus(), 2);
  EXPECT_EQ(mine->bio(), std::optional<std::string>("独立音乐人"));
  ASSERT_TRUE(mine->credentialMedias());
  EXPECT_EQ(mine->credentialMedias()->size(), 1u);
}

TEST_F(VerificationEndToEndTest, RecordedVideoIsUploadedAndWaitsForReview) {
  // A minimum of one second lets a single tick of the manual clock make the recording ready to
  // stop.
  auto recorder = std::make_shared<KWLVideoCertViewModel>(KWLBaseModel::objectWithKeyValues<KWLVideoCertificateExtra>(
      Value{{"n_seconds_min", 1}, {"n_seconds_max", 30}}));
  int offers = 0, uploaded = 0, failed = 0;
  auto offerSub = recorder->offerUpload.signal().subscribe([&](const std::shared_ptr<const std::string>&) { ++offers; });
  recorder->setupWithVideoCert(nullptr, nullptr, [&] { ++uploaded; }, [&](const rx::Error&) { ++failed; });
  recorder->startRecordOrUploadVideoTimeUp(nullptr);
  // Camera and microphone run in real time, unlike the manual clock, so the test waits for enough
  // material before it moves the clock.
  ASSERT_TRUE(pumpUntil([&] { return recorder->appendedVideoFrames() >= 30 && recorder->appendedAudioBuffers() >= 40; },
                        std::chrono::seconds(30)));
  advanceSeconds(1);
  drainMainQueue();
  // The same method starts and stops. Below the minimum this call would do nothing, so the clock
  // must have advanced first. The upload is offered once the recording is finished.
  recorder->startRecordOrUploadVideoTimeUp(nullptr);
  ASSERT_TRUE(pumpUntil([&] { return offers == 1; }, std::chrono::seconds(30)));
  recorder->uploadVideoCert();
  // Waiting for either outcome lets a failed upload end the wait at once; the next check then
  // tells which one it was.
  ASSERT_TRUE(pumpUntil([&] { return uploaded + failed > 0; })) << backEnd->stderrText();
  EXPECT_EQ(uploaded, 1);
  EXPECT_FALSE(std::filesystem::exists(recorder->videoFilePath()));
  Value bindings;
  // Reads the state back from the server, so the check does not rest on the recorder's own
  // callback.
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getMyAccountBindings", Value::object(), [&](const Value& r) { bindings = r; },
      [](const net::HttpError&) {});
  ASSERT_TRUE(pumpUntil([&] { return bindings.is_object(); }));
  EXPECT_EQ(foundation::textAt(bindings, "data.video_certificate.status"), std::optional<std::string>("waiting"));
  ASSERT_TRUE(developmentCommand("--set-video-certificate", "approved"));
}

}  // namespace
}  // namespace kwltest
