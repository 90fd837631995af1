// The broadcast-wide banner and the user-enter banner: queue order, the showing flag,
// crossing and holding times, the close button and taps; the top information strip's
// timing and tag sizes.
#include <gtest/gtest.h>

#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "room/KWLBroadcastCommentCellDelegate.h"
#include "room/KWLDanmuBroadcastView.h"
#include "room/KWLLiveTopInfoView.h"
#include "room/KWLUserEnterView.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// One events vector collects the callbacks of each banner that makeBanner builds, so a test with
// two banners reads a single merged log in call order. The callbacks capture the fixture by
// pointer, so a banner must not fire them after the fixture is gone.
class BannerTest : public RoomTest {
 protected:
  // Both arguments are spliced into the JSON as raw text. id lands inside quotes as the body, so
  // it must not contain a quote itself; rolling stands unquoted, so "8" becomes a number and the
  // default becomes a JSON null. The sender has id 1 and the receiver id 2, which the tap test
  // relies on to tell the two buttons apart.
  std::shared_ptr<KWLCommentModel> publicComment(const std::string& id, const std::string& rolling = "null") {
    return comment(R"({"type": "public", "body": ")" + id + R"(", "user": {"id": 1, "username": "from"},
        "to_user": {"id": 2, "username": "to"}, "extra": {"rolling": )" + rolling +
                   R"(, "sponsor_product": {"description": "rocket"}}})");
  }
  // The callbacks have to be in place before the first comment is added, because adding to an idle
  // banner starts the crossing within the call and "start" is logged without the clock moving. A
  // user without an id is logged as "user:-1".
  std::shared_ptr<KWLDanmuBroadcastView> makeBanner() {
    auto banner = KWLDanmuBroadcastView::make({0, 100, 375, 43});
    window->addSubview(banner);
    banner->animationStart([this] { events.push_back("start"); });
    banner->animationCompleted([this] { events.push_back("complete"); });
    banner->showUserInfo([this](const std::shared_ptr<KWLUser>& u) {
      events.push_back("user:" + std::to_string(u->userID().value_or(-1)));
    });
    return banner;
  }
  std::vector<std::string> events;
};

TEST_F(BannerTest, BroadcastWideCommentsCrossOneAfterAnother) {
  auto banner = makeBanner();
  banner->addAllBroadcastDanmu(publicComment("1"));
  banner->addAllBroadcastDanmu(publicComment("2", "8"));
  banner->addAllBroadcastDanmu(publicComment("3"));
  EXPECT_TRUE(banner->isShowing());
  EXPECT_EQ(banner->alpha(), 1);
  EXPECT_EQ(banner->giftLabel().text(), "rocket");
  EXPECT_EQ(banner->sendLabel().text(), "送给");
  // The comment on screen has already left the queue: three were added, one is crossing, two wait.
  EXPECT_EQ(banner->tmpBroadcastArr().size(), 2u);
  EXPECT_EQ(events, std::vector<std::string>{"start"});
  // Each duration is pinned from both sides: 4.99 s must change nothing and the last 0.01 s must
  // start the next comment. The three crossings take 5 + 8 + 5 = 18 s in all.
  advanceSeconds(4.99);
  EXPECT_EQ(events.size(), 1u) << "no rolling: 5 s";
  advanceSeconds(0.01);
  EXPECT_EQ(events.size(), 2u);
  advanceSeconds(7.99);
  EXPECT_EQ(events.size(), 2u) << "rolling 8: 8 s";
  advanceSeconds(0.01);
  EXPECT_EQ(events.size(), 3u);
  advanceSeconds(5);
  // "complete" comes once, when the queue has run dry, and not after each crossing. The extra
  // parentheses keep the commas inside the braces from being read as separate macro arguments.
  EXPECT_EQ(events, (std::vector<std::string>{"start", "start", "start", "complete"}));
  EXPECT_FALSE(banner->isShowing());
  EXPECT_EQ(banner->alpha(), 0);
  EXPECT_TRUE(banner->tmpBroadcastArr().empty());
}

TEST_F(BannerTest, CloseCutsTheCrossingShortAndTheNextFollows) {
  auto banner = makeBanner();
  banner->addAllBroadcastDanmu(publicComment("1"));
  banner->addAllBroadcastDanmu(publicComment("2"));
  // One second into a 5 s crossing, so the second start seen below can only come from the close
  // and not from the crossing running out.
  advanceSeconds(1);
  banner->closeBtnClicked();
  // The transform holds its target as soon as the close begins. After 0.25 s it is back to
  // identity, because the banner is reused for the waiting comment.
  EXPECT_EQ(banner->transform(), ui::AffineTransform::translation(0, -68));
  advanceSeconds(0.25);
  EXPECT_EQ(banner->transform(), ui::AffineTransform::identity());
  EXPECT_EQ(events, (std::vector<std::string>{"start", "start"}));
  EXPECT_TRUE(banner->isShowing());
  // Nothing waits behind the second comment, so this close ends in "complete" and a hidden banner
  // instead of another start.
  banner->closeBtnClicked();
  advanceSeconds(0.25);
  EXPECT_EQ(events.back(), "complete");
  EXPECT_EQ(banner->alpha(), 0);
}

TEST_F(BannerTest, TapsReportUsersOnlyWithTheServerSwitchOn) {
  auto off = makeBanner();
  EXPECT_FALSE(off->isUserInteractionEnabled());
  EXPECT_FALSE(off->userBtn().isUserInteractionEnabled());
  // The switch is turned on before the second banner is made, so the two banners differ only in
  // the setting they were built under.
  foundation::UserDefaults::standard().setBool(KWLPublicCommentInfoPopUserInfoCard, true);
  auto on = makeBanner();
  EXPECT_TRUE(on->isUserInteractionEnabled());
  // Only this banner gets a comment, hence the single "start" in the shared log. The buttons need
  // a comment on show, since the users they report come from it.
  on->addAllBroadcastDanmu(publicComment("1"));
  on->userBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  on->toUserBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Calling the method directly reports the same receiver as the button does, which is why
  // "user:2" appears twice.
  on->showToUserCard();
  EXPECT_EQ(events, (std::vector<std::string>{"start", "user:1", "user:2", "user:2"}));
}

// Records the ids of users whose card is requested. The id is dereferenced without a check, so the
// notices used with it must carry a user id.
class EnterRecorder : public KWLBroadcastCommentCellDelegate {
 public:
  void commentCellShowCard(const std::shared_ptr<KWLUser>& user) override { ids.push_back(*user->userID()); }
  void commentCellSkipURL(const std::string&) override {}
  std::vector<std::int64_t> ids;
};

TEST_F(BannerTest, UserEnterNoticesSlideInHoldAndGoInOrder) {
  auto banner = KWLUserEnterView::make();
  // The frame starts at x = -202 and is 202 wide, so the view rests just outside the left edge; a
  // translation of 202 brings it to x = 0.
  banner->setFrame({-202, 300, 202, 24});
  window->addSubview(banner);
  auto recorder = std::make_shared<EnterRecorder>();
  banner->setDelegate(recorder);
  // extra is inserted as a raw JSON object, so passing "{}" yields a notice with neither rolling
  // nor duration.
  auto notice = [this](int id, const std::string& extra) {
    return comment(R"({"type": "fixed_position_notify", "body": "来了", "user": {"id": )" + std::to_string(id) +
                   R"(, "username": "u"}, "extra": )" + extra + "}");
  };
  banner->addUserEnterDanmuku(notice(1, R"({"rolling": 1, "duration": 3})"));
  banner->addUserEnterDanmuku(notice(2, R"({"rolling": 1, "duration": 3})"));
  EXPECT_TRUE(banner->chatLabel().hasAttributedText());
  // transform already holds the end value of the slide, while presentation gives the position at
  // the current clock time, still 0 because no time has passed.
  EXPECT_EQ(banner->transform(), ui::AffineTransform::translation(202, 0));
  EXPECT_EQ(banner->presentation().transform.tx, 0) << "slides in over 1 s";
  advanceSeconds(1);
  banner->coverBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(recorder->ids, std::vector<std::int64_t>{1});
  // One notice takes 1 s of sliding plus 3 s of holding. The clock stands at 3.99 s after this
  // step, so the first notice must still be the current one; at 4 s the second replaces it.
  advanceSeconds(2.99);
  EXPECT_EQ(banner->commendModel()->commentUser()->commentUserID(), 1);
  advanceSeconds(0.01);
  EXPECT_EQ(banner->commendModel()->commentUser()->commentUserID(), 2) << "the next slides in after the hold";
  EXPECT_TRUE(banner->isShowing());
  // The second notice needs the same 1 + 3 s, and with the queue empty the view then hides.
  advanceSeconds(4);
  EXPECT_FALSE(banner->isShowing());
  EXPECT_EQ(banner->alpha(), 0);
  // Without rolling and duration: shown and hidden at once.
  banner->addUserEnterDanmuku(notice(3, "{}"));
  drainMainQueue();
  advanceSeconds(0.01);
  EXPECT_FALSE(banner->isShowing());
}

// A burst of 20 notices from senders with texts at the server's bound: only the one sliding in
// is measured in the turn they arrive; the next is measured when its turn comes.
TEST_F(BannerTest, ABurstOfUserEnterNoticesIsMeasuredOneAtATime) {
  auto banner = KWLUserEnterView::make();
  banner->setFrame({-202, 300, 202, 24});
  window->addSubview(banner);
  // The counter keeps running across tests, so only the difference from this starting value says
  // anything about the burst.
  const std::uint64_t before = ui::TextLayout::charactersLaidOut();
  for (int i = 0; i < 20; ++i) {
    // Starting the prefix at 10 keeps it two digits for all 20 notices, so each body has 1997
    // characters and its own recognisable beginning.
    banner->addUserEnterDanmuku(comment(R"({"type": "fixed_position_notify", "body": ")" + std::to_string(10 + i) +
                                        std::string(1995, 'x') + R"(", "user": {"id": )" + std::to_string(i + 1) +
                                        R"(, "username": "u"}, "extra": {"rolling": 1, "duration": 1}})"));
  }
  drainMainQueue();
  // The limit of 4400 leaves room for two texts of about 2000 characters but not for three;
  // measuring all 20 would lay out nearly 40,000. The queue is drained first so that measuring
  // merely postponed to the main queue would be counted too.
  EXPECT_LE(ui::TextLayout::charactersLaidOut() - before, 2 * 2200u);
  EXPECT_NE(banner->chatLabel().attributedText().text().find(" 10x"), std::string::npos);
  // With 1 s of sliding and 1 s of holding, the second notice takes over at 2 s, and its body
  // starts with 11.
  advanceSeconds(2.01);
  EXPECT_EQ(banner->commendModel()->commentUser()->commentUserID(), 2);
  EXPECT_NE(banner->chatLabel().attributedText().text().find(" 11x"), std::string::npos);
}

using TopInfoTest = RoomTest;

// Returns the tags' texts in subview order and skips subviews of other types. A new tag is added
// behind the older ones, so back() is the latest.
std::vector<std::string> tagTexts(ui::View& strip) {
  std::vector<std::string> out;
  for (const auto& v : strip.subviews()) {
    if (auto tag = std::dynamic_pointer_cast<KWLLiveTopInfoViewLabel>(v)) out.push_back(tag->text());
  }
  return out;
}

TEST_F(TopInfoTest, OneTextFadesInAndStays) {
  auto strip = std::make_shared<KWLLiveTopInfoView>(ui::Rect{10, 30, 320, 30}, 2, std::vector<std::string>{"高清"});
  window->addSubview(strip);
  strip->start();
  ASSERT_EQ(tagTexts(*strip), std::vector<std::string>{"高清"});
  EXPECT_TRUE(strip->stopAnimation());
  advanceSeconds(1.5);
  EXPECT_EQ(strip->subviews().front()->alpha(), 1);
  // Far longer than the 5.3 s a tag lives when several texts rotate, so a lone text is shown not
  // to expire.
  advanceSeconds(30);
  EXPECT_EQ(tagTexts(*strip), std::vector<std::string>{"高清"});
}

TEST_F(TopInfoTest, SeveralTextsTakeTurnsAndTheCycleRepeats) {
  auto strip = std::make_shared<KWLLiveTopInfoView>(ui::Rect{10, 30, 320, 30}, 2,
                                                    std::vector<std::string>{"a", "b", "c"});
  window->addSubview(strip);
  strip->start();
  EXPECT_EQ(tagTexts(*strip), std::vector<std::string>{"a"});
  // Tags start 4.5 s apart but live 5.3 s, so two of them overlap for 0.8 s. At 4.5 s both are
  // present; at 5.31 s the first is gone.
  advanceSeconds(4.5);
  EXPECT_EQ(tagTexts(*strip), (std::vector<std::string>{"a", "b"}));
  advanceSeconds(0.81);
  EXPECT_EQ(tagTexts(*strip), std::vector<std::string>{"b"}) << "a tag lives 5.3 s";
  // Brings the clock to 9 s, twice the 4.5 s step, when the third tag starts.
  advanceSeconds(9 - 5.31);
  EXPECT_EQ(tagTexts(*strip).back(), "c");
  // Stops at 13.94 s, just short of 3 x 4.65 = 13.95 s; the next step of 0.02 s crosses that
  // point.
  advanceSeconds(13.95 - 9 - 0.01);
  EXPECT_EQ(tagTexts(*strip).back(), "c");
  advanceSeconds(0.02);
  EXPECT_EQ(tagTexts(*strip).back(), "a") << "the cycle repeats every 3 x 4.65 s";

  // At 13.96 s the tag "c" from 9 s would still live until 14.3 s beside the new "a". After stop,
  // a new array and start, only the new text may be left.
  strip->stop();
  strip->setInfoArray({"x"});
  strip->start();
  EXPECT_EQ(tagTexts(*strip), std::vector<std::string>{"x"});
}

TEST_F(TopInfoTest, TagsAreTwentyWiderThanTheirTextUpToThreeHundredTen) {
  const std::string longText(200, 'w');
  auto strip = std::make_shared<KWLLiveTopInfoView>(ui::Rect{0, 0, 375, 30}, 2, std::vector<std::string>{"ok", longText});
  strip->start();
  ASSERT_EQ(strip->subviews().size(), 1u);
  const auto first = strip->subviews()[0];
  // Measured with the tag's own font, so the expected frame follows the font in use. Sizes are
  // rounded up before the padding: a text 41.2 wide gives 42 + 20 = 62.
  const auto size = ui::TextLayout::measure("ok", static_cast<ui::Label&>(*first).font());
  EXPECT_EQ(first->frame(), (ui::Rect{0, 0, std::ceil(size.width) + 20, std::ceil(size.height) + 8}));
  advanceSeconds(4.5);
  ASSERT_EQ(strip->subviews().size(), 2u);
  // The long text is cut off at 310 although the strip itself is 375 wide.
  EXPECT_EQ(strip->subviews()[1]->frame().width(), 310);
  EXPECT_EQ(strip->subviews()[1]->frame().origin, (ui::Point{0, 0}));
}

}  // namespace
}  // namespace kwltest
