// The Watch tab's feed screens as the user meets them against the fake API server: what the
// rows show, which request a pull, the back bar, a load-more and the refresh timer send,
// which player a tap asks the tab bar for (the loop type of its swipe list), the blank
// view, and the Watch tab's segments, badge, re-tap and language change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLHotToast.h"
#include "app/ui/KWLPaddingLabel.h"
#include "app/ui/ToastLabel.h"
#include "chat/KWLEaseSDKHelper.h"
#include "discovery/cells/KWLHomePageLiveFooterCell.h"
#include "discovery/cells/KWLHomePageLiveHeaderCell.h"
#include "discovery/cells/KWLLiveCardCell.h"
#include "discovery/banners/KWLHomeCollectionBannerView.h"
#include "discovery/banners/KWLLiveFollowingBannerView.h"
#include "models/discovery/KWLBannerModel.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/cells/KWLPrimaryLiveHotCell.h"
#include "discovery/cells/KWLPrimarySectionHeader.h"
#include "discovery/feeds/KWLHomePageViewController.h"
#include "discovery/feeds/KWLHomePageViewModel.h"
#include "discovery/feeds/KWLLiveHotViewModel.h"
#include "discovery/feeds/KWLLivePrimaryHotViewController.h"
#include "discovery/feeds/KWLLiveRecentViewController.h"
#include "discovery/feeds/KWLBlankView.h"
#include "discovery/feeds/KWLLiveRecentViewModel.h"
#include "discovery/feeds/KWLLiveRecommendDesTableViewCell.h"
#include "discovery/feeds/KWLLiveSecondaryHotViewController.h"
#include "discovery/feeds/KWLSegmentedControl.h"
#include "discovery/feeds/KWLWatchViewController.h"
#include "discovery/labels/KWLLiveLabelCell.h"
#include "discovery/labels/KWLLiveLabelViewController.h"
#include "discovery/ranks/KWLRankPageViewController.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "models/app/KWLUser.h"
#include "models/discovery/KWLTag.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshComponent.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"
#include "profile/KWLProfileCardView.h"
#include "profile/KWLProfileNotifications.h"
#include "profile/lists/KWLSearchFriendCell.h"
#include "tests/discovery/FeedTestSupport.h"

namespace kwltest {
namespace {

// Runs whole feed screens in a window against a fake server: a test registers replies for these
// paths, shows a screen, and waits with pumpUntil until the rows or the requests have arrived.
// Rows, buttons and notifications then drive the screen, and the outcome is read from the table or
// grid, from the requests the server recorded and from the players noted in `opened`. Replies come
// asynchronously, so loaded content is waited for, and layout is forced where frames or cells are
// read next. WatchTabTest reuses the fixture with the screen that holds the feeds as pages.
constexpr const char* kPopular = "/api/v4/getPopularBroadcasts";
constexpr const char* kRecommended = "/api/v4/getRecommendedBroadcasts";
constexpr const char* kRecent = "/api/v4/getRecentBroadcasts";
constexpr const char* kFollowing = "/api/v4/getFollowingBroadcasts";

struct OpenedPlayer {
  std::int64_t broadcastID = 0;
  // 99 lies outside the loop types 1, 2 and 3 that the tests expect, so a record left unset cannot
  // pass for a real one.
  unsigned long loopType = 99;
};

class FeedScreenTest : public FeedTest {
 protected:
  void SetUp() override {
    FeedTest::SetUp();
    // The shell can be asked for a player with a whole broadcast or with a bare id. Both ways end
    // in `opened`, so a test does not depend on which one the screen takes.
    KWLShellHooks::setShowPlayer(
        [this](std::shared_ptr<KWLBroadcast> b, unsigned long loop) {
          opened.push_back({b->broadcastID().value_or(0), loop});
        },
        [this](std::int64_t id, unsigned long loop) { opened.push_back({id, loop}); });
  }
  void TearDown() override {
    // The hooks are static and hold a pointer to this fixture, so they are emptied before it goes;
    // a later call would otherwise reach a destroyed object.
    KWLShellHooks::setShowPlayer({}, {});
    navigation.reset();
    FeedTest::TearDown();
  }
  // Shows `screen` as the root of a navigation controller in the window.
  void show(std::shared_ptr<ui::ViewController> screen) {
    // Kept in a member so that tests can look at the stack after a push. A second call puts a new
    // root in the window, which is how the banner test goes from one screen to the next.
    navigation = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
  }
  // Draws the window; the picture is kept in $KWL_SCREENSHOT_DIR when set. Its size in bytes.
  std::uintmax_t render(const std::string& name) {
    // The picture is drawn from the current frames, so pending layout has to be done first.
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    EXPECT_TRUE(renderer.writePng(png).ok());
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
    // Callers use the size as a coarse sign that something was drawn, since a PNG of one flat
    // colour compresses to very little. It is taken from the copy in the data root, so it does not
    // depend on the environment variable.
    return std::filesystem::file_size(png);
  }
  bool waitForRequests(const std::string& path, std::size_t count) {
    // The count runs from the start of the test and not from the last wait: after one request,
    // waiting for 2 means one more. Extra requests also satisfy it, so tests that need an exact
    // number compare the size themselves.
    return pumpUntil([&] { return api.requestsTo(path).size() >= count; });
  }
  static std::string titleOf(ui::TableView& table, long section) {
    // A row that is absent or of another cell type gives "-", so the comparison fails with a
    // readable text instead of following a null pointer.
    auto cell = std::dynamic_pointer_cast<KWLPrimaryLiveHotCell>(table.cellForRow({section, 0}));
    return cell ? cell->titleLabel().text() : std::string("-");
  }

  std::shared_ptr<ui::NavigationController> navigation;
  std::vector<OpenedPlayer> opened;
};

TEST_F(FeedScreenTest, HotListShowsLabelsAndLiveRowsAndARowOpensThePopularPlayer) {
  servePages(kPopular, {feedReply({5, 6}, "", kTwoTags)});
  auto model = KWLLiveHotViewModel::create();
  auto screen = std::make_shared<KWLLivePrimaryHotViewController>(model);
  show(screen);
  ui::TableView& table = screen->tableView();
  // Three sections are the label row at 0 and the two lives at 1 and 2. Without labels in the
  // reply the lives would begin at 0, as in the pull test.
  ASSERT_TRUE(pumpUntil([&] { window->layoutIfNeeded(); return table.numberOfSections() == 3; }));
  EXPECT_EQ(api.requestsTo(kPopular).size(), 1u);

  auto labels = std::dynamic_pointer_cast<KWLLiveLabelCell>(table.cellForRow({0, 0}));
  ASSERT_TRUE(labels);
  ASSERT_EQ(labels->buttons().size(), 2u);
  EXPECT_EQ(labels->buttons()[1]->currentTitle(), "户外");
  EXPECT_EQ(titleOf(table, 1), "live 5");
  auto header = std::dynamic_pointer_cast<KWLPrimarySectionHeader>(table.headerViewForSection(1));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->usernameLabel().attributedText().text(), "host 5 ");
  auto row = std::dynamic_pointer_cast<KWLPrimaryLiveHotCell>(table.cellForRow({1, 0}));
  EXPECT_EQ(row->liveLabel().text(), "LIVE");
  EXPECT_EQ(row->coverImageView().imageURL(), "http://127.0.0.1:9/avatar/5.jpg?imageView2/1/w/750/h/750/format/jpg");

  EXPECT_GT(render("hot_list.png"), 20000u);


  // With the labels in section 0, section 2 is the second live, id 6.
  table.userTappedRow({2, 0});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].broadcastID, 6);
  EXPECT_EQ(opened[0].loopType, 3u);

  // A label opens its lives.
  labels->buttons()[0]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_TRUE(dynamic_cast<KWLLiveLabelViewController*>(navigation->topViewController()));
}

TEST_F(FeedScreenTest, APullSwitchesToRecommendedWithItsTipAndTheBackBarReturnsToPopular) {
  servePages(kPopular, {feedReply({5, 6}, "/api/v4/getPopularBroadcasts?page=2"), feedReply({7}, "")});
  servePages(kRecommended, {feedReply({8}, "/api/v4/getRecommendedBroadcasts?page=2", R"("tips": "3 个新直播")"),
                            feedReply({9}, "")});
  auto screen = std::make_shared<KWLLivePrimaryHotViewController>(KWLLiveHotViewModel::create());
  show(screen);
  ui::TableView& table = screen->tableView();
  ASSERT_TRUE(waitForRequests(kPopular, 1));
  // The reply has no labels and the mode is still popular, so the two sections are just lives 5
  // and 6.
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 2; }));
  EXPECT_FALSE(screen->isAutoRefreshing()) << "no timer before a pull";

  table.refreshHeader()->beginRefreshing();
  ASSERT_TRUE(waitForRequests(kRecommended, 1));
  // The request reaching the server says nothing yet about its reply, so this waits until the
  // model has taken it in. The sign is the first entry turning into the back bar.
  ASSERT_TRUE(pumpUntil([&] {
    auto first = screen->viewModel()->liveCellViewModelForPrimaryAtSection(0);
    return first && first->showRecommendOrBackCell();
  }));
  window->layoutIfNeeded();
  EXPECT_TRUE(screen->isAutoRefreshing());
  // The bar has a section of its own at the top, with a row 30 high; the same row shrinks to 0 in
  // the popular mode at the end of the test.
  EXPECT_NEAR(table.rectForRow({0, 0}).height(), 30, 0.01);
  auto bar = std::dynamic_pointer_cast<KWLLiveRecommendDesTableViewCell>(table.cellForRow({0, 0}));
  ASSERT_TRUE(bar);
  // The toast is a shared object and its label may be absent, so it is checked before the text is
  // read. The text is the "tips" value of the recommended reply.
  ASSERT_TRUE(KWLHotToast::shareInstance().toastLabel());
  EXPECT_EQ(KWLHotToast::shareInstance().toastLabel()->text(), "3 个新直播");
  EXPECT_EQ(bar->recommendBtn().currentTitle(), " 返回热门总榜");

  // Load-more follows the recommended list.
  screen->viewModel()->fetchLivesRecommendRefresh(false);
  ASSERT_TRUE(waitForRequests(kRecommended, 2));
  // The query comes from next_url in the first recommended reply, so passing false continues the
  // list instead of starting it again.
  EXPECT_EQ(api.requestsTo(kRecommended).back().query, "page=2");
  // Three entries are the back bar, live 8 and the appended live 9. The bar counts as an entry in
  // numberOfLives.
  ASSERT_TRUE(pumpUntil([&] { return screen->viewModel()->numberOfLives() == 3; }));

  // Every 300 s the timer refreshes in the current mode.
  advanceSeconds(300);
  ASSERT_TRUE(waitForRequests(kRecommended, 3));
  // An empty query means that the timer starts over from the first page, even though page 2 was
  // loaded last.
  EXPECT_EQ(api.requestsTo(kRecommended).back().query, "");

  // In the background the timer stops; back in the foreground it refreshes at once.
  foundation::NotificationCenter::defaultCenter().post(ui::kApplicationDidEnterBackgroundNotification);
  EXPECT_FALSE(screen->isAutoRefreshing());
  // Lets the timer's refresh finish before the app comes back, so that the fourth request below
  // belongs to the return to the foreground. Two entries, the bar and live 8, show that a refresh
  // replaces the pages loaded before.
  ASSERT_TRUE(pumpUntil([&] { return screen->viewModel()->numberOfLives() == 2; }));
  foundation::NotificationCenter::defaultCenter().post(ui::kApplicationDidBecomeActiveNotification);
  EXPECT_TRUE(screen->isAutoRefreshing());
  ASSERT_TRUE(waitForRequests(kRecommended, 4));
  ASSERT_TRUE(pumpUntil([&] { return !screen->viewModel()->liveCellViewModelAtIndex(0) ||
                                     screen->viewModel()->numberOfLives() == 2; }));
  drainMainQueue();

  bar->recommendBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(waitForRequests(kPopular, 2));
  // The bar's entry stays in the list after the return, so live 5 is in section 1 and not 0, and
  // the three sections are the bar, 5 and 6.
  ASSERT_TRUE(pumpUntil([&] {
    auto row = screen->viewModel()->liveCellViewModelForPrimaryAtSection(1);
    return row && row->live() && row->live()->broadcastID() == 5 && table.numberOfSections() == 3;
  }));
  EXPECT_FALSE(screen->cellRefreshed());
  window->layoutIfNeeded();
  EXPECT_NEAR(table.rectForRow({0, 0}).height(), 0, 0.01) << "the bar hides in the popular mode";
}

TEST_F(FeedScreenTest, AFailedRecommendedRefreshLeavesTheBackBarUsable) {
  servePages(kPopular, {feedReply({5}, "")});
  // Only the recommended path fails; the popular one goes on answering, which the way back at the
  // end relies on.
  api.route(kRecommended, FakeReply::json(R"({"meta": {"error_message": "down"}})", 500));
  auto screen = std::make_shared<KWLLivePrimaryHotViewController>(KWLLiveHotViewModel::create());
  show(screen);
  ui::TableView& table = screen->tableView();
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 1; }));
  screen->viewModel()->fetchLivesPopularRefresh(true);  // the list with its back bar
  // One section becomes two: the back bar joins live 5 without any recommended reply having come.
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 2; }));
  table.refreshHeader()->beginRefreshing();
  ASSERT_TRUE(waitForRequests(kRecommended, 1));
  // The header must stop spinning after a failure too. The bar is looked at only then, when the
  // failed request has been dealt with.
  ASSERT_TRUE(pumpUntil([&] { return !table.refreshHeader()->isRefreshing(); }));
  window->layoutIfNeeded();
  auto bar = std::dynamic_pointer_cast<KWLLiveRecommendDesTableViewCell>(table.cellForRow({0, 0}));
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->recommendBtn().isUserInteractionEnabled());
  bar->recommendBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The third popular request is the bar's: the first came from showing the screen and the second
  // from the direct refresh above.
  ASSERT_TRUE(waitForRequests(kPopular, 3));
}

TEST_F(FeedScreenTest, RecentGridRefreshesOncePerPullShowsTheBlankViewAndOpensTheRecentPlayer) {
  servePages(kRecent, {feedReply({}, "")});
  auto screen = std::make_shared<KWLLiveRecentViewController>(KWLLiveRecentViewModel::create());
  show(screen);
  ASSERT_TRUE(waitForRequests(kRecent, 1));
  // The wait moves the clock on at each try, so that work set on a delay can run and the blank
  // view can appear.
  ASSERT_TRUE(pumpUntil([&] {
    advanceSeconds(0.1);
    return screen->blankView() && !screen->blankView()->isHidden();
  }));

  // The first load has to be over before the pull, or the pull could meet a request still on its
  // way and the count below would mean nothing.
  ASSERT_TRUE(pumpUntil([&] { return screen->hasLoadData(); }));
  // Changes the replies for the path but keeps the recorded requests, so the total after the pull
  // is 1 + 1 = 2.
  servePages(kRecent, {feedReply({3, 4}, "")});
  screen->collectionView().refreshHeader()->beginRefreshing();
  ASSERT_TRUE(pumpUntil([&] {
    advanceSeconds(0.05);
    return screen->collectionView().numberOfItems(0) == 2;
  }));
  // Runs what is still queued before counting, so that a second request from the same pull would
  // have been made by now.
  drainMainQueue();
  EXPECT_EQ(api.requestsTo(kRecent).size(), 2u) << "one request per pull";
  advanceSeconds(0.1);
  EXPECT_TRUE(screen->blankView()->isHidden());

  // The grid holds lives alone, with no bar or label entry in front, so item 1 is the second live,
  // id 4.
  screen->collectionView().userTappedItem({0, 1});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].broadcastID, 4);
  EXPECT_EQ(opened[0].loopType, 2u);
}

TEST_F(FeedScreenTest, FollowingFeedSendsTheUnknownPlaceFramesItsRowsAndOpensTheFollowingPlayer) {
  servePages(kFollowing, {feedReply({11}, "")});
  auto screen = std::make_shared<KWLHomePageViewController>(KWLHomePageViewModel::create());
  show(screen);
  ASSERT_TRUE(waitForRequests(kFollowing, 1));
  const auto body = foundation::parseJson(api.requestsTo(kFollowing)[0].body).value();
  // Coordinates are sent even when no place is known, as 0 and 0, so the keys are always in this
  // request's body.
  EXPECT_EQ(body.at("location_latitude"), 0);
  EXPECT_EQ(body.at("location_longitude"), 0);
  ui::TableView& table = screen->tableView();
  // The header row, the live and the footer row each take a section. Lives therefore begin at
  // section 1 in this feed, and the footer comes right after the last one.
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 3; }));
  window->layoutIfNeeded();
  EXPECT_NEAR(table.rectForRow({0, 0}).height(), 8, 0.01);
  auto headerRow = std::dynamic_pointer_cast<KWLHomePageLiveHeaderCell>(table.cellForRow({0, 0}));
  ASSERT_TRUE(headerRow);
  headerRow->layoutIfNeeded();
  EXPECT_EQ(headerRow->titleLabel().text(), "在直播");
  EXPECT_TRUE(headerRow->titleLabel().isHidden()) << "the 8-pt row shows no slice of its title";
  EXPECT_EQ(titleOf(table, 1), "live 11");
  EXPECT_NEAR(table.rectForRow({2, 0}).height(), 36, 0.01);
  table.userTappedRow({1, 0});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].broadcastID, 11);
  EXPECT_EQ(opened[0].loopType, 1u);

  // The row for 11 goes while the notification is being handled: nothing is pumped between the
  // post and the check, and no reply is needed.
  foundation::NotificationCenter::defaultCenter().post(KWLRecentStoppedBroadcastIDsNotification, nullptr,
                                                       foundation::Value{{"ids", {11}}});
  EXPECT_EQ(table.numberOfSections(), 2) << "header and footer stay";
}

TEST_F(FeedScreenTest, CardStyleHotFeedShowsLiveCardsInTheVariantsAccent) {
  // Chosen before the screen is made, since the separator colour checked below belongs to the
  // variant.
  useServedVariant("me.tindle.tindle");
  servePages(kPopular, {R"({"meta": {"next_url": null}, "data": {"broadcasts": [)" + broadcastJson(1234) + ", " +
                        broadcastJson(8, R"("location_text": "上海")") + "]}}"});
  auto screen = std::make_shared<KWLLiveSecondaryHotViewController>(KWLLiveHotViewModel::create());
  show(screen);
  ui::CollectionView& grid = screen->collectionView();
  ASSERT_TRUE(pumpUntil([&] { return grid.numberOfItems(0) == 2; }));
  window->layoutIfNeeded();
  auto first = std::dynamic_pointer_cast<KWLLiveCardCell>(grid.cellForItem({0, 0}));
  auto second = std::dynamic_pointer_cast<KWLLiveCardCell>(grid.cellForItem({0, 1}));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->viewerNumberLabel().text(), "1,234人在线");
  EXPECT_EQ(first->liveTypeLabel().text(), "LIVE");
  // A live with a location text shows that place where the other card shows "LIVE".
  EXPECT_EQ(second->liveTypeLabel().text(), "上海");
  EXPECT_EQ(first->separator().backgroundColor(), ui::Color::rgb255(255, 232, 20));
  EXPECT_EQ(first->frame().width(), 185);
  EXPECT_GT(render("hot_cards.png"), 10000u);
  // Item 1 is the second broadcast in the reply, id 8. The card grid asks for the same loop type,
  // 3, as the hot list does.
  grid.userTappedItem({0, 1});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].broadcastID, 8);
  EXPECT_EQ(opened[0].loopType, 3u);
}

TEST_F(FeedScreenTest, LivesOfALabelShowLiveSectionsThenTheOfflineBroadcasters) {
  api.route("/api/v4/getBroadcastsByUserTag",
            FakeReply::json(R"({"meta": {"next_url": null}, "data": {"tag": {"id": 1, "name": "唱歌",
              "description": "唱歌的主播"}, "broadcasts": [)" + broadcastJson(21) + ", " + broadcastJson(22) +
                            R"(], "offline_users": [{"id": 301, "username": "quiet", "bio": "sings"}]}})"));
  auto tag = KWLBaseModel::objectWithKeyValues<KWLTag>(foundation::Value{{"id", 1}, {"name", "唱歌"}});
  auto screen = std::make_shared<KWLLiveLabelViewController>(KWLLiveLabelViewModel::create(tag));
  show(screen);
  ASSERT_TRUE(waitForRequests("/api/v4/getBroadcastsByUserTag", 1));
  EXPECT_EQ(foundation::parseJson(api.requestsTo("/api/v4/getBroadcastsByUserTag")[0].body).value().at("tag_id"), 1);
  ui::TableView& table = screen->tableView();
  // Each live has a section and the offline users share the last one, so two lives and one user
  // give 2 + 1 = 3.
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 3; }));
  window->layoutIfNeeded();
  EXPECT_NEAR(table.rectForHeader(0).height(), 58, 0.01);
  EXPECT_NEAR(table.rectForHeader(2).height(), 36, 0.01);
  // No row stands in front of the lives on this screen, so section 1 is the second live, 22, where
  // the other tables would show their first.
  EXPECT_EQ(titleOf(table, 1), "live 22");
  // The offline section is brought into view and laid out first, so that cellForRow has a cell to
  // give for it.
  table.scrollToRow({2, 0}, ui::TableViewScrollPosition::Top, false);
  window->layoutIfNeeded();
  auto offline = std::dynamic_pointer_cast<KWLSearchFriendCell>(table.cellForRow({2, 0}));
  ASSERT_TRUE(offline) << "an offline broadcaster is a ranked-user row";
  EXPECT_EQ(offline->usernameLabel().text(), "quiet");
  EXPECT_FALSE(offline->followButton().isHidden());
  EXPECT_EQ(offline->followButton().titleForState(ui::ControlStates::Normal), KWLLocalizedString("关注他"));

  // A follow from the row reaches the server and turns the row to "已关注".
  api.route("/api/v4/followUser", FakeReply::json(R"({"meta": {"success": true}, "data": {}})"));
  offline->followButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The button accepting taps again is taken as the end of the follow, and the title is read after
  // that.
  ASSERT_TRUE(pumpUntil([&] { return offline->followButton().isUserInteractionEnabled(); }));
  ASSERT_EQ(api.requestsTo("/api/v4/followUser").size(), 1u);
  EXPECT_EQ(foundation::parseJson(api.requestsTo("/api/v4/followUser")[0].body).value().at("user_id"), 301);
  EXPECT_EQ(offline->followButton().titleForState(ui::ControlStates::Normal), KWLLocalizedString("已关注"));

  // An unfollow with notifications off on the profile card reaches the row; another user's does not.
  for (const std::int64_t id : {999, 301}) {
    // 999 is not in the list and 301 is. A notification has to be matched by user id, and the
    // row's own change comes last, so the state checked below is that of 301.
    foundation::NotificationCenter::defaultCenter().post(
        KWLDisturbStatusChangeNotification, nullptr,
        foundation::Value{{"user_id", id}, {"is_following", false}, {"no_disturb", true}});
  }
  // A reload fills the cells again from the model, so the new state must have been stored there
  // and not just drawn. The cell is fetched anew because the old pointer may no longer be the one
  // shown for this row.
  table.reloadData();
  window->layoutIfNeeded();
  offline = std::dynamic_pointer_cast<KWLSearchFriendCell>(table.cellForRow({2, 0}));
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->followButton().titleForState(ui::ControlStates::Normal), KWLLocalizedString("关注他"));
  EXPECT_TRUE(offline->notificationButton().isHidden());

  table.userTappedRow({0, 0});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].broadcastID, 21);
  EXPECT_EQ(opened[0].loopType, 3u);
  // An offline user has no broadcast to play, so this tap opens the profile card where a live's
  // row opens a player.
  table.userTappedRow({2, 0});
  ASSERT_TRUE(KWLProfileCardView::current());
  EXPECT_EQ(KWLProfileCardView::current()->user()->userID(), 301);
}

// A pull while the first page loads is refused; the first page still shows when it comes.
TEST_F(FeedScreenTest, ALabelScreenPulledWhileItsFirstPageLoadsShowsThatPage) {
  FakeReply slow = FakeReply::json(R"({"meta": {"next_url": null}, "data": {"broadcasts": [)" + broadcastJson(21) +
                                   R"(], "offline_users": [{"id": 301, "username": "quiet"}]}})");
  // The delay keeps the first page on its way while the second fetch is tried; an instant reply
  // could arrive first and the refusal would not be met.
  slow.delay = std::chrono::milliseconds(300);
  api.route("/api/v4/getBroadcastsByUserTag", slow);
  auto tag = KWLBaseModel::objectWithKeyValues<KWLTag>(foundation::Value{{"id", 1}, {"name", "唱歌"}});
  auto model = KWLLiveLabelViewModel::create(tag);
  // Making the model active starts the first load by itself; no fetch is called for it.
  model->setActive(true);
  model->fetchLivesRefresh(true);  // refused: the first page is loading
  ASSERT_TRUE(pumpUntil([&] { return model->numberOfSections() == 2; }));
  // An exact count, since a second request would show that the refresh was not refused.
  EXPECT_EQ(api.requestsTo("/api/v4/getBroadcastsByUserTag").size(), 1u);
  EXPECT_TRUE(model->isBroadcastInSection(0));
  // The two sections are live 21 and then the offline group, which has one row for each user, here
  // just 301.
  EXPECT_EQ(model->numberOfRowsInSection(1), 1);
}

// The settings' banners shown in the feeds named: `feeds` among "following", "popular",
// "recent"; cleared again by the destructor.
struct ShownBanners {
  explicit ShownBanners(std::vector<std::string> feeds) {
    foundation::Value list = foundation::Value::array();
    // Two banners are the fewest that let a swipe move the pager from page 0 to page 1.
    for (int i = 1; i <= 2; ++i) {
      list.push_back({{"banner_image_url", "http://127.0.0.1:9/banner/" + std::to_string(i) + ".png"},
                      {"action", "open_url_in_browser"},
                      {"url", "http://127.0.0.1:9/page"}});
    }
    // The banner model is one shared object, so this affects each screen that reads it while the
    // struct lives, not just the next one shown.
    KWLBannerModel::shareInstance().setBannerInfoDict(foundation::Value{{"banner", list}, {"location", feeds}});
  }
  // The shared model outlives the test, so banners left in it would shift rows and frames in the
  // tests that follow. An empty list takes their place.
  ~ShownBanners() { KWLBannerModel::shareInstance().setBannerInfoDict(foundation::Value{{"banner", foundation::Value::array()}}); }
};

TEST_F(FeedScreenTest, TheGridsShowTheirFeedsBannersAsAHeaderAndTheFollowingFeedAsItsTableHeader) {
  useServedVariant("me.tindle.tindle");
  servePages(kPopular, {feedReply({1, 2}, "")});
  servePages(kRecent, {feedReply({3}, "")});
  servePages(kFollowing, {feedReply({4}, "")});
  {
    // The braces bound the lifetime: these banners are cleared at the end of the block, before the
    // next set is put in.
    ShownBanners banners({"popular"});
    auto hot = std::make_shared<KWLLiveSecondaryHotViewController>(KWLLiveHotViewModel::create());
    show(hot);
    ASSERT_TRUE(pumpUntil([&] { return hot->collectionView().numberOfItems(0) == 2; }));
    window->layoutIfNeeded();
    ASSERT_TRUE(hot->bannerView());
    EXPECT_EQ(hot->bannerView()->frame().height(), 120) << "the pager's own height";
    // The first card starts below the banner: its height of 120 plus a gap of 5.
    EXPECT_EQ(hot->collectionView().cellForItem({0, 0})->frame().y(), 125);
    EXPECT_GT(render("hot_cards_banner.png"), 10000u);

    auto recent = std::make_shared<KWLLiveRecentViewController>(KWLLiveRecentViewModel::create());
    show(recent);
    ASSERT_TRUE(pumpUntil([&] { return recent->collectionView().numberOfItems(0) == 1; }));
    window->layoutIfNeeded();
    EXPECT_FALSE(recent->bannerView()) << "popular banners only";
  }
  {
    ShownBanners banners({"recent", "following"});
    auto recent = std::make_shared<KWLLiveRecentViewController>(KWLLiveRecentViewModel::create());
    show(recent);
    ASSERT_TRUE(pumpUntil([&] { return recent->collectionView().numberOfItems(0) == 1; }));
    window->layoutIfNeeded();
    ASSERT_TRUE(recent->bannerView());
    // In the recent grid the height follows the width, 375 * 0.25 = 93.75, whereas the hot grid
    // and the following feed use a banner 120 high.
    EXPECT_NEAR(recent->bannerView()->frame().height(), 375 * 0.25, 0.01);

    auto following = std::make_shared<KWLHomePageViewController>(KWLHomePageViewModel::create());
    show(following);
    ASSERT_TRUE(pumpUntil([&] { return following->tableView().numberOfSections() == 3; }));
    window->layoutIfNeeded();
    ASSERT_TRUE(following->bannerView());
    // As the table's header view the banner scrolls with the rows but takes no section, so the
    // feed still has three.
    EXPECT_EQ(following->tableView().tableHeaderView(), following->bannerView());
    EXPECT_EQ(following->bannerView()->frame().height(), 120);
    EXPECT_GT(render("following_banner.png"), 10000u);
  }
}

TEST_F(FeedScreenTest, TheFollowingFeedsFooterPushesTheRankBoardsOncePerTapAndItsHeadersShowTheInformationLine) {
  api.route(kFollowing,
            FakeReply::json(R"({"meta": {"next_url": null}, "data": {"broadcasts": [)" +
                            broadcastJson(5, R"("type": "nearby", "display_distance": "350m")") + ", " +
                            broadcastJson(6, R"("type": "shared", "shared_by_user": {"id": 77, "username": "阿杰"})") +
                            "]}}"));
  int made = 0;
  // A plain controller stands in for the rank boards, and the counter tells how many times the
  // footer asked for one.
  KWLHomePageViewController::setRankViewControllerFactory([&] {
    ++made;
    return std::make_shared<ui::ViewController>();
  });
  auto screen = std::make_shared<KWLHomePageViewController>(KWLHomePageViewModel::create());
  show(screen);
  ui::TableView& table = screen->tableView();
  // The header row, two lives and the footer row make four sections, so the lives are at 1 and 2
  // and the footer at 3.
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 4; }));
  window->layoutIfNeeded();
  auto nearby = std::dynamic_pointer_cast<KWLPrimarySectionHeader>(table.headerViewForSection(1));
  auto shared = std::dynamic_pointer_cast<KWLPrimarySectionHeader>(table.headerViewForSection(2));
  ASSERT_TRUE(nearby && shared);
  EXPECT_NE(nearby->locationLabel().attributedText().text().find("350m"), std::string::npos);
  EXPECT_TRUE(nearby->shareTextLabel().isHidden());
  EXPECT_FALSE(shared->shareTextLabel().isHidden());
  EXPECT_EQ(shared->shareTextLabel().attributedText().text(), "阿杰分享了直播");
  // The two kinds of line use different labels. A nearby live fills the location label and hides
  // the share label; a shared one shows the share label and leaves the location empty.
  EXPECT_TRUE(shared->locationLabel().attributedText().empty());
  EXPECT_NEAR(table.rectForHeader(2).height(), 78, 0.01);
  EXPECT_GT(render("following_rows.png"), 10000u);

  table.reloadData();  // the footer row is configured again
  // The footer is the last row, so the table is scrolled to its end and laid out before its cell
  // is asked for.
  table.setContentOffset({0, table.maximumContentOffset().y});
  window->layoutIfNeeded();
  auto footer = std::dynamic_pointer_cast<KWLHomePageLiveFooterCell>(table.cellForRow({3, 0}));
  ASSERT_TRUE(footer);
  footer->rankButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // A second push queued by a doubled action would run here, before the two counts are read.
  drainMainQueue();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_TRUE(navigation->topViewController()->hidesBottomBarWhenPushed());
  // The factory is static and refers to the local `made`, so it has to be emptied before the test
  // returns.
  KWLHomePageViewController::setRankViewControllerFactory({});
}

// One followed broadcast: a list shorter than the screen, in the tab bar as the Watch tab has it.
TEST_F(FeedScreenTest, AShortFollowingFeedIsPulledAndReTappedWithItsBarsShownAndItsFooterPushesTheRankBoards) {
  servePages(kFollowing, {feedReply({5}, "")});
  auto screen = std::make_shared<KWLHomePageViewController>(KWLHomePageViewModel::create());
  // Built by hand and not with show(), because here the tab bar controller is the window's root.
  // The member is still set, so the shared tear-down lets go of it.
  navigation = std::make_shared<ui::NavigationController>(screen);
  auto tabs = std::make_shared<ui::TabBarController>();
  tabs->setViewControllers({navigation});
  window->setRootViewController(tabs);
  window->layoutIfNeeded();
  ui::TableView& table = screen->tableView();
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 3; }));
  window->layoutIfNeeded();
  // The case holds only if the rows fit with room to spare: content plus 64 above and 49 below
  // must be less than the table's height.
  ASSERT_LT(table.contentSize().height + 64 + 49, table.bounds().height());
  const double h = window->bounds().height();
  // At rest the navigation bar starts at 20 and, being 44 high, ends at 64. That is the top inset,
  // so an offset of -64 puts the first row right under the bar. The tab bar takes the lowest 49
  // points.
  auto barsShownAtRest = [&](const char* when) {
    EXPECT_EQ(navigation->navigationBar().frame().y(), 20) << when;
    EXPECT_EQ(tabs->tabBar().frame().y(), h - 49) << when;
    EXPECT_EQ(table.contentInset().top, 64) << when;
    EXPECT_EQ(table.contentOffset().y, -64) << when;
  };

  // Pulled down, the short list refreshes; the bars stay and the list settles under them.
  ui::EventSynthesizer::drag(*window, {187, 200}, {187, 420}, 20, 1.0);
  ASSERT_TRUE(waitForRequests(kFollowing, 2)) << "the pull refreshes";
  // Both conditions are needed: the header can stop refreshing before the list has slid back to
  // its place. Each try moves the clock by 0.1 s so that the slide can go on.
  ASSERT_TRUE(pumpUntil([&] {
    advanceSeconds(0.1);
    return !table.refreshHeader()->isRefreshing() && table.contentOffset().y == -64;
  }));
  barsShownAtRest("after the pull");

  // The Watch tab tapped again: to the top and a refresh, the bars staying.
  screen->scrollToTop();
  // The third request in all: the first load, the pull and now the re-tap.
  ASSERT_TRUE(waitForRequests(kFollowing, 3)) << "the re-tap refreshes";
  ASSERT_TRUE(pumpUntil([&] {
    advanceSeconds(0.1);
    return !table.refreshHeader()->isRefreshing() && table.contentOffset().y == -64;
  }));
  barsShownAtRest("after the re-tap");

  // The footer's rank button, tapped where it is drawn, pushes the rank boards.
  const ui::Rect footer = table.rectForRow({2, 0});
  // The row's rectangle is in the table's coordinates and the tap goes to the window, so the
  // middle of the row is converted first. The tap then finds its target by position, as a finger
  // would.
  const ui::Point at = table.convertPointToView({footer.midX(), footer.midY()}, window.get());
  ui::EventSynthesizer::tap(*window, at);
  advanceSeconds(1);
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  // This test sets no factory, so the push makes the real rank screen.
  EXPECT_TRUE(dynamic_cast<KWLRankPageViewController*>(navigation->topViewController()));
  EXPECT_TRUE(navigation->topViewController()->hidesBottomBarWhenPushed());
}

TEST_F(FeedScreenTest, AFollowingFeedThatHadEndedLoadsItsNextPageAfterARefreshFindsMore) {
  servePages(kFollowing, {feedReply({5}, "")});
  auto screen = std::make_shared<KWLHomePageViewController>(KWLHomePageViewModel::create());
  show(screen);
  ui::TableView& table = screen->tableView();
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 3; }));
  // The first page came without a next one, so the footer has settled in its ended state. The rest
  // of the test shows that a refresh gets it out of there.
  ASSERT_EQ(table.refreshFooter()->state(), ui::RefreshState::NoMoreData);

  // Followed users went live meanwhile: the refreshed first page has a next one.
  servePages(kFollowing, {feedReply({5, 6, 7}, "/api/v4/getFollowingBroadcasts?page=2"), feedReply({8}, "")});
  screen->startAutoRefresh();
  // The header, lives 5, 6 and 7 and the footer row make five sections.
  ASSERT_TRUE(pumpUntil([&] { return table.numberOfSections() == 5; }));
  advanceSeconds(1);
  window->layoutIfNeeded();
  EXPECT_FALSE(table.refreshFooter()->isHidden());

  // Pulled up at the end of the list, the footer asks for page 2.
  table.setContentOffset({0, table.maximumContentOffset().y});
  // The finger moves up, from 500 to 250, which pulls the list past its end and sets off the
  // footer.
  ui::EventSynthesizer::drag(*window, {187, 500}, {187, 250}, 10, 1.0);
  ASSERT_TRUE(waitForRequests(kFollowing, 3));
  EXPECT_EQ(api.requestsTo(kFollowing)[2].query, "page=2");
  // Five sections become six: live 8 is appended and the earlier lives stay.
  EXPECT_TRUE(pumpUntil([&] { return table.numberOfSections() == 6; }));
}

class WatchTabTest : public FeedScreenTest {
 protected:
  void SetUp() override {
    FeedScreenTest::SetUp();
    // The replies are in place before the screen is made, because showing it already starts the
    // following feed's load. Recommended has none, as the tests only count requests to it.
    for (const char* path : {kPopular, kRecent, kFollowing}) servePages(path, {feedReply({1}, "")});
    watch = std::make_shared<KWLWatchViewController>();
    show(watch);
    ASSERT_TRUE(waitForRequests(kFollowing, 1));
  }
  std::shared_ptr<KWLWatchViewController> watch;
};

TEST_F(WatchTabTest, OnlyTheFollowingPageLoadsFirstAndSegmentsFollowThePages) {
  EXPECT_EQ(watch->segmentedControl()->titleForSegment(0), "关注");
  EXPECT_EQ(watch->segmentedControl()->titleForSegment(1), "热门");
  EXPECT_EQ(watch->segmentedControl()->frame().width(), 160);
  // Lets queued work run first, so that finding no popular or recent request means that those
  // pages really wait until they are shown.
  drainMainQueue();
  EXPECT_TRUE(api.requestsTo(kPopular).empty());
  EXPECT_TRUE(api.requestsTo(kRecent).empty());

  watch->segmentedControl()->segmentButton(1).sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  auto hot = std::dynamic_pointer_cast<KWLLivePrimaryHotViewController>(watch->pageViewController()->viewControllers()[1]);
  ASSERT_TRUE(hot);
  // Changing the page takes time, so the clock moves inside the wait. It ends when the hot page
  // has taken over scroll-to-top and has sent its first request.
  ASSERT_TRUE(pumpUntil([&] {
    advanceSeconds(0.1);
    return hot->tableView().scrollsToTop() && !api.requestsTo(kPopular).empty();
  }));
  EXPECT_EQ(watch->segmentedControl()->selectedSegmentIndex(), 1);
  auto following =
      std::dynamic_pointer_cast<KWLHomePageViewController>(watch->pageViewController()->viewControllers()[0]);
  EXPECT_TRUE(hot->tableView().scrollsToTop());
  // The page that is left gives up scroll-to-top, so the gesture reaches the table on view and not
  // one out of sight.
  EXPECT_FALSE(following->tableView().scrollsToTop());
  EXPECT_FALSE(following->isShowRecommendUsers());
  ASSERT_TRUE(pumpUntil([&] { return hot->hasLoadData(); }));
  EXPECT_GT(render("watch_tab_hot.png"), 20000u);

  // Tapping the selected Watch tab again: the hot page goes to the top and refreshes.
  ASSERT_TRUE(pumpUntil([&] { return hot->hasLoadData(); }));
  // The post takes the place of a second tap on the tab at index 0, the Watch tab.
  foundation::NotificationCenter::defaultCenter().post(KWLTabBarItemClickedNotification, nullptr,
                                                       foundation::Value{{"index", 0}});
  advanceSeconds(0.3);
  ASSERT_TRUE(waitForRequests(kRecommended, 1)) << "the pull's refresh is a recommended one";
}

TEST_F(WatchTabTest, AHorizontalSwipeOnTheFollowingFeedsBannerTurnsTheBannerAndKeepsThePage) {
  // The banners come after the tab is already on screen, so the feed has to take up the change by
  // itself; the wait below allows for that.
  ShownBanners banners({"following"});
  auto following =
      std::dynamic_pointer_cast<KWLHomePageViewController>(watch->pageViewController()->viewControllers()[0]);
  ASSERT_TRUE(pumpUntil([&] { return following->bannerView() && following->tableView().numberOfSections() == 3; }));
  window->layoutIfNeeded();
  KWLLiveFollowingBannerView& banner = *following->bannerView();
  const ui::Rect r = banner.convertRectToView(banner.bounds(), window.get());
  // The drag's points are worked out from this rectangle, so a banner not yet laid out to its
  // height would send the swipe elsewhere.
  ASSERT_GT(r.height(), 100);
  // On a banner 375 wide the finger goes from x = 335 to x = 60 at mid height. The banner and the
  // pages both scroll sideways, and a drag begun on the banner must go to the banner.
  ui::EventSynthesizer::drag(*window, {r.maxX() - 40, r.midY()}, {r.minX() + 60, r.midY()}, 20, 0.5);
  advanceSeconds(1);
  EXPECT_EQ(banner.pageControl().currentPage(), 1) << "the banner turned";
  EXPECT_EQ(watch->segmentedControl()->selectedSegmentIndex(), 0) << "the following page stays";

  // Started below the banner, the same swipe turns the pages.
  ui::EventSynthesizer::drag(*window, {r.maxX() - 40, r.maxY() + 150}, {r.minX() + 60, r.maxY() + 150}, 20, 0.5);
  // The second swipe starts 150 points below the banner, so the page scroller takes it and the
  // selected segment follows to 1.
  ASSERT_TRUE(pumpUntil([&] {
    advanceSeconds(0.1);
    return watch->segmentedControl()->selectedSegmentIndex() == 1;
  }));
  // The banner keeps the page it was turned to, so the second swipe moved the pages alone.
  EXPECT_EQ(banner.pageControl().currentPage(), 1);
}

TEST_F(WatchTabTest, BadgeCountsAndALanguageChangeKeepsPageAndCount) {
  struct Case {
    long count;
    std::string badge;
  };
  // 99 is the last count shown as a number, and 100 turns into dots. 0 empties the badge, and 7
  // after it shows that the badge comes back; the checks further down rely on that 7.
  for (const Case& c : {Case{5, "5"}, Case{99, "99"}, Case{100, "···"}, Case{0, ""}, Case{7, "7"}}) {
    foundation::NotificationCenter::defaultCenter().post(KWLMessageNumberNotification, nullptr,
                                                         foundation::Value{{"normalUnread", c.count}});
    // The badge is read only after the main queue has run, so that an update queued by the
    // notification has taken place.
    drainMainQueue();
    EXPECT_EQ(watch->chatBadgeText(), c.badge) << c.count;
  }
  foundation::NotificationCenter::defaultCenter().post(KWLMessageNumberNotification, nullptr,
                                                       foundation::Value{{"other", 3}});
  drainMainQueue();
  EXPECT_EQ(watch->chatBadgeText(), "7") << "without a count the badge stays";

  watch->pageViewController()->scrollToPage(2, false);
  // Tells the tab about the page directly, so that page 2 is the selected one before the language
  // changes.
  watch->pageViewController(*watch->pageViewController(), 2);
  // The setting is stored before the notification goes out, so that the segments are made again
  // for English: 220 wide where they were 160.
  foundation::UserDefaults::standard().setString("KWLLanguageSettingsKey", "en");
  foundation::NotificationCenter::defaultCenter().post(KWLChangeLanguageNotification);
  drainMainQueue();
  EXPECT_EQ(watch->segmentedControl()->frame().width(), 220);
  EXPECT_EQ(watch->segmentedControl()->selectedSegmentIndex(), 2);
  EXPECT_EQ(watch->chatBadgeText(), "7");
}

TEST_F(WatchTabTest, AskingForTheConversationListPushesItWithoutTheTabBar) {
  auto list = std::make_shared<ui::ViewController>();
  // The factory hands out the one controller made above, so the top of the stack can be compared
  // by pointer.
  KWLWatchViewController::setConversationListFactory([list] { return list; });
  foundation::NotificationCenter::defaultCenter().post(KWLShowConversationListNotification);
  // The factory can be emptied before the checks because the push happens while the notification
  // is being posted. It is static and would otherwise stay set for later tests.
  KWLWatchViewController::setConversationListFactory({});
  EXPECT_EQ(navigation->topViewController(), list.get());
  EXPECT_TRUE(list->hidesBottomBarWhenPushed());
}

}  // namespace
}  // namespace kwltest
