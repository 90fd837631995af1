// The viewer's room overlay, second half: the gift panel opened from the gift button and
// from a vote option, the chosen gifts shown at once and sent once (as votes with an
// option), the top sponsors strip, the broadcaster brief strip with its follow and profile
// card, the one-time vote guide, the detail panel, a swipe clearing the paid lines and the
// typed text, and a refused comment of a user without a bound phone opening the binding
// screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "account/KWLPhoneNumberLoginViewController.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLVoteOption.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"
#include "player/KWLPlayerContainerViewController.h"
#include "player/KWLPlayerOrienSupportView.h"
#include "player/KWLPlayerWarningView.h"
#include "profile/KWLProfileCardView.h"
#include "room/KWLAdvancedDumakuController.h"
#include "room/KWLBroadcastDetailViewController.h"
#include "room/KWLCommentTableViewController.h"
#include "room/KWLLivePatronButton.h"
#include "room/KWLLiveTopBriefView.h"
#include "room/KWLPlayerInputBar.h"
#include "room/KWLSponsorsRankView.h"
#include "room/KWLVoteVotingView.h"
#include "room/KWLVotingController.h"
#include "tests/room/RoomTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

constexpr const char* kSend = "/api/v4/bulkSponsorBroadcast";

class OverlayGiftsTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    signIn(42);
    api.route("/api/v4/getChargeCommentProduct",
              FakeReply::json(R"({"meta": {}, "data": {"tips": "t", "sponsor_product": {"n_bars": 2}}})"));
    api.route("/api/v4/getSponsorProducts", FakeReply::json(R"({"meta": {}, "data": {"sponsor_products": [
        {"id": 3, "n_bars": 10, "full_description": "玫瑰"}, {"id": 4, "n_bars": 20, "full_description": "跑车"}]}})"));
    api.route(kSend, FakeReply::json(R"({"meta": {}, "data": {}})"));
    KWLPlayerContainerViewController::setGiftPanelPresenter(
        [this](const KWLGiftPanelRequest& request) { requests.push_back(request); });
    KWLPlayerContainerViewController::setSponsorRankingPresenter(
        [this](const std::shared_ptr<KWLUser>& broadcaster, const std::shared_ptr<ui::ViewController>&) {
          rankings.push_back(broadcaster ? broadcaster->userID().value_or(-1) : -1);
        });
    overlay = KWLPlayerContainerViewController::initWithBroadcast(broadcast(9));
    overlay->view()->setFrame(window->bounds());
    window->addSubview(overlay->view());
    window->layoutIfNeeded();
    ASSERT_TRUE(pumpUntil([&] { return overlay->n_bars().has_value() && overlay->giftArray().size() == 2; }));
  }
  void TearDown() override {
    KWLPlayerContainerViewController::setGiftPanelPresenter(nullptr);
    KWLPlayerContainerViewController::setSponsorRankingPresenter(nullptr);
    RoomTest::TearDown();
  }
  static std::shared_ptr<KWLBroadcast> broadcast(std::int64_t id, const std::string& extra = "") {
    return KWLBaseModel::objectWithKeyValues<KWLBroadcast>(*foundation::parseJson(
        R"({"id": )" + std::to_string(id) +
        R"(, "n_watching": 12, "location_text": "杭州", "user": {"id": 5, "username": "主播", "is_following": false})" +
        extra + "}"));
  }
  std::vector<std::string> listed() {
    drainMainQueue();
    std::vector<std::string> out;
    for (const auto& c : overlay->commentViewController()->commentMutArray()) out.push_back(c->commentBody().value_or(""));
    return out;
  }
  std::shared_ptr<KWLGiftPackage> package(std::size_t index, std::int64_t count) {
    auto p = std::make_shared<KWLGiftPackage>(overlay->giftArray().at(index));
    p->setGpCount(count);
    return p;
  }
  ui::View* tap(ui::View& v) {
    static int id = 200;
    ++id;
    const auto p = v.convertPointToView(v.bounds().center(), window.get());
    auto* hit = window->sendTouches(ui::TouchPhase::Began, {{id, p}});
    window->sendTouches(ui::TouchPhase::Ended, {{id, p}});
    advanceSeconds(0.5);
    return hit;
  }
  void screenshot(const std::string& name) {
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    ASSERT_TRUE(renderer.writePng(png).ok());
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
  }

  std::shared_ptr<KWLPlayerContainerViewController> overlay;
  std::vector<KWLGiftPanelRequest> requests;
  std::vector<std::int64_t> rankings;
};

TEST_F(OverlayGiftsTest, TheGiftButtonAndAVoteOptionOpenTheGiftPanel) {
  overlay->inputBar()->setActive(true);
  overlay->inputBar()->sponsorButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(overlay->inputBar()->active()) << "the bar closes first";
  EXPECT_FALSE(requests[0].voteOption);
  EXPECT_EQ(requests[0].broadcast, overlay->broadcast());
  EXPECT_EQ(requests[0].giftArray.size(), 2u) << "the catalogue fetched for the broadcaster";
  EXPECT_EQ(requests[0].presenter.get(), overlay.get());
  EXPECT_NE(api.requestsTo("/api/v4/getSponsorProducts").at(0).body.find("\"user_id\":5"), std::string::npos);

  // The viewer picks option B on the voting panel.
  KWLPreferences::sharedInstance().setKWLDisableUserVoteGuideKey(1);
  overlay->updateBroadcast(broadcast(
      9, R"(, "vote": {"id": 3, "status": "voting", "vote_options": [{"id": 30, "name": "甲"}, {"id": 31, "name": "乙"}]})"));
  auto& panel = *overlay->votingController();
  panel.voteView().vote();
  ASSERT_TRUE(panel.choiceSheet());
  ASSERT_TRUE(panel.choiceSheet()->tapButtonAtIndex(1));
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_TRUE(requests[1].voteOption);
  EXPECT_EQ(requests[1].voteOption->optID(), 31);
}

TEST_F(OverlayGiftsTest, ChosenGiftsShowAtOnceAndAreSentOnceAsVotesWithAnOption) {
  struct Row {
    std::optional<std::string> note;
    bool withOption;
    bool linesShown;
  };
  const std::vector<Row> rows = {{std::nullopt, false, true},
                                 {std::string(70, 'n'), true, true},
                                 {std::string(71, 'n'), false, false}};
  std::size_t sent = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note ? row.note->size() : 0);
    overlay->clearGiftDanmaku();
    auto option = row.withOption ? KWLBaseModel::objectWithKeyValues<KWLVoteOption>(Value{{"id", 31}}) : nullptr;
    auto noId = std::make_shared<KWLGiftPackage>(std::make_shared<KWLGift>());
    noId->setGpCount(1);
    overlay->giftViewControllerDidSponsorGifts({package(0, 3), noId, package(1, 1)}, option, row.note);
    advanceSeconds(0.1);
    EXPECT_EQ(listed().size(), row.linesShown ? 1u : 0u) << "the first line shows before any reply";
    for (int i = 0; i < 100; ++i) advanceSeconds(0.1);  // one sender's lines run one after the other
    const auto lines = listed();
    if (row.linesShown) {
      EXPECT_EQ(lines, (std::vector<std::string>{"玫瑰 x3", "跑车 x1"})) << "the viewer's own lines, also in the list";
    } else {
      EXPECT_TRUE(lines.empty());
    }
    ASSERT_TRUE(pumpUntil([&] { return api.requestsTo(kSend).size() == sent + 1; }));
    const auto body = *foundation::parseJson(api.requestsTo(kSend).at(sent++).body);
    EXPECT_EQ(body["broadcast_id"], 9);
    EXPECT_EQ(body["sponsor_products"], (Value::array({Value{{"sponsor_product_id", 3}, {"n_sponsor_products", 3}},
                                                       Value{{"sponsor_product_id", 4}, {"n_sponsor_products", 1}}})))
        << "a gift without an identifier is neither shown nor sent";
    EXPECT_EQ(body.contains("vote_option_id"), row.withOption);
    if (row.withOption) {
      EXPECT_EQ(body["vote_option_id"], 31);
    }
    EXPECT_EQ(body.contains("note"), row.note.has_value());
  }
  // A refusal shows the server's text; the lines already shown stay.
  api.route(kSend, FakeReply::json(R"({"meta": {"error_message": "金条不足"}})", 400));
  ui::TopBarMessage::clearLog();
  overlay->giftViewControllerDidSponsorGifts({package(0, 1)}, nullptr, std::nullopt);
  ASSERT_TRUE(pumpUntil([] { return !ui::TopBarMessage::log().empty(); }));
  EXPECT_EQ(ui::TopBarMessage::log().back().text, "金条不足");
  EXPECT_EQ(ui::TopBarMessage::log().back().offsetY, 20);
}

TEST_F(OverlayGiftsTest, TopSponsorsFillTheStripAndItsTapsOpenTheCardOrTheRanking) {
  auto& strip = *overlay->sponsorRankView();
  EXPECT_TRUE(strip.isHidden());
  EXPECT_EQ(strip.superview(), &overlay->orienSupportView()->sopsorAreaView());
  std::vector<std::shared_ptr<KWLUser>> sponsors;
  for (int i = 1; i <= 2; ++i) {
    sponsors.push_back(KWLBaseModel::objectWithKeyValues<KWLUser>(Value{{"id", 60 + i}, {"username", "s"}}));
  }
  overlay->setTopSponsors(sponsors);
  window->layoutIfNeeded();
  EXPECT_FALSE(strip.isHidden());
  ASSERT_EQ(strip.patronButtons().size(), 2u);
  tap(*strip.patronButtons()[1]);
  auto card = KWLProfileCardView::current();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->user()->userID(), 62);
  EXPECT_EQ(card->broadcastID(), 9);
  EXPECT_TRUE(card->isInBroadcast());
  EXPECT_FALSE(card->isBroadcastUser());
  card->dismiss();
  tap(*strip.goldBarImageView());
  EXPECT_EQ(rankings, (std::vector<std::int64_t>{5})) << "the ranking of the broadcaster";

  overlay->setTopSponsors(std::nullopt);
  EXPECT_FALSE(strip.isHidden()) << "none changes nothing";
  overlay->setTopSponsors(std::vector<std::shared_ptr<KWLUser>>{});
  EXPECT_TRUE(strip.isHidden()) << "an empty list hides the strip";
}

TEST_F(OverlayGiftsTest, TheBriefStripFollowsTheBroadcasterAndOpensTheirCard) {
  api.route("/api/v4/followUser", FakeReply::json(R"({"meta": {}, "data": {}})"));
  auto& brief = *overlay->briefView();
  EXPECT_EQ(brief.superview(), &overlay->orienSupportView()->broadcasterInfoAreaView());
  EXPECT_EQ(brief.usernameLabel().text(), "主播");
  EXPECT_EQ(brief.detailLabel().text(), "杭州");
  advanceSeconds(2.6);
  ASSERT_FALSE(brief.followButton().isHidden());
  EXPECT_EQ(brief.followButton().currentTitle(), "关注他");
  tap(brief.followButton());
  ASSERT_TRUE(pumpUntil([&] { return brief.followButton().currentTitle() == "已关注"; }));
  ASSERT_EQ(api.requestsTo("/api/v4/followUser").size(), 1u);
  EXPECT_NE(api.requestsTo("/api/v4/followUser")[0].body.find("\"user_id\":5"), std::string::npos);
  advanceSeconds(2.6);
  EXPECT_TRUE(brief.followButton().isHidden()) << "confirmed, then folded";

  tap(brief.usernameLabel());
  auto card = KWLProfileCardView::current();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->user()->userID(), 5);
  EXPECT_FALSE(card->isBroadcastUser()) << "a viewer is not offered the room's mute of its broadcaster";
  EXPECT_TRUE(card->messageButton()) << "the card offers a message to someone else";
  screenshot("profile_card.png");
  card->dismiss();

  // The flag says who looks: a viewer's card offers the mute only to the room's broadcaster.
  auto viewer = std::make_shared<KWLUser>();
  viewer->setUserID(7);
  for (const std::int64_t me : {42, 5}) {
    SCOPED_TRACE(me);
    signIn(me);
    overlay->commentCellShowCard(viewer);
    auto viewerCard = KWLProfileCardView::current();
    ASSERT_TRUE(viewerCard);
    EXPECT_EQ(viewerCard->isBroadcastUser(), me == 5);
    viewerCard->dismiss();
  }
}

TEST_F(OverlayGiftsTest, TheVoteGuideShowsOnceEverAndTheDetailPanelSlidesUpAndDown) {
  KWLPreferences::sharedInstance().setKWLDisableUserVoteGuideKey(std::nullopt);
  const std::string vote = R"(, "vote": {"id": 3, "status": "voting", "vote_options": [{"id": 30}, {"id": 31}]})";
  overlay->updateBroadcast(broadcast(9, vote));
  ASSERT_TRUE(overlay->voteGuideBtn());
  EXPECT_EQ(overlay->voteGuideBtn()->superview(), overlay->view().get());
  overlay->voteGuideBtn()->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
  EXPECT_FALSE(overlay->voteGuideBtn());
  overlay->updateBroadcast(broadcast(9, vote));
  EXPECT_FALSE(overlay->voteGuideBtn()) << "never again";
  overlay->hideVote();
  EXPECT_TRUE(overlay->votingController()->view()->isHidden());

  api.route("/api/v4/getBroadcastOnlineViewers", FakeReply::json(R"({"meta": {}, "data": {"viewers": []}})"));
  overlay->inputBar()->showDetailButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_TRUE(overlay->showingBroadcastDetailView());
  auto panel = overlay->broadcastDetailController();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->view()->center().y, 667 + 667 / 2.0) << "starts just below the screen";
  advanceSeconds(0.6);
  EXPECT_EQ(panel->view()->transform(), ui::AffineTransform::translation(0, -667));
  overlay->dismissBroadastDetailView();
  advanceSeconds(0.6);
  EXPECT_FALSE(overlay->showingBroadcastDetailView());
  EXPECT_FALSE(panel->view()->superview());
  overlay->inputBar()->showDetailButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(overlay->broadcastDetailController(), panel) << "one panel for every opening";
}

TEST_F(OverlayGiftsTest, ThePlayGuideShowsWhileTheCounterAllowsOncePerOverlayAndLandscapeFadesIt) {
  auto& preferences = KWLPreferences::sharedInstance();
  preferences.setKFirstPlayKey(3);
  overlay->showGuideViewIfNeeded();
  ASSERT_TRUE(overlay->guideView());
  EXPECT_EQ(preferences.kFirstPlayKey(), 2);
  overlay->showGuideViewIfNeeded();
  EXPECT_EQ(preferences.kFirstPlayKey(), 2) << "not while one shows";
  tap(*overlay->guideView());
  EXPECT_FALSE(overlay->guideView()) << "a touch fades it out";
  overlay->showGuideViewIfNeeded();
  EXPECT_FALSE(overlay->guideView()) << "once per overlay";

  struct Row {
    std::int64_t counter;
    bool shown;
  };
  for (const Row row : {Row{2, true}, Row{1, false}}) {
    auto fresh = KWLPlayerContainerViewController::initWithBroadcast(broadcast(11));
    fresh->view()->setFrame(window->bounds());
    window->addSubview(fresh->view());
    preferences.setKFirstPlayKey(row.counter);
    fresh->showGuideViewIfNeeded();
    EXPECT_EQ(bool(fresh->guideView()), row.shown) << row.counter;
    if (row.shown) {
      fresh->view()->setFrame({0, 0, 667, 375});
      fresh->viewDidLayoutSubviews();
      advanceSeconds(0.3);
      EXPECT_FALSE(fresh->guideView()) << "landscape fades it out";
    }
    fresh->view()->removeFromSuperview();
  }
}

TEST_F(OverlayGiftsTest, AGroupLiveIsNotShared) {
  overlay->setBroadcast(broadcast(12, R"(, "type": "conversation")"));
  ui::TopBarMessage::clearLog();
  overlay->inputBar()->shareButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_EQ(ui::TopBarMessage::log().size(), 1u);
  EXPECT_EQ(ui::TopBarMessage::log().back().text, "群直播不能分享");
  EXPECT_EQ(ui::TopBarMessage::log().back().backgroundColor, ui::Color::rgb255(236, 77, 73));
  EXPECT_EQ(ui::TopBarMessage::log().back().durationSeconds, 2);
  overlay->setBroadcast(broadcast(13, R"(, "type": "public")"));
  overlay->inputBar()->shareButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(ui::TopBarMessage::log().size(), 1u);
}

TEST_F(OverlayGiftsTest, ASwipeClearsThePaidLinesAndTheTypedText) {
  overlay->inputBar()->textField().setText("half typed");
  for (int i = 0; i < 4; ++i) {
    overlay->appendComment(comment(R"({"type": "charge", "body": "paid )" + std::to_string(i) +
                                   R"(", "user": {"id": 7, "username": "amy"}})"));
  }
  auto& paid = *overlay->adDanmakuVC();
  ASSERT_GT(paid.commentArray().size() + paid.cellArray().size(), 0u);
  overlay->setBroadcast(broadcast(9));
  EXPECT_EQ(overlay->inputBar()->textField().text(), "half typed") << "a refresh of the same broadcast keeps it";
  overlay->setBroadcast(broadcast(10));
  EXPECT_TRUE(paid.commentArray().empty()) << "the last room's paid lines do not play in this one";
  EXPECT_EQ(overlay->inputBar()->textField().text(), "");
}

TEST_F(OverlayGiftsTest, ARefusedCommentOfAUserWithoutABoundPhoneOpensTheBindingScreen) {
  api.route("/api/v4/commentOnBroadcast", FakeReply::json(R"({"meta": {"error_message": "请先绑定手机"}})", 400));
  ui::TopBarMessage::clearLog();
  auto& bar = *overlay->inputBar();
  bar.textField().setText("hello");
  bar.sendButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return !overlay->isSending(); }));
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(overlay->presentedViewControllerShared());
  ASSERT_TRUE(nav);
  auto* binding = dynamic_cast<KWLPhoneNumberLoginViewController*>(nav->topViewController());
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->type(), KWLPhoneNumberLoginViewController::kTypeBind);
  EXPECT_TRUE(binding->showCloseButton());
  EXPECT_EQ(bar.textField().text(), "hello");
  EXPECT_TRUE(ui::TopBarMessage::log().empty()) << "the binding screen instead of the server's text";
}

// The overlay with its brief strip, its sponsors and a running warning, drawn headless.
TEST_F(OverlayGiftsTest, TheOverlayWithSponsorsAndAWarningDraws) {
  std::vector<std::shared_ptr<KWLUser>> sponsors;
  for (int i = 1; i <= 3; ++i) sponsors.push_back(KWLBaseModel::objectWithKeyValues<KWLUser>(Value{{"id", 60 + i}}));
  overlay->setTopSponsors(sponsors);
  overlay->hideCoverImageView(true, false);
  advanceSeconds(2.6);
  overlay->appendComment(comment(R"({"type": "warn_broadcast", "extra": {"warn_broadcast_duration": 30}})"));
  ASSERT_TRUE(overlay->warningView());
  screenshot("overlay_warning.png");
}

}  // namespace
}  // namespace kwltest
