// The top sponsors strip (layout by count, badges, avatar requests, taps, an empty list),
// the sponsor list screen, and the broadcaster brief strip (follow button timing on the
// manual clock, texts, width, taps).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/ui/KWLDynamicCollectionView.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Touch.h"
#include "room/KWLBroadcastSponsorCell.h"
#include "room/KWLBroadcastSponsorViewController.h"
#include "room/KWLLivePatronButton.h"
#include "room/KWLLiveTopBriefView.h"
#include "room/KWLSponsorsRankView.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// Ids run from 1, so the user at index i has id i + 1, and the name and avatar address carry the
// same number. Without avatars the URL stays unset, which is how the default picture is reached.
std::vector<std::shared_ptr<KWLUser>> users(int count, bool withAvatars = true) {
  std::vector<std::shared_ptr<KWLUser>> out;
  for (int i = 1; i <= count; ++i) {
    auto u = std::make_shared<KWLUser>();
    u->setUserID(i);
    u->setUserName("sponsor" + std::to_string(i));
    if (withAvatars) u->setAvatarURL("http://img.example/" + std::to_string(i) + ".jpg");
    out.push_back(u);
  }
  return out;
}

// A null image becomes "(none)", so a missing badge can stand in a table of expected names like
// any other value.
std::string imageName(const std::shared_ptr<const ui::Image>& image) { return image ? image->name() : "(none)"; }

class SponsorsAndBriefTest : public RoomTest {
 protected:
  // A touch down and up at a point of the window; returns the view that took it.
  ui::View* tap(ui::Point p) {
    // The id is static and goes up before use, so no two taps share a touch id, even across tests.
    // Began and Ended must carry the same id to count as one touch.
    static int id = 100;
    ++id;
    auto* hit = window->sendTouches(ui::TouchPhase::Began, {{id, p}});
    window->sendTouches(ui::TouchPhase::Ended, {{id, p}});
    // Moves the manual clock half a second so that work started by the tap can finish. Tests with
    // timers have to count this time too.
    advanceSeconds(0.5);
    return hit;
  }
  ui::Point centreInWindow(ui::View& v) { return v.convertPointToView(v.bounds().center(), window.get()); }
  // An ASSERT here leaves only this helper, and the calling test carries on. The size check
  // catches an almost empty picture, not a wrong one. A copy is kept when KWL_SCREENSHOT_DIR is
  // set.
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
  // The text has to be valid JSON, since the parse result is dereferenced directly.
  std::shared_ptr<KWLBroadcast> broadcast(const std::string& json) {
    return KWLBaseModel::objectWithKeyValues<KWLBroadcast>(*foundation::parseJson(json));
  }
};

TEST_F(SponsorsAndBriefTest, StripShowsAtMostThreeSponsorsRightAlignedWithRankBadges) {
  struct Row {
    int sponsors;
    double containerWidth;  // W = 150, H = 30: avatar 20, slot 24
  };
  // Widths follow the frame: three sponsors take 150 - 10 = 140, and five take the same because
  // the strip stops at three. Two give 150 - 29 = 121 and one gives 150 - 58 = 92.
  const std::vector<Row> rows = {{1, 150 - 2 * 29}, {2, 150 - 29}, {3, 140}, {5, 140}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sponsors);
    // The strip is not added to a window and no layout pass is asked for, so the frames read below
    // must already be right when initWithFrame returns. The callbacks can be null because nothing
    // is tapped.
    auto strip = KWLSponsorsRankView::initWithFrame(ui::Rect{10, 100, 150, 30}, users(row.sponsors), nullptr,
                                                       nullptr);
    const double c = strip->containerView()->frame().width();
    EXPECT_DOUBLE_EQ(c, row.containerWidth);
    const auto& buttons = strip->patronButtons();
    ASSERT_EQ(buttons.size(), std::size_t(std::min(row.sponsors, 3)));
    const std::size_t n = buttons.size();
    const char* badges[] = {"rank_gold_icon", "rank_silver_icon", "rank_bronze_icon"};
    for (std::size_t i = 0; i < n; ++i) {
      const auto slot = buttons[i]->superview()->frame();
      // Slots are 29 apart, the slot of 24 plus a gap of 5, and are placed from the right edge.
      // With three sponsors c is 140, so they start at 16, 45 and 74; with one, c is 92 and the
      // slot starts at 26.
      EXPECT_DOUBLE_EQ(slot.x(), c - 29 * double(n - i) - 37) << i;
      EXPECT_DOUBLE_EQ(slot.y(), 5);
      EXPECT_EQ(buttons[i]->frame(), (ui::Rect{4, 0, 20, 20}));
      EXPECT_EQ(buttons[i]->user()->userID(), std::int64_t(i + 1)) << "top sponsor leftmost";
      EXPECT_EQ(buttons[i]->imageURL(ui::ControlStates::Normal),
                "http://img.example/" + std::to_string(i + 1) + ".jpg?imageView2/1/w/60/h/60");
      EXPECT_EQ(imageName(strip->badgeImageViews()[i]->image()), badges[i]);
    }
    // Both marks hang on the container's right edge, so they move with its width: at c = 140 the
    // gold bar starts at 107 and the arrow at 130.
    EXPECT_EQ(strip->goldBarImageView()->frame(), (ui::Rect{c - 33, 9, 15, 12}));
    EXPECT_EQ(strip->arrowImageView()->frame(), (ui::Rect{c - 10, 11, 5, 8}));
  }
}

TEST_F(SponsorsAndBriefTest, StripTapsReportTheSponsorOrTheRankingAndAnEmptyListKeepsWhatWasShown) {
  std::vector<std::int64_t> tapped;
  int rankings = 0;
  auto strip = KWLSponsorsRankView::initWithFrame(
      ui::Rect{10, 100, 150, 30}, users(3, false),
      [&](const std::shared_ptr<KWLUser>& u) { tapped.push_back(u->userID().value_or(-1)); }, [&] { ++rankings; });
  window->addSubview(strip);
  window->layoutIfNeeded();
  EXPECT_EQ(imageName(strip->patronButtons()[0]->imageForState(ui::ControlStates::Normal)), "default_user_icon")
      << "a sponsor without an avatar shows the default picture";

  // Index 1 holds the user with id 2, the one id expected in tapped. The two marks must raise
  // rankings without adding to that list.
  tap(centreInWindow(*strip->patronButtons()[1]));
  tap(centreInWindow(*strip->goldBarImageView()));
  tap(centreInWindow(*strip->arrowImageView()));
  EXPECT_EQ(tapped, (std::vector<std::int64_t>{2}));
  EXPECT_EQ(rankings, 2) << "the gold-bar mark and the arrow lead to the ranking";

  // Comparing the button's address shows that an empty list leaves the old views in place, rather
  // than building equal ones again. The superview check proves they are still attached to the
  // container.
  const auto* before = strip->patronButtons()[0].get();
  strip->updateWithUserArray({});
  window->layoutIfNeeded();
  ASSERT_EQ(strip->patronButtons().size(), 3u);
  EXPECT_EQ(strip->patronButtons()[0].get(), before);
  EXPECT_EQ(strip->patronButtons()[0]->superview()->superview(), strip->containerView().get());

  // The new users and the new frame are both in place before the layout pass. Height 40 gives
  // avatars of 40 - 10 = 30, and width 200 gives a container of 200 - 10 = 190.
  strip->updateWithUserArray(users(5));
  strip->setFrame({10, 100, 200, 40});
  window->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(strip->containerView()->frame().width(), 190) << "a layout pass rebuilds for the new frame";
  EXPECT_EQ(strip->patronButtons()[0]->frame(), (ui::Rect{4, 0, 30, 30}));
  screenshot("sponsor_strip.png");
}

// Counts requests for the full sponsor list and keeps the chosen ids in order. A user without an
// id is recorded as -1, which matches no expected id.
class RecordingSponsorDelegate : public KWLBroadcastSponsorViewControllerDelegate {
 public:
  void broadcastSponsorViewControllerShowSponsors(KWLBroadcastSponsorViewController&) override { ++shows; }
  void broadcastSponsorViewControllerDidSelectUser(KWLBroadcastSponsorViewController&,
                                                   const std::shared_ptr<KWLUser>& user) override {
    selected.push_back(user->userID().value_or(-1));
  }
  int shows = 0;
  std::vector<std::int64_t> selected;
};

TEST_F(SponsorsAndBriefTest, SponsorListShowsEverySponsorWithRanksForTheFirstThreeAndReportsChoices) {
  auto list = std::make_shared<KWLBroadcastSponsorViewController>(users(4));
  auto delegate = std::make_shared<RecordingSponsorDelegate>();
  list->setDelegate(delegate);
  list->view()->setFrame({0, 300, 375, 40});
  window->addSubview(list->view());
  window->layoutIfNeeded();
  auto& cv = *list->collectionView();
  // The button takes 60 at the right and the collection view gets the remaining 315. The button's
  // y of 10 centres its height of 20 in the 40 high view.
  EXPECT_EQ(cv.frame().width(), 375 - 60);
  EXPECT_EQ(list->showSponsorsButton()->frame(), (ui::Rect{315, 10, 60, 20}));
  EXPECT_EQ(list->showSponsorsButton()->currentTitle(), "赞助人");
  ASSERT_EQ(cv.numberOfItems(0), 4);
  // Unlike the strip, the list has a fourth entry, and it must carry no rank picture. Avatar
  // addresses are also used as they are here, without the size suffix the strip adds.
  const char* ranks[] = {"rank_gold_icon", "rank_silver_icon", "rank_bronze_icon", "(none)"};
  for (long i = 0; i < 4; ++i) {
    auto cell = std::dynamic_pointer_cast<KWLBroadcastSponsorCell>(cv.cellForItem(ui::IndexPath::forItem(i, 0)));
    ASSERT_TRUE(cell) << i;
    EXPECT_EQ(imageName(cell->rankImageView().image()), ranks[i]);
    EXPECT_EQ(cell->avatarImageView().imageURL(), "http://img.example/" + std::to_string(i + 1) + ".jpg");
  }
  // Item 2 is the third user, hence id 3. The selection is expected to be empty afterwards, so the
  // same sponsor can be chosen again.
  tap(centreInWindow(*cv.cellForItem(ui::IndexPath::forItem(2, 0))));
  tap(centreInWindow(*list->showSponsorsButton()));
  EXPECT_EQ(delegate->selected, (std::vector<std::int64_t>{3}));
  EXPECT_EQ(delegate->shows, 1);
  EXPECT_TRUE(cv.indexPathsForSelectedItems().empty()) << "a choice is deselected again";
  screenshot("sponsor_list.png");
  list->updateUsers(users(2));
  EXPECT_EQ(cv.numberOfItems(0), 2);
}

// ---- the broadcaster brief strip ----

class BriefStripTest : public SponsorsAndBriefTest {
 protected:
  void SetUp() override {
    SponsorsAndBriefTest::SetUp();
    strip = KWLLiveTopBriefView::make();
    // The width of 0 is only a starting value: the strip works out its own width from the name and
    // the follow button once a broadcast is set.
    strip->setFrame({10, 30, 0, KWLLiveTopBriefView::kHeight});
    window->addSubview(strip);
    strip->setFollowBlock([this](const std::shared_ptr<KWLUser>& u) { follows.push_back(u->userID().value_or(-1)); });
    strip->setShowUserBlock([this](const std::shared_ptr<KWLUser>& u) { shows.push_back(u->userID().value_or(-1)); });
  }
  // The following argument is pasted in as raw JSON: "true" or "false" sets the flag, and ""
  // leaves the key out so the state is unknown. The user's id is 7 in each broadcast, which is the
  // id the tap checks expect.
  std::shared_ptr<KWLBroadcast> live(int id, const std::string& following, const std::string& name = "Anchor",
                                     const std::string& place = "Hangzhou") {
    return broadcast(R"({"id": )" + std::to_string(id) + R"(, "location_text": ")" + place +
                     R"(", "user": {"id": 7, "username": ")" + name +
                     R"(", "avatar_url": "http://img.example/7.jpg")" +
                     (following.empty() ? "" : R"(, "is_following": )" + following) + "}}");
  }
  // "hidden", or the button's title when it shows.
  std::string button() {
    return strip->followButton().isHidden() ? "hidden" : strip->followButton().currentTitle();
  }
  std::shared_ptr<KWLLiveTopBriefView> strip;
  std::vector<std::int64_t> follows, shows;
};

TEST_F(BriefStripTest, FollowButtonFoldsOnANewBroadcastOffersItselfFromTwoToTenSecondsAndConfirmsAFollow) {
  EXPECT_EQ(button(), "关注") << "before any broadcast";
  strip->setLive(live(1, "false"));
  EXPECT_EQ(button(), "hidden");
  const double folded = strip->frame().width();
  // Time since setLive is 1.9 s here, then 2.7 s, 9.9 s and 10.6 s. These sit on either side of
  // the 2 s and 10 s limits, and the extra 0.6 s lets the fold or unfold animation end before
  // widths are read.
  advanceSeconds(1.9);
  EXPECT_EQ(button(), "hidden");
  advanceSeconds(0.2 + 0.6);
  EXPECT_EQ(button(), "关注他");
  // The folded strip ends with a margin of 20, which gives way to the button's 56 plus 27 around
  // it, so the strip grows by 63.
  EXPECT_DOUBLE_EQ(strip->frame().width(), folded - 20 + 56 + 27) << "the strip widens for the button";
  advanceSeconds(7.2);
  EXPECT_EQ(button(), "关注他");
  advanceSeconds(0.1 + 0.6);
  EXPECT_EQ(button(), "hidden") << "folded at 10 s";
  EXPECT_TRUE(strip->hideFollowButton());
  EXPECT_DOUBLE_EQ(strip->frame().width(), folded);

  // A follow through the owner: "已关注", gone 2 s later, and the old fold timer does not
  // cut the new state short.
  strip->live()->user()->setIsFollowing(true);
  // The strip reads the state from the user it already holds, so the model has to change before
  // this call.
  strip->followStateChanged();
  EXPECT_EQ(strip->followButton().currentTitle(), "已关注");
  // Two seconds of confirmation plus 0.6 s for the fold.
  advanceSeconds(2.6);
  EXPECT_EQ(button(), "hidden");

  struct Row {
    std::string following;
    std::string shownAfterThreeSeconds;
  };
  // A new broadcast: nil leaves the button folded; a followed broadcaster never shows it.
  const std::vector<Row> rows = {{"", "hidden"}, {"true", "hidden"}};
  int id = 10;
  for (const auto& row : rows) {
    // The id goes up for each row, to 11 and 12, so the strip sees a different broadcast each
    // time. Three seconds is past the moment when an unfollowed broadcaster's button would appear.
    strip->setLive(live(++id, row.following));
    advanceSeconds(3);
    EXPECT_EQ(button(), row.shownAfterThreeSeconds) << row.following;
  }
}

TEST_F(BriefStripTest, TextsWidthAndTaps) {
  strip->setLive(live(1, "false", "Anchor", ""));
  EXPECT_EQ(strip->usernameLabel().text(), "Anchor");
  EXPECT_EQ(strip->detailLabel().text(), "LIVE") << "no place";
  EXPECT_EQ(strip->avatar().imageURL(), "http://img.example/7.jpg?imageView2/1/w/60/h/68");

  strip->setLive(live(2, "false", std::string(80, 'W'), "Hangzhou"));
  // Eighty wide letters exceed the limit of 375 - 162 = 213, so the name is cut there. The folded
  // strip is then 213 + 30 + 20 = 263.
  EXPECT_DOUBLE_EQ(strip->usernameLabel().frame().width(), 375 - 162) << "a long name is cut";
  EXPECT_DOUBLE_EQ(strip->frame().width(), 375 - 162 + 30 + 20);

  // The button has to be unfolded before it can be tapped. Three taps add 1.5 s, which brings the
  // clock to 4.1 s, well before the fold at 10 s, so the screenshot still shows it.
  advanceSeconds(2.6);
  ASSERT_EQ(button(), "关注他");
  EXPECT_DOUBLE_EQ(strip->followButton().frame().width(), 56);
  EXPECT_EQ(tap(centreInWindow(strip->followButton())), &strip->followButton());
  tap(centreInWindow(strip->detailLabel()));
  tap(centreInWindow(strip->avatar()));
  EXPECT_EQ(follows, (std::vector<std::int64_t>{7})) << "the follow button runs only the follow block";
  // The place label and the avatar each report the user, so id 7 appears twice; the tap on the
  // follow button adds nothing here.
  EXPECT_EQ(shows, (std::vector<std::int64_t>{7, 7}));
  screenshot("brief_strip.png");

  // The button's width depends on the language and is worked out during layout, so a pass is
  // forced after the setting changes. EXPECT does not leave the test, so the shared setting is
  // removed even if the width is wrong.
  foundation::UserDefaults::standard().setString("KWLLanguageSettingsKey", "en");
  strip->setNeedsLayout();
  strip->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(strip->followButton().frame().width(), 72);
  foundation::UserDefaults::standard().remove("KWLLanguageSettingsKey");
}

}  // namespace
}  // namespace kwltest
