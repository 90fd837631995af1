// The room's client code against the real local back end (kwl-server's code on 127.0.0.1
// with SQLite): the viewer's poller and comment calls on one side, the broadcaster on the
// other. Each sees the other's comments within one poll interval, the viewer's hearts reach
// the broadcaster's poller, and a paid comment is charged once and reaches both. A vote
// started from the broadcaster's sheet reaches the viewer's panel, the viewer's gifts for an
// option are its votes on both panels, and the server ends it at its deadline.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/room/KWLVote.h"
#include "models/room/KWLVoteOption.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TopBarMessage.h"
#include "room/KWLBDPlayerView.h"
#include "room/KWLBroadcastActivities.h"
#include "room/KWLBroadcastDetailViewController.h"
#include "room/KWLVoteGoldBarLabel.h"
#include "room/KWLVoteProgressView.h"
#include "room/KWLVoteStartController.h"
#include "room/KWLVoteStartView.h"
#include "room/KWLVoteVotingTimeView.h"
#include "room/KWLVoteVotingView.h"
#include "room/KWLVotingController.h"
#include "room/KWLVotingControllerDelegate.h"
#include "server/app/ServerApp.h"
#include "server/development/DevelopmentCommands.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/server/ServerTestSupport.h"

namespace kwltest {
namespace {

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             foundation::Clock::current().wallNow().time_since_epoch())
      .count();
}

// A room that hands each broadcast's vote to its voting panel, as the overlays do.
class PanelRoom : public RecordingActivities, public KWLVotingControllerDelegate {
 public:
  explicit PanelRoom(bool canVote) : panel(std::make_shared<KWLVotingController>()) { panel->setCanVote(canVote); }
  void broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) override {
    if (broadcast && broadcast->vote()) panel->updateWithVote(broadcast->vote());
    RecordingActivities::broadcastActivitiesUpdateBroadcast(broadcast);
  }
  void votingControllerVoteWithVoteOption(const std::shared_ptr<KWLVoteOption>& option) override { chosen = option; }
  std::string numbers() {
    auto& v = panel->voteView();
    return v.optTitle1Label().text() + "=" + v.optGoldBar1Label().text() + " " + v.optTitle2Label().text() + "=" +
           v.optGoldBar2Label().text();
  }
  std::shared_ptr<KWLVotingController> panel;
  std::shared_ptr<KWLVoteOption> chosen;
};

class RoomServerTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    auto options = servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); });
    options.startIngest = false;
    options.config.initialBars = 3;
    options.config.activitiesPollMs = 1500;
    server = std::make_unique<kwlserver::ServerApp>(options);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    useConfiguration(path);
    host = signIn("13900000021");
    viewer = signIn("13900000022");
    const auto created = call(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    ASSERT_EQ(created.status, 200) << created.text;
    broadcastID = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", broadcastID}}).status, 200);
  }
  void TearDown() override {
    for (auto& p : pollers) p->broadcastActiveitiesEnd();
    server->stop();
    RoomTest::TearDown();
  }
  servertest::SignedInUser signIn(const std::string& line) {
    return servertest::signInWithFixedCode(*client, line, servertest::kFixedSmsCode);
  }
  servertest::Reply call(const servertest::SignedInUser& who, const std::string& op, servertest::json body) {
    servertest::RequestOptions options;
    options.sessionKey = who.sessionKey;
    return client->post(op, std::move(body), options);
  }
  // The app as `who`: its session and current user.
  void useApp(const servertest::SignedInUser& who) {
    auto user = std::make_shared<KWLUser>();
    user->setUserID(who.id);
    user->setUserName(std::string("app user"));
    KWLUtility::loginSuccess(user, who.sessionKey);
    KWLUtility::setCurrentUser(user);
  }
  std::shared_ptr<KWLBroadcastActivities> startPoller(const std::shared_ptr<RecordingActivities>& delegate) {
    auto poller = KWLBroadcastActivities::make();
    poller->setDelegate(delegate);
    poller->broadcastActiveitiesStart(broadcastID);
    pollers.push_back(poller);
    return poller;
  }
  // Moves the clock to the next poll, waits for its reply, and lets its items play out
  // over the interval (stopping just short of the poll after it).
  void pollNow(const std::shared_ptr<KWLBroadcastActivities>& poller, const std::shared_ptr<RecordingActivities>& d) {
    const std::size_t before = d->events.size();
    auto replied = [&] {
      for (std::size_t i = before; i < d->events.size(); ++i) {
        if (d->events[i].rfind("broadcast:", 0) == 0) return true;
      }
      return false;
    };
    for (int i = 0; i < 2000 && poller->requestsInFlight() == 0 && !replied(); ++i) {
      advance(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(pumpUntil(replied));
    advance(std::chrono::milliseconds(1499));
  }
  bool appCall(rx::Signal<net::HttpReply> signal) {
    bool done = false, ok = false;
    auto d = signal.subscribe([&](const net::HttpReply&) { ok = true; }, [&](const rx::Error&) { done = true; },
                              [&] { done = true; });
    pumpUntil([&] { return done || ok; });
    return ok;
  }
  static std::vector<std::string> withPrefix(const std::vector<std::string>& events, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    }
    return out;
  }

  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser host, viewer;
  std::int64_t broadcastID = 0;
  std::vector<std::shared_ptr<KWLBroadcastActivities>> pollers;
};

TEST_F(RoomServerTest, ViewerAndBroadcasterSeeEachOtherWithinOnePollInterval) {
  // The viewer's app polls the room.
  useApp(viewer);
  auto atViewer = std::make_shared<RecordingActivities>();
  auto viewerPoller = startPoller(atViewer);
  pollNow(viewerPoller, atViewer);

  // Both speak; the viewer also taps hearts and sends a paid comment.
  ASSERT_EQ(call(host, "commentOnBroadcast", {{"broadcast_id", broadcastID}, {"body", "welcome"}}).status, 200);
  ASSERT_TRUE(appCall(KWLNetworkingManagerBroadcast::sendCommentToBroadcastByID(broadcastID, "hi host", "text")));
  ASSERT_TRUE(appCall(KWLNetworkingManagerBroadcast::sendCommentToBroadcastByID(broadcastID, "paid hi", "charge")));
  ASSERT_TRUE(appCall(KWLNetworkingManagerBroadcast::batchLikeBroadcastByID(broadcastID, 5, 2)));
  EXPECT_EQ(call(viewer, "readMe", servertest::json::object()).data()["me"]["n_bars"], 2) << "charged once";

  // Within one interval the viewer sees the broadcaster's comment, and not its own.
  pollNow(viewerPoller, atViewer);
  EXPECT_EQ(withPrefix(atViewer->events, "comment:"), std::vector<std::string>{"welcome"});
  EXPECT_TRUE(withPrefix(atViewer->events, "like:").empty());

  // The broadcaster's app, signed in on its own session, sees the viewer's comments and hearts.
  useApp(host);
  auto atHost = std::make_shared<RecordingActivities>();
  auto hostPoller = startPoller(atHost);
  pollNow(hostPoller, atHost);  // the first poll shows the room's recent comments
  const auto hostComments = withPrefix(atHost->events, "comment:");
  EXPECT_NE(std::find(hostComments.begin(), hostComments.end(), "hi host"), hostComments.end());
  EXPECT_NE(std::find(hostComments.begin(), hostComments.end(), "paid hi"), hostComments.end());
  ASSERT_TRUE(appCall(KWLNetworkingManagerBroadcast::batchLikeBroadcastByID(broadcastID, 9, 1)));  // its own
  useApp(viewer);
  ASSERT_TRUE(appCall(KWLNetworkingManagerBroadcast::batchLikeBroadcastByID(broadcastID, 6, 3)));
  useApp(host);
  pollNow(hostPoller, atHost);
  EXPECT_EQ(withPrefix(atHost->events, "like:"), (std::vector<std::string>{"6", "6", "6"}));
  EXPECT_EQ(call(viewer, "readMe", servertest::json::object()).data()["me"]["n_bars"], 2);
}

TEST_F(RoomServerTest, BroadcasterStartsAVoteAndAViewersGiftsAreItsVotes) {
  // The broadcaster starts a one-minute vote from its sheet.
  useApp(host);
  auto hostRoom = std::make_shared<PanelRoom>(false);
  window->addSubview(hostRoom->panel->view());
  auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(
      servertest::json{{"id", broadcastID}, {"user", {{"id", host.id}}}});
  auto live = std::make_shared<ui::ViewController>();
  window->setRootViewController(live);
  auto sheet = std::make_shared<KWLVoteStartController>();
  sheet->setVoteEnable(true);
  sheet->setBroadcast(broadcast);
  live->presentViewController(sheet, false);
  ASSERT_TRUE(pumpUntil([&] { return !sheet->voteTimeOptArray().empty(); }));
  EXPECT_EQ(sheet->voteTimeOptArray(), (std::vector<std::int64_t>{1, 3, 5, 10}));
  auto& form = sheet->voteStartView();
  for (auto [field, text] : {std::pair{&form.voteOpt1TF(), "唱歌"}, {&form.voteOpt2TF(), "跳舞"}}) {
    field->becomeFirstResponder();
    field->insertText(text);
  }
  ASSERT_TRUE(form.confirmBtn().isEnabled());
  form.confirmBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return sheet->isBeingDismissed() || !live->presentedViewController(); }));
  advanceSeconds(0.5);
  EXPECT_FALSE(live->presentedViewController());

  // The viewer's room shows it running; the viewer chooses B and sends two hearts for it.
  useApp(viewer);
  auto viewerRoom = std::make_shared<PanelRoom>(true);
  viewerRoom->panel->setDelegate(viewerRoom);
  window->addSubview(viewerRoom->panel->view());
  auto viewerPoller = startPoller(viewerRoom);
  pollNow(viewerPoller, viewerRoom);
  EXPECT_TRUE(viewerRoom->panel->voting());
  EXPECT_EQ(viewerRoom->numbers(), "A: 唱歌=0 B: 跳舞=0");
  EXPECT_EQ(viewerRoom->panel->voteTimeView().voteTimeLabel().text(), "00:58");
  viewerRoom->panel->voteView().vote();
  ASSERT_TRUE(viewerRoom->panel->choiceSheet());
  ASSERT_TRUE(viewerRoom->panel->choiceSheet()->tapButtonWithTitle("B: 跳舞"));
  ASSERT_TRUE(viewerRoom->chosen);
  bool sent = false;
  KWLNetworkingManagerWallet::bulkSponsorGiftList(
      servertest::json::array({{{"sponsor_product_id", 1}, {"n_sponsor_products", 2}}}), broadcastID,
      viewerRoom->chosen->optID(), std::nullopt, [&](const foundation::Value&) { sent = true; },
      [&](const net::HttpError&) { ADD_FAILURE() << "gift refused"; });
  ASSERT_TRUE(pumpUntil([&] { return sent; }));
  pollNow(viewerPoller, viewerRoom);
  EXPECT_EQ(viewerRoom->numbers(), "A: 唱歌=0 B: 跳舞=2");

  // The broadcaster's own panel shows the same standing and never offers a choice.
  useApp(host);
  auto hostPoller = startPoller(hostRoom);
  pollNow(hostPoller, hostRoom);
  EXPECT_EQ(hostRoom->numbers(), "A: 唱歌=0 B: 跳舞=2");
  hostRoom->panel->voteView().vote();
  EXPECT_FALSE(hostRoom->panel->choiceSheet());

  // At the deadline the server ends it: gifts for it are refused and both panels show B won.
  // A poll already under way at the deadline may answer from before it: the second poll of
  // each side starts after it.
  advance(std::chrono::seconds(60));
  pollNow(hostPoller, hostRoom);
  pollNow(hostPoller, hostRoom);
  useApp(viewer);
  pollNow(viewerPoller, viewerRoom);
  pollNow(viewerPoller, viewerRoom);
  for (auto* room : {hostRoom.get(), viewerRoom.get()}) {
    EXPECT_TRUE(room->panel->voteFinished());
    EXPECT_FALSE(room->panel->voteView().victoryImageView().isHidden());
    EXPECT_TRUE(room->panel->voteView().optProgress1View().inactive()) << "A lost";
    const auto badge = room->panel->voteView().victoryImageView().image();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->name(), "vote_win");
  }
  const auto late = call(viewer, "bulkSponsorBroadcast",
                         {{"broadcast_id", broadcastID},
                          {"sponsor_products", {{{"sponsor_product_id", 1}, {"n_sponsor_products", 1}}}},
                          {"vote_option_id", *viewerRoom->chosen->optID()}});
  EXPECT_EQ(late.status, 400) << late.text;
  EXPECT_EQ(call(viewer, "readMe", servertest::json::object()).data()["me"]["n_bars"], 1);
}

}  // namespace
}  // namespace kwltest

namespace kwltest {
namespace {

// The viewer's detail panel sends the admin actions to the server and shows their outcome:
// a room administrator's warning is done (and reaches the room's poll); the same action from
// a user whose broadcast still claims the permission is refused with the server's reason.
TEST_F(RoomServerTest, DetailPanelAdminActionsShowTheServersAnswerBothWays) {
  const auto admin = signIn("13900000023");
  std::string error;
  ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(dataRoot().path() + "/server", std::to_string(admin.id) + "=on",
                                                         &error),
            0)
      << error;
  struct Row {
    const servertest::SignedInUser* who;
    std::string shown;
  };
  const std::vector<Row> rows = {{&admin, "操作成功"}, {&viewer, "only room administrators may warn a broadcaster"}};
  for (const auto& row : rows) {
    useApp(*row.who);
    const auto read = call(*row.who, "readBroadcast", {{"broadcast_id", broadcastID}});
    ASSERT_EQ(read.status, 200) << read.text;
    auto data = read.data()["broadcast"];
    const bool admitted = data["user_permissions"] == servertest::json::array({"forbid_broadcast"});
    EXPECT_EQ(admitted, row.who == &admin);
    data["user_permissions"] = servertest::json::array({"forbid_broadcast"});  // stale for the viewer
    auto b = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(*foundation::parseJson(data.dump()));
    auto panel = std::make_shared<KWLBroadcastDetailViewController>(b, 0);
    panel->view()->setFrame({0, 0, 375, 667});
    window->addSubview(panel->view());
    window->layoutIfNeeded();
    auto& view = static_cast<KWLBDPlayerView&>(panel->mainView());
    ui::TopBarMessage::clearLog();
    view.showMore();
    ASSERT_TRUE(view.moreSheet()->tapButtonWithTitle("警告"));
    ASSERT_TRUE(view.confirmAlert()->tapButtonWithTitle("确定"));
    ASSERT_TRUE(pumpUntil([] { return !ui::TopBarMessage::log().empty(); }));
    EXPECT_EQ(ui::TopBarMessage::log().back().text, row.shown);
    panel->view()->removeFromSuperview();
  }
  const auto polled = call(host, "getBroadcastActivities", {{"broadcast_id", broadcastID}});
  int warnings = 0;
  for (const auto& c : polled.data()["comments"]) warnings += c["type"] == "warn_broadcast";
  EXPECT_EQ(warnings, 1) << "only the administrator's warning reached the room";
}

}  // namespace
}  // namespace kwltest
