// The broadcaster's room overlay on the live screen, end to end against the local back
// end with its nginx ingest: hidden over the preview until the broadcast starts, then a
// second signed-in user's comment and gift reach the broadcaster's comment list and gift
// lines through the activity poller, and taps on empty parts of the overlay still reach
// the camera view's focus gestures. Writes a picture of the live screen with the overlay
// when KWL_SCREENSHOT_DIR is set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/core/KWLPreferences.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "broadcast/KWLBroadcastOptionViewController.h"
#include "broadcast/KWLBroadcastViewController.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLStartBroadcastView.h"
#include "broadcast/overlay/KWLBroadcastContainerViewController.h"
#include "broadcast/overlay/KWLBroadcasterOrienSupportView.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLVote.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/ui/Button.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "room/KWLCommentTableViewController.h"
#include "room/KWLVoteStartController.h"
#include "room/KWLVoteStartView.h"
#include "room/KWLVotingController.h"
#include "server/app/ServerApp.h"
#include "streaming/Recorder.h"
#include "tests/broadcast/LiveStage.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

// Runs the real broadcaster screen against an in-process server and lets a second user act on the
// broadcast through plain API calls. The fixture starts the server, points the app's configuration
// at it, signs in both users and makes the host the app's current user. The test then presents the
// screen, waits for the preview, starts the broadcast and checks what comes back to the overlay.
// Nothing is pushed into the overlay directly: comments, the gift line and the vote all go to the
// server and return by polling. Each such wait therefore advances the clock while it pumps.
std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             foundation::Clock::current().wallNow().time_since_epoch())
      .count();
}

// Fixture with two users on one server: the host is signed in inside the app, the viewer exists
// only as a session key used by the API client.
class OverlayLiveEndToEndTest : public RoomTest {
 protected:
  // The order is fixed: the machine's abilities are checked first, the server must run before its
  // origin can go into the configuration, and the app must use that configuration before the host
  // is made its current user.
  void SetUp() override {
    RoomTest::SetUp();
    // A broadcaster who answered the photo question on an earlier opening.
    foundation::UserDefaults::standard().setBool(kIsNotFirstRecordBroadcastKey, true);
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    // Server and client get the same time source, so both read the app's clock, also after a test
    // has advanced it.
    server = std::make_unique<kwlserver::ServerApp>(
        servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); }));
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    useConfiguration(path);
    host = servertest::signInWithFixedCode(*client, "13900000041", servertest::kFixedSmsCode);
    viewer = servertest::signInWithFixedCode(*client, "13900000042", servertest::kFixedSmsCode);
    // An id of 0 means that a sign-in did not succeed; every later step needs both accounts.
    ASSERT_TRUE(host.id != 0 && viewer.id != 0);
    // Only the id is filled in. The session key from the server is what lets the app's own
    // requests count as the host's.
    auto user = std::make_shared<KWLUser>();
    user->setUserID(host.id);
    KWLUtility::loginSuccess(user, host.sessionKey);
    KWLUtility::setCurrentUser(user);
    KWLPreferences::sharedInstance().setKWLDisableBroadcastVoteGuideKey(1);

    setUpLiveStage();
    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    // Routes the app's request to close its players to this test's root, without animation, and
    // passes the completion on so the caller's next step still runs.
    KWLShellHooks::setDismissAllVideoPlayers([this](std::function<void()> completion) {
      root->dismissViewController(false, std::move(completion));
    });
  }
  // The screen goes first: its recorder has to stop while the microphone, the hook and the server
  // still exist. SetUp can end before the server or the screen is made, hence the null checks here
  // and in stopLiveScreen.
  void TearDown() override {
    stopLiveScreen(screen);
    screen.reset();
    model.reset();
    KWLShellHooks::setDismissAllVideoPlayers(nullptr);
    media::Microphone::setCurrent(nullptr);
    if (server) server->stop();
    RoomTest::TearDown();
  }
  // Posts with the viewer's session key, so the server sees another user than the one the app is
  // signed in as.
  servertest::Reply asViewer(const std::string& operation, servertest::json body) {
    servertest::RequestOptions options;
    options.sessionKey = viewer.sessionKey;
    return client->post(operation, std::move(body), options);
  }
  // Bodies in list order. A comment without a body is kept as an empty string, so the size still
  // matches the list on screen.
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (const auto& c : overlay()->commentViewController()->commentMutArray()) out.push_back(c->commentBody().value_or(""));
    return out;
  }
  bool listedContains(const std::string& body) {
    const auto lines = listed();
    return std::find(lines.begin(), lines.end(), body) != lines.end();
  }
  // Usable only once the screen has been created; it returns the screen's own pointer, which may
  // still be null.
  const std::shared_ptr<KWLBroadcastContainerViewController>& overlay() const { return screen->roomOverlay(); }

  // Declared before the client, so the client is destroyed first and never outlives the server it
  // talks to.
  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser host, viewer;
  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<KWLBroadcastViewModel> model;
  std::shared_ptr<KWLBroadcastViewController> screen;
};

// Follows one broadcast from preview to vote. The steps build on each other: the viewer can act
// only once there is a broadcast id, and the vote needs the overlay that the start has revealed.
TEST_F(OverlayLiveEndToEndTest, AViewersCommentAndGiftReachTheBroadcastersOverlay) {
  model = std::make_shared<KWLBroadcastViewModel>();
  screen = std::make_shared<KWLBroadcastViewController>(model);
  // Set before presenting, so the recorder is made without a search for a GoPro and uses the
  // default cameras.
  auto environment = std::make_shared<RecorderEnvironment>();
  environment->lookForGoPro = false;
  screen->setRecorderEnvironment(environment);
  root->presentViewController(screen, false);
  ASSERT_TRUE(overlay());
  EXPECT_TRUE(overlay()->view()->isHidden()) << "hidden under the options until the start";
  // The preview needs real time to come up, hence the long limit. Start is tapped only after the
  // state has reached 4.
  ASSERT_TRUE(pumpUntil([&] { return model->steamingState.get() == 4; }, std::chrono::seconds(30)))
      << "state " << model->steamingState.get();

  auto options = screen->optionViewController();
  ASSERT_TRUE(options);
  options->startView()->textField().setText("房间互动测试");
  options->startView()->startButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Two separate waits: first the model reports the broadcast as started, then the overlay becomes
  // visible. The second can come later than the first.
  ASSERT_TRUE(pumpUntil([&] { return model->didStartBroadcast(); }));
  ASSERT_TRUE(pumpUntil([&] { return !overlay()->view()->isHidden(); }));
  EXPECT_FALSE(overlay()->closeButton().isHidden());
  const auto id = model->broadcastID();
  ASSERT_TRUE(id);

  const auto said = asViewer("commentOnBroadcast", {{"broadcast_id", *id}, {"body", "主播晚上好"}, {"type", "text"}});
  ASSERT_EQ(said.status, 200) << said.text;
  // The gift is expected back as an ordinary line, 送了一朵玫瑰 x1, in the comment list, next to the
  // viewer's own comment.
  const auto gave = asViewer("sponsorBroadcast", {{"broadcast_id", *id}, {"sponsor_product_id", 3}});
  ASSERT_EQ(gave.status, 200) << gave.text;

  // The poller asks again after its pause; each pass of the clock lets it.
  ASSERT_TRUE(pumpUntil(
      [&] {
        advanceSeconds(1);
        return listedContains("主播晚上好") && listedContains("送了一朵玫瑰 x1");
      },
      std::chrono::seconds(30)))
      << "listed: " << listed().size();
  // Goes through every line, since finding the rose line does not rule out a second entry for the
  // same gift with the sponsor type.
  for (const auto& line : overlay()->commentViewController()->commentMutArray()) {
    EXPECT_NE(line->commentType(), KWLCommentTypeSponsor) << "the server's gift event is never listed";
  }

  // Empty parts of the overlay let taps through to the camera view's focus gestures.
  auto* under = window->hitTest({187, 170});
  ASSERT_TRUE(under);
  EXPECT_FALSE(under->isDescendantOf(overlay()->view().get()));
  EXPECT_EQ(under->gestureRecognizers().size(), 3u) << "the camera view's focus tap, zoom pinch and camera-switch double tap";
  // The button's centre is converted to window coordinates, because hitTest on the window expects
  // them. This is the counterpart to the empty spot: controls still take their own taps.
  EXPECT_EQ(window->hitTest(overlay()->closeButton().convertPointToView(overlay()->closeButton().bounds().center(),
                                                                        nullptr)),
            &overlay()->closeButton());

  // The vote button starts a vote on the server; the room's next update shows its panel.
  EXPECT_TRUE(overlay()->votingVC()->view()->isHidden());
  overlay()->voteBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The panel may be presented by the overlay or by the screen around it, so both are asked.
  auto presented = overlay()->presentedViewControllerShared();
  if (!presented) presented = screen->presentedViewControllerShared();
  auto panel = std::dynamic_pointer_cast<KWLVoteStartController>(presented);
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->voteEnable());
  advanceSeconds(0.5);
  // The form is filled in only after the durations have arrived.
  ASSERT_TRUE(pumpUntil([&] { return !panel->voteTimeOptArray().empty(); })) << "durations from the server";
  auto& form = panel->voteStartView();
  form.voteBtnsArr()[0]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Types each option one character at a time through insertText, as a keyboard would: "Tea" makes
  // three inserts. The loop splits by bytes, so the texts must stay ASCII.
  for (auto [field, text] : {std::pair{&form.voteOpt1TF(), "Tea"}, std::pair{&form.voteOpt2TF(), "Coffee"}}) {
    field->becomeFirstResponder();
    for (const char* c = text; *c; ++c) field->insertText(std::string(1, *c));
  }
  form.confirmBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Confirming only sends the vote. The panel in the overlay stays hidden until a later poll
  // brings the vote back, so the clock is advanced on each pass.
  ASSERT_TRUE(pumpUntil(
      [&] {
        advanceSeconds(1);
        return !overlay()->votingVC()->view()->isHidden();
      },
      std::chrono::seconds(30)))
      << "the vote reached the overlay";
  ASSERT_TRUE(overlay()->votingVC()->vote());
  EXPECT_EQ(overlay()->votingVC()->vote()->voteStatus(), "voting");

  // Runs only when the variable names a directory; otherwise the test ends with the checks above.
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const char* body : {"今晚唱什么歌？", "来了来了", "主播好漂亮", "从杭州来支持一下，加油！"}) {
      asViewer("commentOnBroadcast", {{"broadcast_id", *id}, {"body", body}, {"type", "text"}});
    }
    // Waits for the comment posted last, so the list is well filled before the picture is taken.
    pumpUntil([&] {
      advanceSeconds(1);
      return listedContains("从杭州来支持一下，加油！");
    });
    // The warning is brought up just before the first picture. Six seconds on the clock then
    // separate it from the second, and each render follows a fresh layout pass.
    overlay()->showWarningViewForDuration(0);
    ui::Renderer renderer(2);
    window->layoutIfNeeded();
    renderer.render(*window);
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/broadcaster_overlay_warning_375x667.png").ok());
    advanceSeconds(6);
    window->layoutIfNeeded();
    renderer.render(*window);
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/broadcaster_overlay_live_375x667.png").ok());
  }
}

}  // namespace
}  // namespace kwltest
