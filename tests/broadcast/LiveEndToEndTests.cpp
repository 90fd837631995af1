// Going live end to end against the local back end's own code with its nginx ingest: a user
// whose real name the server requires and has approved taps the centre button of the root
// tab bar, which passes the gates and opens the live screen; the live screen creates the broadcast, publishes with the server's credential, starts on the
// server, pings every 2 s with the statistics, and the server's HTTP-FLV relay of the
// broadcast decodes with ffprobe; closing stops it on the server and ends the capture.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "broadcast/KWLBroadcastFinishedController.h"
#include "broadcast/KWLBroadcastOptionViewController.h"
#include "broadcast/KWLBroadcastViewController.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLBroadSelectGroupController.h"
#include "broadcast/KWLStartBroadcastView.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/chat/KWLChatGroup.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "server/app/ServerApp.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/VerificationStore.h"
#include "shell/KWLTabBarViewController.h"
#include "streaming/Recorder.h"
#include "tests/broadcast/LiveStage.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

// Milliseconds since the epoch, read from foundation::Clock and not from the system directly. The
// server, the API client and the verification record all get their time here, so their timestamps
// agree with each other.
std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             foundation::Clock::current().wallNow().time_since_epoch())
      .count();
}

// Runs a real server inside the test process and points the app at it. The test client and the app
// share one account and session, so the client can ask the server what the app's actions have
// changed.
class LiveEndToEndTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    // A broadcaster who answered the photo question on an earlier opening.
    foundation::UserDefaults::standard().setBool(kIsNotFirstRecordBroadcastKey, true);
    std::string why;
    // Both skips come before the server is created, which is why TearDown() has to check `server`
    // for null.
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    auto options = servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); });
    // With this set an account needs an approved real name before it may go live, so the approval
    // further down is part of the setup.
    options.config.realNameRequired = true;
    server = std::make_unique<kwlserver::ServerApp>(options);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    // The server's origin is known only once it has started. The app's configuration is therefore
    // written after the start, and before the app signs in or opens a screen.
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    useConfiguration(path);
    // The account is made through the server's own sign-in. The id and session key it returns are
    // then given to the app, so that the app's requests count as this user's.
    me = servertest::signInWithFixedCode(*client, "13900000031", servertest::kFixedSmsCode);
    ASSERT_NE(me.id, 0);
    auto user = std::make_shared<KWLUser>();
    user->setUserID(me.id);
    KWLUtility::loginSuccess(user, me.sessionKey);
    KWLUtility::setCurrentUser(user);
    {
      // The reviewer has approved this user's real name.
      auto db = kwlserver::Database::open(server->databasePath(), &error);
      // This is a second handle on the database of the running server. It lives only in this block
      // and is gone before the app's screens are built.
      ASSERT_TRUE(db) << error;
      kwlserver::VerificationStore certificates(*db);
      // The record is first submitted as "waiting" and then approved, the two steps a real
      // application goes through. Both writes have to succeed before the gates will let the user
      // pass.
      certificates.submit({me.id, "王小明", "id_card", "11010519491231002X", "waiting", wallMs()}, wallMs());
      ASSERT_TRUE(certificates.setStatus(me.id, "approved", wallMs()));
    }
    services::PermissionCenter::setShared(std::make_shared<services::FakePermissionCenter>());

    setUpLiveStage();
    auto environment = std::make_shared<RecorderEnvironment>();
    environment->lookForGoPro = false;
    // The tab bar creates the live screen itself, so the test cannot hand it an environment. The
    // default has to be in place before the button is tapped.
    KWLBroadcastViewController::setDefaultRecorderEnvironment(environment);
    root = std::make_shared<KWLTabBarViewController>();
    window->setRootViewController(root);
    // The hook outlives the fixture and captures it, so TearDown() clears it.
    KWLShellHooks::setDismissAllVideoPlayers([this](std::function<void()> completion) {
      root->dismissAllVideoPlayerCompletion(std::move(completion));
    });
  }
  // The live screen is stopped and released while the server still runs, so that its last requests
  // find someone to answer. The shared microphone, permission center and recorder environment are
  // then put back for the tests that follow.
  void TearDown() override {
    stopLiveScreen(screen);
    screen.reset();
    model.reset();
    KWLShellHooks::setDismissAllVideoPlayers(nullptr);
    media::Microphone::setCurrent(nullptr);
    services::PermissionCenter::resetShared();
    KWLBroadcastViewController::setDefaultRecorderEnvironment(nullptr);
    if (server) server->stop();
    RoomTest::TearDown();
  }
  // Asks the server directly, past the app's own state. It reads the model's broadcast id without
  // a check, so the broadcast must have been created before the call.
  servertest::Reply read() {
    servertest::RequestOptions options;
    options.sessionKey = me.sessionKey;
    return client->post("readBroadcast", {{"broadcast_id", *model->broadcastID()}}, options);
  }

  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser me;
  std::shared_ptr<KWLTabBarViewController> root;
  // Both stay null until the test takes them from the tab bar, since the screen exists only after
  // the gates have let the user through.
  std::shared_ptr<KWLBroadcastViewModel> model;
  std::shared_ptr<KWLBroadcastViewController> screen;
};

TEST_F(LiveEndToEndTest, GoesLiveStreamsThroughTheRelayPingsAndStops) {
  window->layoutIfNeeded();
  ASSERT_TRUE(root->recordButton());
  root->recordButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The gates answer in their own time, so the screen is waited for and not expected right after
  // the tap.
  ASSERT_TRUE(pumpUntil([&] { return root->broadcastViewController() != nullptr; }))
      << "the gates let a verified user through";
  screen = root->broadcastViewController();
  model = screen->viewModel();
  ASSERT_TRUE(screen->navigationController());
  EXPECT_TRUE(screen->navigationController()->isNavigationBarHidden()) << "the live screen fills the window";
  // Publishing has to be up before the start button is tapped. The long limit leaves room for the
  // real recorder, encoder and nginx to get going.
  ASSERT_TRUE(pumpUntil([&] { return model->steamingState.get() == 4; }, std::chrono::seconds(30)))
      << "the server's nginx accepts the credential; state " << model->steamingState.get();
  EXPECT_FALSE(model->username().empty());

  auto options = screen->optionViewController();
  ASSERT_TRUE(options);
  options->startView()->textField().setText("本地直播测试");
  options->startView()->startButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return model->didStartBroadcast(); }));
  // didStartBroadcast() tells only what the app believes; this reply shows whether the server
  // holds the broadcast as live under the typed title.
  const auto live = read();
  ASSERT_EQ(live.status, 200) << live.text;
  EXPECT_EQ(live.data()["broadcast"]["is_live"], true) << live.text;
  EXPECT_EQ(live.data()["broadcast"]["title"], "本地直播测试");
  // A missing key gives the empty default, and the next check then stops the test with the whole
  // reply in its message.
  const std::string flv = live.data()["broadcast"].value("flv_play_url", "");
  ASSERT_FALSE(flv.empty()) << live.text;

  int exitCode = -1;
  // `timeout` ends ffprobe after 30 seconds with a non-zero exit code, so a relay that sends
  // nothing fails the test instead of hanging it. The csv output with p=0 prints bare codec names,
  // one per stream, which the searches below look for.
  const std::string streams =
      runCommand("timeout 30 ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + flv + "'", &exitCode);
  EXPECT_EQ(exitCode, 0) << streams;
  EXPECT_NE(streams.find("h264"), std::string::npos) << streams;
  EXPECT_NE(streams.find("aac"), std::string::npos) << streams;

  // Time moves by one interval per round, and the next step waits until the ping is answered. Two
  // pings are therefore never under way together, and the count has to be 1 and then 2.
  for (int ping = 1; ping <= 2; ++ping) {
    advanceSeconds(KWLBroadcastViewModel::kPingIntervalSeconds);
    ASSERT_TRUE(pumpUntil([&] { return model->answeredPingCount() == ping; })) << "ping " << ping;
  }
  EXPECT_FALSE(model->isPingFailTimerArmed()) << "the server accepted the pings with the statistics";

  screen->dismiss();
  ASSERT_TRUE(pumpUntil([&] { return screen->didEndSession(); }, std::chrono::seconds(20)));
  // The stop request reaches the server in its own time, so the state is read again until it
  // changes. The status is checked first, so an error reply is not searched for a broadcast.
  ASSERT_TRUE(pumpUntil([&] {
    const auto r = read();
    return r.status == 200 && r.data()["broadcast"]["is_live"] == false;
  })) << "the broadcast ends on the server";
  advanceSeconds(1);  // the live screen's animated dismissal ends
  ASSERT_TRUE(pumpUntil([&] { return std::dynamic_pointer_cast<KWLBroadcastFinishedController>(
                                         root->presentedViewControllerShared()) != nullptr; }));
}

// The chat-group chooser against the local back end: the groups the user created come
// page by page through the server's next-page paths until the server names none.
class GroupChooserServerTest : public RoomTest {
 protected:
  // No video is published here, so the ingest stays off and the test needs neither nginx nor a GL
  // context to run.
  void SetUp() override {
    RoomTest::SetUp();
    // A broadcaster who answered the photo question on an earlier opening.
    foundation::UserDefaults::standard().setBool(kIsNotFirstRecordBroadcastKey, true);
    auto options = servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); });
    options.startIngest = false;
    server = std::make_unique<kwlserver::ServerApp>(options);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    useConfiguration(path);
    me = servertest::signInWithFixedCode(*client, "13900000051", servertest::kFixedSmsCode);
    // The second account is there only to be the other member of the groups that the first one
    // creates.
    member = servertest::signInWithFixedCode(*client, "13900000052", servertest::kFixedSmsCode);
    ASSERT_NE(me.id, 0);
    auto user = std::make_shared<KWLUser>();
    user->setUserID(me.id);
    KWLUtility::loginSuccess(user, me.sessionKey);
    KWLUtility::setCurrentUser(user);
  }
  void TearDown() override {
    if (server) server->stop();
    RoomTest::TearDown();
  }
  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser me, member;
};

TEST_F(GroupChooserServerTest, PagesThroughTheGroupsTheUserCreated) {
  // Two more than a page holds, so the list needs exactly one further page and that page has two
  // rows.
  const int total = kwlserver::kPageSize + 2;
  servertest::RequestOptions options;
  options.sessionKey = me.sessionKey;
  // The number in the name is the order of creation: 0 is the oldest group and total - 1 the
  // newest. The checks at the end read the server's sort order from it.
  for (int i = 0; i < total; ++i) {
    const auto made = client->post("createConversation", {{"user_ids", {member.id}}, {"name", "直播群" + std::to_string(i)}}, options);
    ASSERT_EQ(made.status, 200) << made.text;
  }
  auto chooser = std::make_shared<KWLBroadSelectGroupController>();
  // Stays empty until the chooser hands over groups, so the later check on it also shows that
  // confirming called the block.
  KWLBroadSelectGroupController::Groups chosen;
  chooser->setSelectedGroupBlock([&](KWLBroadSelectGroupController::Groups groups) { chosen = std::move(groups); });
  auto holder = std::make_shared<KWLBaseNavigationController>(std::make_shared<ui::ViewController>());
  window->setRootViewController(holder);
  holder->pushViewController(chooser, false);
  window->layoutIfNeeded();
  ASSERT_TRUE(pumpUntil([&] { return chooser->groups().size() == static_cast<std::size_t>(kwlserver::kPageSize); }));
  ASSERT_TRUE(chooser->nextURL());
  // Ticked before the second page is asked for, so this mark has to survive the new rows.
  chooser->tableView().userTappedRow({0, 0});

  ui::TableView& table = chooser->tableView();
  // Measured while only the first page is shown. The two offsets after it end exactly there, and
  // that movement is what makes the chooser ask for the next page.
  const double end = std::max(0.0, table.contentSize().height - table.bounds().size.height);
  table.setContentOffset({0, end - 1});
  table.setContentOffset({0, end});
  ASSERT_TRUE(pumpUntil([&] { return chooser->groups().size() == static_cast<std::size_t>(total); }));
  EXPECT_FALSE(chooser->nextURL()) << "the server's last page ends the list";
  // The last row of the second page, which holds the oldest group. Together with row 0 the choice
  // now spans both pages.
  chooser->tableView().userTappedRow({0, total - 1});
  chooser->confirmSelection();
  ASSERT_TRUE(chosen);
  ASSERT_EQ(chosen->size(), 2u);
  // Row 0 holds the group made last and row total - 1 the one made first, so the names end in
  // total - 1 and 0, in that order.
  EXPECT_EQ((*chosen)[0]->groupName(), "直播群" + std::to_string(total - 1)) << "newest first";
  EXPECT_EQ((*chosen)[1]->groupName(), "直播群0");
  EXPECT_EQ((*chosen)[1]->groupOwnerID(), me.id);
}

}  // namespace
}  // namespace kwltest
