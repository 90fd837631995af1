// A broadcaster shares their live broadcast from the live room, end to end against the
// kwl-server program with its nginx ingest: live from the options panel (whose own share
// goes to WeChat Moments unreported), then the room's details, the share button, the share
// sheet's WeChat item; the WeChat stand-in records the message and answers, and the server
// keeps one share record with the broadcast and the target. A second share is a second
// record; the same answer or report arriving again is not. Writes the sheet as it opens
// from the room in portrait and landscape when KWL_SCREENSHOT_DIR is set.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "broadcast/KWLBroadcastOptionViewController.h"
#include "broadcast/KWLBroadcastViewController.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLStartBroadcastView.h"
#include "broadcast/overlay/KWLBroadcastContainerViewController.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/media/gl/GLContext.h"
#include "platform/net/HttpError.h"
#include "platform/services/LocalSocialSdk.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"
#include "room/KWLBDBroadcasterView.h"
#include "room/KWLBroadcastDetailViewController.h"
#include "sharing/KWLSharePanel.h"
#include "sharing/KWLShareActivityViewController.h"
#include "sharing/KWLShareHelper.h"
#include "sharing/KWLShareWechatManager.h"
#include "streaming/Recorder.h"
#include "tests/broadcast/LiveStage.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

using foundation::Value;

std::int64_t realMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class ShareFromLiveEndToEndTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    foundation::UserDefaults::standard().setBool(kIsNotFirstRecordBroadcastKey, true);
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");

    const std::string serverConfig = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(serverConfig, Value{{"sms_code", servertest::kFixedSmsCode}}.dump()).ok());
    serverFolder = dataRoot().path() + "/kwl-server";
    backEnd = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, serverFolder,
                                                 std::vector<std::string>{"--config", serverConfig});
    ASSERT_TRUE(backEnd->waitUntilListening()) << backEnd->stderrText();
    const std::string clientConfig = dataRoot().path() + "/client-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(clientConfig, servertest::clientConfigurationFor(backEnd->origin())).ok());
    useConfiguration(clientConfig);
    servertest::ApiClient client(backEnd->origin(), realMs);
    host = servertest::signInWithFixedCode(client, "13900000051", servertest::kFixedSmsCode);
    ASSERT_NE(host.id, 0);
    auto user = std::make_shared<KWLUser>();
    user->setUserID(host.id);
    KWLUtility::loginSuccess(user, host.sessionKey);
    KWLUtility::setCurrentUser(user);

    // WeChat on this machine: installed (a test account), answering each share at once
    // through the URL it opens this app with.
    wechat = std::make_shared<services::LocalSocialSdk>(
        services::SocialSite::WeChat, Value{{"wechat", {{"test_account", {{"uid", "open-1"}, {"access_token", "wx-1"}}}}}});
    services::SocialSdk::setShared(services::SocialSite::WeChat, wechat);
    services::SocialSdk::setURLReceiver([](const std::string& url) {
      KWLShareHelper::shareInstance().applicationOpenURL(url, std::nullopt, Value::object());
    });
    KWLShareWechatManager::shareInstance().resetForTesting();
    KWLShareHelper::shareInstance().applicationDidFinishLaunchingWithOptions(Value::object());

    setUpLiveStage();
    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    KWLShellHooks::setDismissAllVideoPlayers([this](std::function<void()> completion) {
      root->dismissViewController(false, std::move(completion));
    });
  }
  void TearDown() override {
    stopLiveScreen(screen);
    screen.reset();
    model.reset();
    KWLShellHooks::setDismissAllVideoPlayers(nullptr);
    services::SocialSdk::setURLReceiver(nullptr);
    KWLShareWechatManager::shareInstance().resetForTesting();
    media::Microphone::setCurrent(nullptr);
    backEnd.reset();
    RoomTest::TearDown();
  }

  void settle() {
    for (int i = 0; i < 4; ++i) {
      drainMainQueue();
      advanceSeconds(0.5);
    }
    drainMainQueue();
  }
  // A tap where the user sees the control: the window must route the point to it.
  void tap(ui::Button& button) {
    window->layoutIfNeeded();
    const auto centre = button.convertPointToView(button.bounds().center(), nullptr);
    ASSERT_EQ(window->hitTest(centre), &button) << "something covers the control";
    button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  }
  const std::shared_ptr<KWLBroadcastContainerViewController>& overlay() const { return screen->roomOverlay(); }

  // Room → details → share: the sheet presented over the live screen.
  std::shared_ptr<KWLShareActivityViewController> openShareSheetFromTheRoom() {
    tap(overlay()->infoBtn());
    settle();
    EXPECT_TRUE(overlay()->isDetailShown());
    auto* broadcaster = dynamic_cast<KWLBDBroadcasterView*>(&overlay()->broadcastDetailVC()->mainView());
    if (!broadcaster) {
      ADD_FAILURE() << "the broadcaster's detail panel";
      return nullptr;
    }
    tap(broadcaster->shareBroadcastBtn());
    settle();
    EXPECT_FALSE(overlay()->isDetailShown()) << "the detail panel slides away before the sheet";
    auto sheet = std::dynamic_pointer_cast<KWLShareActivityViewController>(screen->presentedViewControllerShared());
    EXPECT_TRUE(sheet) << "the share sheet over the live screen";
    return sheet;
  }
  // Taps the network's item in the sheet's panel and waits for the sheet to go.
  void shareTo(const std::shared_ptr<KWLShareActivityViewController>& sheet, KWLShareType type) {
    ASSERT_TRUE(sheet && sheet->currentShareView());
    auto* item = sheet->currentShareView()->buttonForType(type);
    ASSERT_TRUE(item);
    tap(*item);
    ASSERT_TRUE(pumpUntil([&] {
      settle();
      return !screen->presentedViewController();
    }));
  }
  // The server's share records of the broadcast: "kind:target" for each, oldest first.
  std::vector<std::string> shareRecords(std::int64_t broadcastID, std::vector<std::string>* requestIDs = nullptr) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    const std::string path = serverFolder + "/data/kwl-server.sqlite";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      ADD_FAILURE() << "cannot open " << path;
      return out;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    const char* sql =
        "SELECT kind || ':' || COALESCE(target, ''), user_id, COALESCE(request_id, '') FROM broadcast_shares "
        "WHERE broadcast_id = ? ORDER BY id";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_int64(statement, 1, broadcastID);
      while (sqlite3_step(statement) == SQLITE_ROW) {
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        EXPECT_EQ(sqlite3_column_int64(statement, 1), host.id) << "recorded for the broadcaster who shared";
        if (requestIDs) requestIDs->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
      }
    } else {
      ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
  }
  // Posts a report as the app would and waits for the answer; the HTTP status (200 on success).
  int postReport(const Value& body) {
    std::optional<int> status;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/shareBroadcastCallback", body, [&](const Value&) { status = 200; },
        [&](const net::HttpError& e) { status = e.statusCode() ? e.statusCode() : -1; });
    EXPECT_TRUE(pumpUntil([&] { return status.has_value(); }));
    return status.value_or(0);
  }
  void keepShot(const std::string& name) {
    const char* dir = std::getenv("KWL_SCREENSHOT_DIR");
    if (!dir) return;
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    EXPECT_TRUE(renderer.writePng(std::string(dir) + "/" + name + ".png").ok());
  }

  std::unique_ptr<KwlServerProcess> backEnd;
  std::string serverFolder;
  servertest::SignedInUser host;
  std::shared_ptr<services::LocalSocialSdk> wechat;
  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<KWLBroadcastViewModel> model;
  std::shared_ptr<KWLBroadcastViewController> screen;
};

TEST_F(ShareFromLiveEndToEndTest, AShareToWeChatFromTheRoomIsRecordedOnceWithItsTarget) {
  model = std::make_shared<KWLBroadcastViewModel>();
  screen = std::make_shared<KWLBroadcastViewController>(model);
  auto environment = std::make_shared<RecorderEnvironment>();
  environment->lookForGoPro = false;
  screen->setRecorderEnvironment(environment);
  root->presentViewController(screen, false);
  ASSERT_TRUE(pumpUntil([&] { return model->steamingState.get() == 4; }, std::chrono::seconds(30)))
      << "state " << model->steamingState.get() << "\n" << backEnd->stderrText();

  // Live from the options panel, whose WeChat button starts on: the start shares to Moments
  // through the hub without any answer to wait for, so the server records nothing for it.
  auto options = screen->optionViewController();
  ASSERT_TRUE(options);
  options->startView()->textField().setText("分享测试");
  options->startView()->startButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return model->didStartBroadcast(); }));
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return !overlay()->view()->isHidden() && wechat->sentMessages().size() == 1;
  }));
  EXPECT_EQ(wechat->sentMessages()[0].scene, 1) << "Moments";
  const auto id = model->broadcastID();
  ASSERT_TRUE(id);

  // Room → details → share → WeChat friends.
  auto sheet = openShareSheetFromTheRoom();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->shareViewType(), KWLShareActivityViewController::Broadcast);
  EXPECT_EQ(sheet->currentShareView()->shareTypes(), (std::vector<KWLShareType>{9, 4, 2, 3}));
  keepShot("share-from-live-portrait");
  ui::TopBarMessage::clearLog();
  shareTo(sheet, KWLShareTypeWechatFriends);
  ASSERT_EQ(wechat->sentMessages().size(), 2u);
  EXPECT_EQ(wechat->sentMessages()[1].scene, 0) << "a chat";
  EXPECT_EQ(wechat->sentMessages()[1].kind, services::SocialShareMessage::Kind::WebPage);
  ASSERT_TRUE(pumpUntil([&] { return !shareRecords(*id).empty(); })) << backEnd->stderrText();
  std::vector<std::string> requestIDs;
  EXPECT_EQ(shareRecords(*id, &requestIDs), (std::vector<std::string>{"network:wechat"}));
  ASSERT_TRUE(ui::TopBarMessage::current(*screen->view()));
  EXPECT_EQ(ui::TopBarMessage::current(*screen->view())->text(), "分享成功");

  // WeChat hands its answer over once more: the share was already answered.
  services::SocialSdk::openURL(wechat->urlScheme() + "://send?errCode=0");
  settle();

  // A second share from the room is a second record, with its own target.
  sheet = openShareSheetFromTheRoom();
  ASSERT_TRUE(sheet);
  shareTo(sheet, KWLShareTypeWechatMoments);
  ASSERT_TRUE(pumpUntil([&] { return shareRecords(*id).size() >= 2; }));

  // The first report arriving again (the same share) changes nothing; the same share
  // named with another target is refused.
  ASSERT_EQ(requestIDs.size(), 1u);
  ASSERT_FALSE(requestIDs[0].empty()) << "each report names its share";
  EXPECT_EQ(postReport(Value{{"broadcast_id", *id}, {"target", "wechat"}, {"request_id", requestIDs[0]}}), 200);
  EXPECT_EQ(postReport(Value{{"broadcast_id", *id}, {"target", "weibo"}, {"request_id", requestIDs[0]}}), 409);
  requestIDs.clear();
  EXPECT_EQ(shareRecords(*id, &requestIDs), (std::vector<std::string>{"network:wechat", "network:wechat_moments"}));
  ASSERT_EQ(requestIDs.size(), 2u);
  EXPECT_NE(requestIDs[0], requestIDs[1]);
  EXPECT_EQ(wechat->sentMessages().size(), 3u);

  // The sheet as it opens from the room, turned to landscape: the low panel.
  sheet = openShareSheetFromTheRoom();
  ASSERT_TRUE(sheet);
  ui::Device::current().setOrientation(ui::InterfaceOrientation::LandscapeLeft);
  window->setFrame({0, 0, 667, 375});
  screen->view()->setFrame({0, 0, 667, 375});
  sheet->view()->setFrame({0, 0, 667, 375});
  sheet->viewDidLayoutSubviews();
  EXPECT_DOUBLE_EQ(sheet->currentShareView()->frame().height(), 90);
  keepShot("share-from-live-landscape");
  ui::Device::current().setOrientation(ui::InterfaceOrientation::Portrait);
  window->setFrame({0, 0, 375, 667});
  screen->view()->setFrame({0, 0, 375, 667});
  sheet->view()->setFrame({0, 0, 375, 667});
  tap(*sheet->dismissButton());
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return !screen->presentedViewController();
  }));
  EXPECT_EQ(shareRecords(*id).size(), 2u) << "closing the sheet shares nothing";
}

}  // namespace
}  // namespace kwltest
