// The viewer's room overlay against the fake API server: routing of incoming comments,
// the warning notice, sending plain and paid comments with their failures, the charge
// product, external links, a new broadcast and the landscape layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "player/KWLPlayerContainerViewController.h"
#include "player/KWLPlayerOrienSupportView.h"
#include "player/KWLPlayerWarningView.h"
#include "room/KWLAdvancedDumakuController.h"
#include "room/KWLCommentTableViewController.h"
#include "room/KWLPlayerInputBar.h"
#include "room/KWLThumbUpEmitterView.h"
#include "room/KWLUserEnterView.h"
#include "room/KWLVotingController.h"
#include "tests/room/RoomTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

// Drives the overlay on its own, with no player screen behind it. SetUp leaves a signed-in viewer
// in broadcast 9 with the paid comment's price already loaded. A test then feeds server comments
// through appendComment or presses the real controls through send, and reads the outcome from the
// list, the subviews and the requests the fake server recorded.
class RoomOverlayTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    signIn(42);
    // A user with a bound phone: a refused comment shows the server's text.
    KWLUtility::setCurrentUser(KWLBaseModel::objectWithKeyValues<KWLUser>(
        Value{{"id", 42}, {"username", "me"}, {"phonenumber", {{"calling_code", "86"}, {"line_number", "13800000000"}}}}));
    // Routed before the overlay is built, because the wait at the end of SetUp needs n_bars to
    // have a value. The price of 2 and the tips text come back in the paid comment test.
    api.route("/api/v4/getChargeCommentProduct",
              FakeReply::json(R"({"meta": {}, "data": {"tips": "弹幕每条2金条", "sponsor_product": {"n_bars": 2}}})"));
    overlay = KWLPlayerContainerViewController::initWithBroadcast(broadcast(9));
    overlay->view()->setFrame(window->bounds());
    window->addSubview(overlay->view());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
    // overlay without its price.
    ASSERT_TRUE(pumpUntil([&] { return overlay->n_bars().has_value(); }));
  }
  // Without a link the broadcast has no user at all, which is the case where the link button must
  // be hidden. The 12 viewers are what the people button's title is compared with.
  static std::shared_ptr<KWLBroadcast> broadcast(std::int64_t id, const std::string& link = "") {
    Value v = {{"id", id}, {"n_watching", 12}};
    if (!link.empty()) v["user"] = {{"id", 5}, {"user_external_link", {{"url", link}}}};
    return KWLBaseModel::objectWithKeyValues<KWLBroadcast>(v);
  }
  // Drains the main queue first, so comments whose insertion is still queued are counted. A
  // comment without a body shows up as an empty string instead of being left out.
  std::vector<std::string> listed() {
    drainMainQueue();
    std::vector<std::string> out;
    for (const auto& c : overlay->commentViewController()->commentMutArray()) out.push_back(c->commentBody().value_or(""));
    return out;
  }
  void send(const std::string& text, bool paid) {
    auto& bar = *overlay->inputBar();
    // The danmu button is a toggle, so it is pressed only when its state differs from the wanted
    // one. Two calls with the same `paid` value therefore leave it alone the second time.
    if (bar.danmuButton().isSelected() != paid) bar.danmuButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    bar.textField().setText(text);
    bar.sendButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  }
  std::shared_ptr<KWLPlayerContainerViewController> overlay;
};

TEST_F(RoomOverlayTest, IncomingCommentsAreRoutedByType) {
  const char* user = R"("user": {"id": 7, "username": "amy"})";
  overlay->appendComment(comment(std::string(R"({"type": "text", "body": "plain", )") + user + "}"));
  overlay->appendComment(comment(std::string(R"({"type": "sponsor_broadcast", "body": "gift event", )") + user + "}"));
  overlay->appendComment(comment(std::string(R"({"type": "public", "body": "wide", )") + user + "}"));
  overlay->appendComment(comment(std::string(R"({"type": "charge", "body": "paid", )") + user + "}"));
  overlay->appendComment(comment(std::string(R"({"type": "fixed_position_notify", "body": "entered", )") + user + "}"));
  overlay->appendComment(comment(R"({"type": "warn_broadcast", "body": "warned"})"));
  // Three of the six comments reach the list, in arrival order. The gift event, the entry notice
  // and the warning must not appear there.
  EXPECT_EQ(listed(), (std::vector<std::string>{"plain", "wide", "paid"}));
  // A danmaku comment is either still waiting in commentArray or already on a cell in cellArray.
  // Adding the two sizes gives 1 whichever stage it has reached, so the check does not depend on
  // timing.
  EXPECT_EQ(overlay->adDanmakuVC()->commentArray().size() + overlay->adDanmakuVC()->cellArray().size(), 1u);
  EXPECT_EQ(overlay->userEnterView()->commendModel()->commentBody(), "entered");
  ASSERT_TRUE(overlay->warningView());
  EXPECT_EQ(overlay->warningView()->superview(), overlay->orienSupportView().get());
}

TEST_F(RoomOverlayTest, AWarningCountsDownAndASecondOneDuringItIsDropped) {
  // A missing, zero or negative duration falls back to 5 seconds, and a fraction is cut down, so
  // 2.7 counts as 2. The four rounds share one overlay, so each notice has to be gone before the
  // next round or its warning would be dropped.
  for (const char* extra : {R"({})", R"({"warn_broadcast_duration": 0})", R"({"warn_broadcast_duration": -3})",
                            R"({"warn_broadcast_duration": 2.7})"}) {
    SCOPED_TRACE(extra);
    overlay->appendComment(comment(std::string(R"({"type": "warn_broadcast", "extra": )") + extra + "}"));
    auto notice = overlay->warningView();
    ASSERT_TRUE(notice);
    const bool two = std::string(extra).find("2.7") != std::string::npos;
    EXPECT_EQ(notice->timeLabel().text(), two ? "2秒后直播恢复" : "5秒后直播恢复");
    // The 60 seconds would be easy to see if this warning replaced or extended the first.
    // Comparing the pointers shows the same notice is still up, and the countdown below still runs
    // on the old duration.
    overlay->appendComment(comment(R"({"type": "warn_broadcast", "extra": {"warn_broadcast_duration": 60}})"));
    EXPECT_EQ(overlay->warningView(), notice) << "dropped while one shows";
    // Brings both cases to their last second: 5 - 4 = 1 and 2 - 1 = 1.
    advanceSeconds(two ? 1 : 4);
    EXPECT_EQ(notice->timeLabel().text(), "1秒后直播恢复");
    // Passes the last second with 0.3 to spare. The notice must leave the view tree too, not just
    // be forgotten by the overlay.
    advanceSeconds(1.3);
    EXPECT_FALSE(overlay->warningView());
    EXPECT_FALSE(notice->superview());
  }
}

TEST_F(RoomOverlayTest, AWarningLastsTenMinutesAtMost) {
  // 1e12 does not fit a 32-bit integer, so the limit has to hold for values that a plain
  // conversion could not carry. 86400 fits easily and still has to come down to 600.
  for (const char* seconds : {"1e12", "86400"}) {
    SCOPED_TRACE(seconds);
    overlay->appendComment(
        comment(std::string(R"({"type": "warn_broadcast", "extra": {"warn_broadcast_duration": )") + seconds + "}}"));
    ASSERT_TRUE(overlay->warningView());
    EXPECT_EQ(overlay->warningView()->timeLabel().text(), "600秒后直播恢复");
    // Half a second past the full 600, so the notice must have closed by itself before the next
    // round sends another.
    advanceSeconds(600.5);
    EXPECT_FALSE(overlay->warningView());
  }
}

TEST_F(RoomOverlayTest, APlainCommentShowsOnceTheServerTakesIt) {
  // The reply carries no comment, so the line that appears in the list must come from what the
  // viewer typed.
  api.route("/api/v4/commentOnBroadcast", FakeReply::json(R"({"meta": {}, "data": {}})"));
  send("hello room", false);
  send("again", false);  // a second tap while the first is under way sends nothing
  EXPECT_TRUE(overlay->isSending());
  ASSERT_TRUE(pumpUntil([&] { return !overlay->isSending(); }));
  // The second send has already put "again" in the field when the reply arrives. The list must
  // still show the text that was actually posted, not what the field holds at that moment.
  EXPECT_EQ(listed(), std::vector<std::string>{"hello room"});
  ASSERT_EQ(api.requestsTo("/api/v4/commentOnBroadcast").size(), 1u);
  Value sent = foundation::parseJson(api.requestsTo("/api/v4/commentOnBroadcast")[0].body).value_or(Value());
  // The session key is the one part of the body not compared. Every other key has to match
  // exactly, so a field added to the request fails the comparison below.
  sent.erase("session_key");
  EXPECT_EQ(sent, Value({{"broadcast_id", 9}, {"body", "hello room"}, {"type", "text"}}));
  EXPECT_TRUE(overlay->inputBar()->textField().text().empty());
  EXPECT_FALSE(overlay->inputBar()->active());
}

TEST_F(RoomOverlayTest, APaidCommentTheServerTookIsShownEvenWhenTheBalanceIsNowLow) {
  api.route("/api/v4/commentOnBroadcast", FakeReply::json(R"({"meta": {}, "data": {}})"));
  // The balance of 0 is below the price of 2. A check of the new balance after the reply must not
  // hold back a comment the server has already accepted.
  api.route("/api/v4/readMe", FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 42, "n_bars": 0}}})"));
  EXPECT_EQ(overlay->inputBar()->danmuTips(), "弹幕每条2金条");
  send("paid words", true);
  ASSERT_TRUE(pumpUntil([&] { return !overlay->isSending(); }));
  EXPECT_EQ(listed(), std::vector<std::string>{"paid words"});
  // A paid comment goes to two places: the list above and the danmaku lane here.
  EXPECT_EQ(overlay->adDanmakuVC()->commentArray().size() + overlay->adDanmakuVC()->cellArray().size(), 1u);
  EXPECT_EQ(foundation::parseJson(api.requestsTo("/api/v4/commentOnBroadcast")[0].body).value_or(Value())["type"], "charge");
}

TEST_F(RoomOverlayTest, ARefusedCommentShowsTheServersTextAndKeepsTheTypedText) {
  // The refusal is both in the HTTP status and in the meta block. The message shown has to be the
  // server's error_message, which relies on the phone number bound in SetUp.
  api.route("/api/v4/commentOnBroadcast",
            FakeReply::json(R"({"meta": {"code": 400, "error_type": "bad", "error_message": "评论太快了"}})", 400));
  // The log is static and outlives a test, so old entries are removed before back() is trusted to
  // be this refusal.
  ui::TopBarMessage::clearLog();
  send("too fast", false);
  ASSERT_TRUE(pumpUntil([&] { return !overlay->isSending(); }));
  EXPECT_TRUE(listed().empty());
  // The field is emptied only on success, so the viewer can send the same words again.
  EXPECT_EQ(overlay->inputBar()->textField().text(), "too fast");
  ASSERT_FALSE(ui::TopBarMessage::log().empty());
  EXPECT_EQ(ui::TopBarMessage::log().back().text, "评论太快了");
  EXPECT_EQ(ui::TopBarMessage::log().back().offsetY, 20);
}

TEST_F(RoomOverlayTest, OnlyWebLinksAreOpenedOutsideTheApp) {
  struct Row {
    const char* url;
    bool opened;
  };
  // The upper-case HTTP row requires the scheme to be compared without regard to case. The refused
  // rows cover a script, a local file and the app's own scheme.
  for (const Row& row : {Row{"https://shop.example.org/a", true}, Row{"HTTP://example.org", true},
                         Row{"javascript:alert(1)", false}, Row{"file:///etc/passwd", false},
                         Row{"kwl://user/1", false}}) {
    SCOPED_TRACE(row.url);
    // Forgets the URLs opened by the previous row, so the count below is 0 or 1 for this row
    // alone.
    ui::Application::shared().reset();
    overlay->setBroadcast(broadcast(9, row.url));
    overlay->updateBroadcast(broadcast(9, row.url));
    // The button is visible even for links that will be refused. The scheme is judged when the
    // button is tapped, not when it is shown.
    EXPECT_FALSE(overlay->externalLinkBtn().isHidden());
    overlay->externalLinkBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), row.opened ? 1u : 0u);
  }
  overlay->updateBroadcast(broadcast(9));
  EXPECT_TRUE(overlay->externalLinkBtn().isHidden());
}

TEST_F(RoomOverlayTest, ANewBroadcastClearsTheListAndBringsTheCoverBack) {
  overlay->appendComment(comment(R"({"type": "text", "body": "old room", "user": {"id": 7, "username": "a"}})"));
  overlay->hideCoverImageView(true, true);
  // Gives the cover time to finish hiding before the full screen state is read.
  advanceSeconds(0.25);
  EXPECT_TRUE(overlay->enableFullScreen());
  overlay->setBroadcast(broadcast(9));
  EXPECT_EQ(listed(), std::vector<std::string>{"old room"}) << "a refresh of the same broadcast changes nothing";
  EXPECT_TRUE(overlay->coverImageView().isHidden());
  // A different id is what makes this a new room. The call above with id 9 again had to keep both
  // the list and the hidden cover.
  overlay->setBroadcast(broadcast(10));
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(overlay->coverImageView().isHidden());
  // Being unhidden is not enough: a cover left transparent by the earlier hiding would still be
  // invisible, so its alpha has to be back at 1.
  EXPECT_EQ(overlay->coverImageView().alpha(), 1);
  EXPECT_EQ(overlay->peopleButton().currentTitle(), "12");
}

TEST_F(RoomOverlayTest, TheVotePanelShowsExactlyWhileTheBroadcastHasAVote) {
  // The panel exists from the start and is only shown or hidden, so this reference stays good
  // through the whole test.
  auto& panel = *overlay->votingController();
  EXPECT_TRUE(panel.view()->isHidden());
  EXPECT_TRUE(panel.canVote());
  Value v = {{"id", 9},
             {"vote", {{"id", 3}, {"status", "voting"}, {"vote_options", {{{"id", 30}, {"name", "甲"}}, {{"id", 31}, {"name", "乙"}}}}}}};
  overlay->updateBroadcast(KWLBaseModel::objectWithKeyValues<KWLBroadcast>(v));
  EXPECT_FALSE(panel.view()->isHidden());
  EXPECT_TRUE(panel.voting());
  EXPECT_EQ(panel.view()->superview(), &overlay->orienSupportView()->voteAreaView());
  // The plain broadcast has no "vote" key, which stands for the vote having gone from the server's
  // data.
  overlay->updateBroadcast(broadcast(9));
  EXPECT_TRUE(panel.view()->isHidden());
  EXPECT_TRUE(panel.voting()) << "a vote that disappears only hides the panel";
}

TEST_F(RoomOverlayTest, LandscapeHidesTheSponsorArea) {
  // Wider than high, which is what counts as landscape here. viewDidLayoutSubviews is called by
  // hand in both halves, so the new frame is taken into account without waiting for a layout pass.
  overlay->view()->setFrame({0, 0, 667, 375});
  overlay->view()->layoutIfNeeded();
  overlay->viewDidLayoutSubviews();
  EXPECT_TRUE(overlay->orienSupportView()->sopsorAreaView().isHidden());
  overlay->view()->setFrame({0, 0, 375, 667});
  overlay->viewDidLayoutSubviews();
  EXPECT_FALSE(overlay->orienSupportView()->sopsorAreaView().isHidden());
}

// The busy room drawn headless at both screen sizes: comments in the name colour, hearts,
// paid bubbles and the input bar are on the picture.
TEST_F(RoomOverlayTest, TheBusyRoomDrawsAtBothScreenSizes) {
  for (const ui::Size size : {ui::Size{375, 667}, ui::Size{320, 480}}) {
    SCOPED_TRACE(size.width);
    // Set before the window and the room are created, so both are built for this size. The shared
    // screen is put back at the end of the round.
    ui::Screen::main().setSize(size);
    auto screen = std::make_shared<ui::Window>();
    auto picture = std::make_shared<ui::ImageView>(ui::Rect{0, 0, size.width, size.height});
    // This background falls in neither pixel count below: its green of 80 is too low for the name
    // colour, and no channel comes near white.
    picture->setImage(ui::Image::withColor(ui::Color::rgb255(60, 80, 110), size));
    screen->addSubview(picture);
    auto room = KWLPlayerContainerViewController::initWithBroadcast(broadcast(9));
    room->view()->setFrame(screen->bounds());
    screen->addSubview(room->view());
    auto hearts = std::make_shared<KWLThumbUpEmitterView>(ui::Rect{size.width - 70, size.height - 380, 60, 300});
    screen->addSubview(hearts);
    // Hidden without animation, otherwise the cover could still lie over the room in the picture.
    room->hideCoverImageView(true, false);
    const char* bodies[] = {"主播好厉害！", "来了来了", "这首歌好好听，再唱一遍吧", "666",
                            "从上海过来支持一下，主播加油！今晚一定要唱到十二点哦"};
    // Forty comments at 0.1 s apart make four seconds of traffic. Paid ones come at i = 0, 10, 20
    // and 30, and the user levels run from 1 to 20 twice.
    for (int i = 0; i < 40; ++i) {
      room->appendComment(comment(std::string(R"({"type": "text", "body": ")") + bodies[i % 5] +
                                  R"(", "user": {"id": )" + std::to_string(i) + R"(, "username": "观众)" +
                                  std::to_string(i) + R"(", "user_level": )" + std::to_string(1 + i % 20) + "}}"));
      if (i % 10 == 0) {
        room->appendComment(comment(R"({"type": "charge", "body": "送你一首歌", "rolling_speed": 40,
                                        "user": {"id": 3, "username": "土豪"}})"));
      }
      hearts->emitHeartWithColor(i, 1.0);
      advanceSeconds(0.1);
    }
    room->appendComment(comment(R"({"type": "fixed_position_notify", "body": "进入直播间",
        "user": {"id": 8, "username": "新观众"}, "extra": {"rolling": 1, "duration": 5}})"));
    room->appendComment(comment(R"({"type": "system", "body": "欢迎来到直播间，请文明发言", "extra": {"url": "https://example.org"}})"));
    drainMainQueue();
    // Lets the last arrivals move into view, yet is short enough that hearts and at least one paid
    // bubble are still on their way when the picture is taken.
    advanceSeconds(1.2);
    screen->setHidden(false);
    screen->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*screen);
    const std::string name = "busy_room_" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + ".png";
    // The picture is saved only when a folder is given. The checks below read the renderer's own
    // pixels and do not need the file.
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
    int nameColoured = 0, bright = 0;
    // Reads every second pixel in both directions, a quarter of the picture, which is plenty for
    // these thresholds.
    for (int y = 0; y < renderer.pixelHeight(); y += 2) {
      for (int x = 0; x < renderer.pixelWidth(); x += 2) {
        const auto p = renderer.pixelAt(x, y);
        // A pixel is packed with red in the top byte, then green and blue. The lowest byte is not
        // used.
        const int r = int(p >> 24), g = int((p >> 16) & 0xFF), b = int((p >> 8) & 0xFF);
        // The name colour passes with 43 < 90, 229 > 180 and 166 between 120 and 200. The wide
        // ranges also accept pixels blended at the edges of letters, while white fails on red.
        if (r < 90 && g > 180 && b > 120 && b < 200) ++nameColoured;  // RGB(43, 229, 166)
        if (r > 240 && g > 240 && b > 240) ++bright;                    // white comment text
      }
    }
    EXPECT_GT(nameColoured, 100) << "sender names in the list";
    EXPECT_GT(bright, 500) << "comment text";
    EXPECT_GT(hearts->subviews().size(), 10u);
    EXPECT_FALSE(room->adDanmakuVC()->cellArray().empty());
    ui::Screen::main().reset();
  }
}

}  // namespace
}  // namespace kwltest
