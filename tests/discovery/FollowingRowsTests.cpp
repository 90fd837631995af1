// The following feed's spare rows and the "最近的直播" strips: what a live row reads from
// its broadcast (the share time for a shared one), a height measured once, the strips'
// avatars placed from the right by count, a null list that changes nothing, the texts
// following the language, and the header strip's tap.
#include <gtest/gtest.h>

#include "app/core/KWLUtility.h"
#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "discovery/cells/KWLBroadcast+KWLDisplay.h"
#include "discovery/cells/KWLHomePageLiveCell.h"
#include "discovery/cells/KWLHomePageLiveCellViewModel.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/cells/KWLLiveHotRecentCell.h"
#include "discovery/cells/KWLPrimarySectionHeader.h"
#include "discovery/cells/KWLPrimaryTableHeaderView.h"
#include "discovery/cells/KWLRecentBroadcastersStrip.h"
#include "discovery/spare/KWLFollowingSpareRowsStage.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "profile/KWLProfileCardView.h"
#include "tests/discovery/FeedTestSupport.h"

namespace kwltest {
namespace {

// The helpers are static and hold no state, so the rows of a table cannot influence one another
// through them.
class FollowingRowsTest : public FeedTest {
 protected:
  // Goes through the same key-value parsing as a JSON reply, so a test writes just the keys its
  // case depends on and leaves the rest out.
  static std::shared_ptr<KWLBroadcast> live(const std::string& json) {
    return KWLBaseModel::objectWithKeyValues<KWLBroadcast>(foundation::parseJson(json).value());
  }
  // The users are blank because the strip checks depend on the length of the list alone.
  static std::vector<std::shared_ptr<KWLUser>> users(int n) {
    std::vector<std::shared_ptr<KWLUser>> out;
    for (int i = 0; i < n; ++i) out.push_back(std::make_shared<KWLUser>());
    return out;
  }
  // Distances of the shown avatars' right edges from the strip's right edge.
  static std::vector<double> rightInsets(KWLRecentBroadcastersStrip& strip, double width) {
    // Hidden containers are skipped, so the length of the result is the number of avatars shown,
    // in container order. On a 375-point strip a right edge at 343 gives 32. Three users read 76,
    // 54, 32, which puts container 0 furthest left.
    std::vector<double> out;
    for (int i = 0; i < 3; ++i) {
      if (!strip.avatarContainer(i).isHidden()) out.push_back(width - strip.avatarContainer(i).frame().maxX());
    }
    return out;
  }
};

TEST_F(FollowingRowsTest, ALiveRowReadsItsBroadcastAndIsMeasuredOnce) {
  auto plain = std::make_shared<KWLHomePageLiveCellViewModel>(
      live(R"({"id": 1, "title": "日落", "n_watching": 1234, "user": {"id": 7, "username": "小鹿"}})"));
  EXPECT_EQ(plain->username, "小鹿");
  EXPECT_EQ(plain->broadcastDetail, "日落");
  EXPECT_EQ(plain->watchingNumberString, "1234");
  // Compared with the formatter's own result for the same broadcast instead of a fixed text, so
  // the check shows which formatter was chosen and does not depend on the wording.
  EXPECT_EQ(plain->time, kwl_formatStartedOnTime(plain->live()));
  // The type "shared" is what switches the row to the share time; the sharer and the owner are
  // different users here.
  auto shared = std::make_shared<KWLHomePageLiveCellViewModel>(
      live(R"({"id": 2, "title": "夜", "type": "shared", "shared_by_user": {"id": 8, "username": "阿杰"}, "user": {"id": 9}})"));
  EXPECT_EQ(shared->time, kwl_formatSharedOnTime(shared->live()));

  const double height = KWLHomePageLiveCell::cellHeightWithViewModel(*plain);
  EXPECT_GT(height, 0);
  EXPECT_EQ(plain->cellHeight, height);
  // 321 is planted in the field the first call filled. Getting it back shows that a height already
  // stored is returned as it is, so a change to the model after measuring does not alter the
  // height by itself.
  plain->cellHeight = 321;
  EXPECT_EQ(KWLHomePageLiveCell::cellHeightWithViewModel(*plain), 321) << "a measured height is kept";

  auto cell = std::make_shared<KWLHomePageLiveShareCell>();
  // The height is measured from the model before the cell receives it, as a table would do, so the
  // layout below runs in the space the row would really get.
  cell->setFrame({0, 0, 375, KWLHomePageLiveShareCell::cellHeightWithViewModel(*shared)});
  cell->setViewModel(shared);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->detailLabel().text(), "夜");
  EXPECT_EQ(cell->coverImageView().frame().minY(), cell->detailLabel().frame().minY()) << "the cover starts at the title";
  EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
}

TEST_F(FollowingRowsTest, ALiveRowWidensItsNameWithoutAnInformationLineAndStopsTheLineBeforeTheTime) {
  struct Row {
    const char* what;
    std::string json;
    bool hasInfo;
  };
  // The first row has no information line, so its name may run as far as the title. The second has
  // a distance text far too long for the row, which forces the line to be cut short before the
  // time.
  const Row rows[] = {
      {"public", R"({"id": 1, "title": "t", "user": {"id": 7, "username": "小鹿"}})", false},
      {"nearby, far away", R"({"id": 2, "title": "t", "type": "nearby", "user": {"id": 7, "username": "小鹿"},
        "display_distance": "很远很远很远很远很远很远很远很远很远很远很远很远的地方"})", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto model = std::make_shared<KWLHomePageLiveCellViewModel>(live(row.json));
    auto cell = std::make_shared<KWLHomePageLiveCell>();
    cell->setFrame({0, 0, 375, KWLHomePageLiveCell::cellHeightWithViewModel(*model)});
    cell->setViewModel(model);
    // Frames are read directly below, so the layout has to be carried out now and not at the next
    // display pass.
    cell->layoutIfNeeded();
    // One device pixel in points, for example 0.5 at a scale of 2. The cover starts at the top and
    // ends that much above the bottom of the content view.
    const double pixel = 1.0 / ui::Screen::main().scale();
    EXPECT_EQ(cell->coverImageView().frame().minY(), 0);
    EXPECT_NEAR(cell->coverImageView().frame().height(), cell->contentView().bounds().height() - pixel, 1e-9);
    if (row.hasInfo) {
      // At least 8 points stay free between the line and the time; the 1e-9 absorbs floating-point
      // rounding.
      EXPECT_LE(cell->typeInfoLabel().frame().maxX(), cell->timeLabel().frame().minX() - 8 + 1e-9);
      // A line squeezed to zero width would also satisfy the gap check above, so its width is
      // checked as well.
      EXPECT_GT(cell->typeInfoLabel().frame().width(), 0);
    } else {
      EXPECT_EQ(cell->usernameLabl().frame().maxX(), cell->detailLabel().frame().maxX());
    }
  }
}

TEST_F(FollowingRowsTest, StripsPlaceUpToThreeAvatarsFromTheRightAndFollowTheLanguage) {
  struct Row {
    int users;
    std::vector<double> insets;
  };
  // Up to three users fill places 22 points apart, the last one 32 from the right edge. With four
  // users three avatars are still shown, but each moves one place left, from 76, 54, 32 to 98, 76,
  // 54. An empty list shows none.
  for (const Row& row : {Row{1, {32}}, Row{3, {76, 54, 32}}, Row{4, {98, 76, 54}}, Row{0, {}}}) {
    auto cell = std::make_shared<KWLLiveHotRecentCell>();
    cell->setFrame({0, 0, 375, 52});
    // The list is passed by address, which is how the cell can tell an empty list from no list:
    // the empty one hides the avatars, while the null pointer further down leaves the previous
    // state alone.
    const auto list = users(row.users);
    cell->recentCellUsers(&list);
    cell->layoutIfNeeded();
    EXPECT_EQ(rightInsets(cell->strip(), 375), row.insets) << row.users << " users";
    cell->recentCellUsers(nullptr);
    cell->layoutIfNeeded();
    EXPECT_EQ(rightInsets(cell->strip(), 375), row.insets) << "a null list changes nothing";
  }

  int taps = 0;
  auto header = std::make_shared<KWLPrimaryTableHeaderView>(ui::Rect{0, 0, 375, 52}, [&] { ++taps; });
  header->containerButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(header->strip().topLable().text(), "最近的直播");
  // The text is spoiled first so that the notification has something to restore. Without this step
  // the next check would pass even if the header ignored the language change.
  header->strip().topLable().setText("x");
  foundation::NotificationCenter::defaultCenter().post(KWLChangeLanguageNotification);
  EXPECT_EQ(header->strip().topLable().text(), "最近的直播");
  EXPECT_EQ(header->strip().bottomLable().text(), "刚刚开始的直播");
}

TEST_F(FollowingRowsTest, GridCellsAndTheBannerTakeTheirSizesFromTheScreen) {
  struct Row {
    ui::Size screen;
    double live, photo;
    ui::Size banner;
  };
  // The banner height is 0.32 of its width: 320 gives 102.4 and 414 gives 132.48. In the 667 x 375
  // row the banner keeps the shorter side, 375, while the grid cells grow with the 667 width, so
  // the two must not be derived from the same side.
  for (const Row& row : {Row{{320, 480}, 103, 79, {320, 102.4}}, Row{{375, 667}, 121, 93, {375, 120}},
                         Row{{414, 736}, 134, 102, {414, 132.48}}, Row{{667, 375}, 219, 166, {375, 120}}}) {
    ui::Screen::main().setSize(row.screen);
    SCOPED_TRACE(std::to_string(row.screen.width) + " x " + std::to_string(row.screen.height));
    EXPECT_EQ(KWLLivePhotoFollowingUIMark::liveCellSize(), (ui::Size{row.live, row.live}));
    EXPECT_EQ(KWLLivePhotoFollowingUIMark::photoCellSize(), (ui::Size{row.photo, row.photo}));
    EXPECT_NEAR(KWLLivePhotoFollowingUIMark::bannerCellSize().width, row.banner.width, 1e-9);
    EXPECT_NEAR(KWLLivePhotoFollowingUIMark::bannerCellSize().height, row.banner.height, 1e-9);
  }
  // The screen is shared by the whole process, so later tests would otherwise lay out at 667 x
  // 375. The loop uses EXPECT checks, which do not return early, so a failed size still reaches
  // this reset.
  ui::Screen::main().reset();
}

// The broadcaster header of each list: the second line by list and type, the name's place
// beside it, and the share row of a broadcast a followed user shared.
TEST_F(FollowingRowsTest, ASectionHeaderPlacesItsNameByItsSecondLineAndShareRow) {
  struct Row {
    const char* what;
    std::string extra;
    bool following;
    long cellType;
    double height;
    std::string secondLine;  // a part of it; empty: no second line
    bool shareRow;
    double avatarTop, nameMidY;
  };
  const std::string shared = R"("type": "shared", "shared_by_user": {"id": 77, "username": "阿杰"})";
  // Without a second line the name is centred, at 29 of 58; a second line lifts it to 18.5. The
  // share row makes the header 78 high, pushes the avatar from 6 down to 28 and puts the name 8
  // below the middle, at 47. The shared row must stay last, because the tap checks after the loop
  // use the last header.
  const Row rows[] = {
      {"hot, with a place", R"("location_text": "上海")", false, 0, 58, "上海", false, 6, 18.5},
      {"hot, without a place", "", false, 0, 58, "", false, 6, 29},
      {"following, nearby", R"("type": "nearby", "display_distance": "350m")", true, 0, 58, "350m", false, 6, 18.5},
      {"following, shared", shared, true, 1, 78, "", true, 28, 39 + 8},
  };
  std::shared_ptr<KWLPrimarySectionHeader> last;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string json = broadcastJson(5, row.extra);
    auto model = KWLLiveCardCellViewModel::initWithLive(live(json));
    // The list flag and the type go into the model before the header is set up from it, since both
    // decide the second line and the share row.
    model->setIsMyFocusLiveCellViewModel(row.following);
    model->setCellType(row.cellType);
    auto header = KWLPrimarySectionHeader::primarySectionHeader();
    header->setFrame({0, 0, 375, row.height});
    header->setupHeaderWithViewModel(model);
    header->layoutIfNeeded();
    const std::string second = header->locationLabel().attributedText().text();
    // The empty case needs its own comparison: searching for an empty string succeeds in any text,
    // so the other branch would accept a second line that should not be there.
    if (row.secondLine.empty()) {
      EXPECT_EQ(second, "");
    } else {
      EXPECT_NE(second.find(row.secondLine), std::string::npos) << second;
    }
    EXPECT_EQ(header->shareIconImageView().isHidden(), !row.shareRow);
    EXPECT_EQ(header->shareTextLabel().isHidden(), !row.shareRow);
    if (row.shareRow) {
      EXPECT_EQ(header->shareTextLabel().attributedText().text(), "阿杰分享了直播");
    }
    EXPECT_EQ(header->avatarImageView().frame().minY(), row.avatarTop);
    EXPECT_NEAR(header->usernameLabel().frame().midY(), row.nameMidY, 1e-9);
    // The name's frame reaches 5 points into the frame of the viewer number, so the two overlap on
    // purpose of the layout and are not merely adjacent.
    EXPECT_EQ(header->usernameLabel().frame().maxX(), header->viewerNumberLabel().frame().minX() + 5);
    last = header;
  }

  // A tap on the shared broadcast's avatar or name opens its owner's card, not the sharer's.
  auto screen = std::make_shared<ui::ViewController>();
  // The header has to be inside the window's view tree for a synthesized tap to reach it.
  window->setRootViewController(screen);
  window->layoutIfNeeded();
  screen->view()->addSubview(last);
  window->layoutIfNeeded();
  // The casts give the list one element type; an image view pointer and a label pointer could not
  // be deduced together.
  for (ui::View* target : {static_cast<ui::View*>(&last->avatarImageView()), static_cast<ui::View*>(&last->usernameLabel())}) {
    const ui::Rect frame = target->frame();
    // The frame is in the header's coordinates and the tap takes window coordinates, so the centre
    // point is converted first.
    ui::EventSynthesizer::tap(*window, last->convertPointToView({frame.midX(), frame.midY()}, nullptr));
    // Stops the test here when no card opened, because the next lines dereference it.
    ASSERT_TRUE(KWLProfileCardView::current());
    EXPECT_EQ(KWLProfileCardView::current()->user()->userID(), last->viewModel()->live()->user()->userID());
    EXPECT_NE(KWLProfileCardView::current()->user()->userID(), 77);
    KWLProfileCardView::hideProfileCardCompletion({});
    // Time is moved on after hiding so the first card is gone before the second tap. A card left
    // over would let the second pass succeed without its own tap opening anything.
    advanceSeconds(1);
  }
}

TEST_F(FollowingRowsTest, TheSpareRowsStageDraws) {
  auto stage = std::make_shared<KWLFollowingSpareRowsStage>();
  window->setRootViewController(stage);
  window->layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/following_spare_rows.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  // A size threshold and not a pixel comparison: it notices a picture with next to nothing in it,
  // but not a wrong layout.
  EXPECT_GT(std::filesystem::file_size(png), 10000u);
  // An extra copy for looking at by eye, written just when the variable is set; getenv returns
  // null otherwise and the step is skipped.
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    EXPECT_TRUE(renderer.writePng(std::string(keep) + "/following_spare_rows.png").ok());
  }
}

}  // namespace
}  // namespace kwltest
