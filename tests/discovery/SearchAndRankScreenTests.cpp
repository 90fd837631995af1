// The search, recommended-users, rank and sponsor screens drawn headless with served data:
// each picture is kept in $KWL_SCREENSHOT_DIR when set, and must not be blank.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "discovery/following/KWLLivePhotoFollowingStage.h"
#include "discovery/following/KWLLivePhotoFollowingViewModel.h"
#include "discovery/ranks/KWLProfileFollowedUsersViewController.h"
#include "discovery/ranks/KWLProfileFollowingUsersViewController.h"
#include "discovery/ranks/KWLMySponsorsViewController.h"
#include "discovery/ranks/KWLRankBoards.h"
#include "discovery/ranks/KWLRankPageViewController.h"
#include "discovery/ranks/KWLRankViewController.h"
#include "discovery/ranks/KWLSponsorsPageViewController.h"
#include "discovery/search/KWLRecommendFocusViewController.h"
#include "discovery/search/KWLSearchBar.h"
#include "discovery/search/KWLSearchViewController.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "discovery/spare/KWLSpareEmptyStates.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "tests/discovery/FeedTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

// Treats the size of each PNG drawn from a headless window as the sign that a screen showed
// something. A test first routes JSON replies on the fake API, most of them built from one
// generator of people, then makes the screen the window's root and pumps the main loop until the
// rows or the empty view are there. Only then does it draw, since an earlier picture would show a
// screen still waiting for its reply. Some tests also check request counts, layout, button wiring
// and navigation, which a picture's size cannot tell.
std::string people(std::int64_t first, int count) {
  // Indexed by id modulo 8, so one id has the same name in whichever list it is served: id 30
  // gives index 6, 刘洋. The modulus has to stay equal to the length of this array.
  static const char* const names[] = {"张小明", "Alice Wang", "李娜", "王伟", "Carol", "陈静", "刘洋", "Bob"};
  std::string out;
  for (int i = 0; i < count; ++i) {
    const auto id = first + i;
    // The numbers shrink with the position, so the people come out in ranking order: likes run
    // 100000, 50000, 33333 and bars 5000, 2500, 1666. The extras go by position too, not by id:
    // position 1 and every third after it have a bio and a VIP level, position 2 and every fourth
    // after it are already followed, and position 1 is live. Three people are therefore enough to
    // have each variant in a picture.
    out += (out.empty() ? "" : ", ") + std::string(R"({"id": )") + std::to_string(id) + R"(, "username": ")" +
           names[id % 8] + R"(", "slug": ")" + std::to_string(80000 + id) + R"(", "n_like_received": )" +
           std::to_string(100000 / (i + 1)) + R"(, "n_sponsoring_bars": )" + std::to_string(5000 / (i + 1)) +
           R"(, "station_notes_generated": )" + std::to_string(2500.5 / (i + 1)) +
           (i % 3 == 1 ? R"(, "bio": "每天晚上八点唱歌，欢迎来玩", "vip_level": "vip")" : "") +
           (i % 4 == 2 ? R"(, "is_following": true, "followship_settings_json": {"no_disturb": false})" : "") +
           (i == 1 ? R"(, "live_broadcast_id": 9)" : "") + "}";
  }
  return "[" + out + "]";
}

// Adds the two steps the tests below share, showing a screen and drawing the window. The window
// and the fake API they work on come from the base class.
class SearchAndRankScreenTest : public FeedTest {
 protected:
  // Each call makes a new navigation controller the root, so a test can show several screens in
  // turn, and a screen that pushes another has a stack to push on.
  void show(std::shared_ptr<ui::ViewController> screen) {
    window->setRootViewController(std::make_shared<KWLBaseNavigationController>(screen));
    window->layoutIfNeeded();
  }
  // Returns the PNG's size in bytes, which callers compare with a floor: a flat, empty picture
  // compresses to far less than one with rows and text. Passing a second and draining the main
  // queue lets timed and queued work run before the last layout, so the drawing shows the settled
  // screen.
  std::uintmax_t render(const std::string& name) {
    advanceSeconds(1);
    drainMainQueue();
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    EXPECT_TRUE(renderer.writePng(png).ok());
    // This copy is written in addition to the one under the data root. The size is read from the
    // latter, so setting the variable does not change what is measured.
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
    // Throws when there is no such file, so a PNG that was never created fails the test here
    // instead of passing as some size.
    return std::filesystem::file_size(png);
  }
};

TEST_F(SearchAndRankScreenTest, SearchSuggestionsAndResults) {
  // Ids 1 to 3 come as contacts and 4 to 5 as Weibo friends. The empty Facebook list gets no
  // section, which is why the wait below is for two sections and not three.
  api.route("/api/v4/getFriends", FakeReply::json(R"({"data": {"contact_friends": )" + people(1, 3) +
                                                  R"(, "weibo_friends": )" + people(4, 2) + R"(, "facebook_friends": []}})"));
  api.route("/api/v4/searchUsers", FakeReply::json(R"({"meta": {"next_url": null}, "data": {"users": )" + people(10, 6) + "}}"));
  auto model = std::make_shared<KWLSearchViewModel>();
  auto screen = std::make_shared<KWLSearchViewController>(model);
  show(screen);
  ASSERT_TRUE(pumpUntil([&] { return screen->tableView().numberOfSections() == 2; }));
  EXPECT_GT(render("search-suggestions.png"), 20000u);
  // The text has to be in the bar before the handler is called, because the handler takes no
  // argument and finds its query there.
  screen->searchBar().setText("小");
  screen->searchBarSearchButtonClicked();
  ASSERT_TRUE(pumpUntil([&] { return model->isSearch(); }));
  EXPECT_GT(render("search-results.png"), 20000u);
}

TEST_F(SearchAndRankScreenTest, RecommendedUsers) {
  // Among ids 20 to 25 only position 2, id 22, is already followed, so the picture has followed
  // and unfollowed rows side by side.
  api.route("/api/v4/getRecommendedUsers", FakeReply::json(R"({"data": {"users": )" + people(20, 6) + "}}"));
  auto screen = std::make_shared<KWLRecommendFocusViewController>();
  show(screen);
  ASSERT_TRUE(pumpUntil([&] { return screen->tableView().numberOfRows(0) == 6; }));
  EXPECT_GT(render("recommended-users.png"), 20000u);
}

TEST_F(SearchAndRankScreenTest, EachRankBoard) {
  for (const char* path : {"/api/v4/getMostLovedNewUsers", "/api/v4/getMostLovedUsers", "/api/v4/getMostSponsoringUsers",
                           "/api/v4/getMostSponsoredUsers"}) {
    // All four boards are served the same seven people, so a difference between two pictures comes
    // from the boards and not from the data.
    api.route(path, FakeReply::json(R"({"meta": {"next_url": null}, "data": {"users": )" + people(30, 7) + "}}"));
  }
  auto screen = std::make_shared<KWLRankPageViewController>();
  show(screen);
  // In page order, as the loop pairs names[page] with the controller at the same index.
  const char* names[] = {"rank-new.png", "rank-loved.png", "rank-sponsoring.png", "rank-sponsored.png"};
  for (long page = 0; page < 4; ++page) {
    screen->scrollToPage(page, false);
    auto board = std::dynamic_pointer_cast<KWLRankViewController>(screen->viewControllers().at(static_cast<std::size_t>(page)));
    ASSERT_TRUE(board);
    // isViewLoaded() comes first and ends the condition early, so a page's table is not asked for
    // rows before its view exists.
    ASSERT_TRUE(pumpUntil([&] { return board->isViewLoaded() && board->tableView().numberOfRows(0) == 7; }));
    advanceSeconds(1);
    EXPECT_GT(render(names[page]), 20000u) << names[page];
  }
}

// Opening the boards fetches only the board shown; a board fetches at its first showing only.
TEST_F(SearchAndRankScreenTest, TheRankBoardsFetchEachBoardWhenItIsFirstShown) {
  // The order has to match the pages of the screen, since counts()[n] is read below as the
  // requests made by page n.
  const std::vector<std::string> paths = {"/api/v4/getMostLovedNewUsers", "/api/v4/getMostLovedUsers",
                                          "/api/v4/getMostSponsoringUsers", "/api/v4/getMostSponsoredUsers"};
  for (const auto& path : paths) {
    api.route(path, FakeReply::json(R"({"meta": {"next_url": null}, "data": {"users": )" + people(30, 3) + "}}"));
  }
  // Reads the request log anew at each call, so the same lambda serves as a wait condition and as
  // the final check.
  const auto counts = [&] {
    std::vector<std::size_t> out;
    for (const auto& path : paths) out.push_back(api.requestsTo(path).size());
    return out;
  };
  auto screen = std::make_shared<KWLRankPageViewController>();
  show(screen);
  ASSERT_TRUE(pumpUntil([&] { return counts()[0] == 1; }));
  // The first request alone proves nothing about the other boards. This second gives them the
  // chance to fetch, without which the three zeros could be checked too early.
  advanceSeconds(1);
  drainMainQueue();
  // The parentheses around the vector are needed: the preprocessor would otherwise split the
  // macro's arguments at the commas inside the braces.
  EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 0, 0, 0})) << "only the board shown fetched";
  screen->scrollToPage(1, false);
  ASSERT_TRUE(pumpUntil([&] { return counts()[1] == 1; }));
  // Page 1 is left and entered again, and page 0 is shown a second time on the way, so the final
  // counts cover a return to both boards.
  screen->scrollToPage(0, false);
  screen->scrollToPage(1, false);
  advanceSeconds(1);
  drainMainQueue();
  EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 1, 0, 0})) << "a board shown again does not fetch again";
}

// Pushed from a tab's list with the bottom bar hidden, over the opaque tab bar of the root
// screen: each board's list reaches the bottom of the screen, with no band where the bar was.
TEST_F(SearchAndRankScreenTest, TheRankBoardsPushedWithoutTheTabBarReachTheScreensBottom) {
  // Two routes are enough, as the loop below visits just the first two pages.
  for (const char* path : {"/api/v4/getMostLovedNewUsers", "/api/v4/getMostLovedUsers"}) {
    api.route(path, FakeReply::json(R"({"meta": {"next_url": null}, "data": {"users": )" + people(30, 7) + "}}"));
  }
  auto navigation = std::make_shared<KWLBaseNavigationController>(std::make_shared<ui::ViewController>());
  auto tabs = std::make_shared<ui::TabBarController>();
  tabs->setViewControllers({navigation});
  tabs->tabBar().setTranslucent(false);
  window->setRootViewController(tabs);
  window->layoutIfNeeded();
  auto screen = std::make_shared<KWLRankPageViewController>();
  // Set before the push, so that the push already finds it.
  screen->setHidesBottomBarWhenPushed(true);
  // The push is animated, so a second has to pass before the bar is checked and the lists are
  // measured.
  navigation->pushViewController(screen, true);
  advanceSeconds(1);
  window->layoutIfNeeded();
  // With the bar still visible the measurements below would say nothing about the space it leaves,
  // so the test stops here in that case.
  ASSERT_TRUE(tabs->tabBar().isHidden());
  const double bottom = window->bounds().height();
  for (long page = 0; page < 2; ++page) {
    screen->scrollToPage(page, false);
    auto board = std::dynamic_pointer_cast<KWLRankViewController>(screen->viewControllers().at(static_cast<std::size_t>(page)));
    ASSERT_TRUE(board);
    ASSERT_TRUE(pumpUntil([&] { return board->isViewLoaded() && board->tableView().numberOfRows(0) == 7; }));
    window->layoutIfNeeded();
    const ui::TableView& list = board->tableView();
    // As in UIKit, a null target view converts to window coordinates, where the screen's bottom is
    // the window's height. The comparison has no tolerance: any band left under the list makes
    // maxY smaller and fails it.
    EXPECT_EQ(list.convertRectToView(list.bounds(), nullptr).maxY(), bottom) << "page " << page;
  }
  EXPECT_GT(render("rank-boards-pushed.png"), 20000u);
}

TEST_F(SearchAndRankScreenTest, SponsorBoards) {
  // Both periods are asked for at the same path, so the reply is chosen by the request's body. The
  // quotes belong to the searched text, so it matches the JSON string "week" and not a longer word
  // that contains it.
  api.route("/api/v4/getSponsors", [](const FakeRequest& request) {
    if (request.body.find("\"week\"") != std::string::npos) {
      return FakeReply::json(R"({"meta": {"next_url": null}, "data": {"sponsors": []}})");
    }
    return FakeReply::json(R"({"meta": {"next_url": null}, "data": {"sponsors": )" + people(40, 5) + "}}");
  });
  auto owner = std::make_shared<KWLUser>();
  owner->setUserID(77);
  auto screen = KWLSponsorsPageViewController::initWithUser(owner);
  screen->setShowCloseButton(true);
  show(screen);
  auto week = std::dynamic_pointer_cast<KWLRankViewController>(screen->viewControllers().at(0));
  // Zero rows would be true before the reply as well. The empty view is what tells an answered,
  // empty week from one still loading.
  ASSERT_TRUE(pumpUntil([&] { return week->emptyView() != nullptr; }));
  // The floor is lower than for a filled list, since this page has no rows to draw.
  EXPECT_GT(render("sponsors-week.png"), 15000u);
  screen->scrollToPage(1, false);
  auto total = std::dynamic_pointer_cast<KWLRankViewController>(screen->viewControllers().at(1));
  ASSERT_TRUE(pumpUntil([&] { return total->isViewLoaded() && total->tableView().numberOfRows(0) == 5; }));
  EXPECT_GT(render("sponsors-total.png"), 20000u);
}

// The sponsors of one user without a period: titled with the user's name; a close button
// when presented, a back button when pushed.
TEST_F(SearchAndRankScreenTest, TheSponsorsListOfOneUser) {
  api.route("/api/v4/getSponsors",
            FakeReply::json(R"({"meta": {"next_url": null}, "data": {"sponsors": )" + people(40, 4) + "}}"));
  auto owner = std::make_shared<KWLUser>();
  owner->setUserID(77);
  owner->setUserName("小明");
  // Builds a new model and screen at each call, so the pushed screen does not inherit rows or
  // buttons from the presented one. Both share the owner.
  const auto make = [&](bool close) {
    auto model = std::make_shared<KWLMySponsorsViewModel>();
    model->setUser(owner);
    auto screen = std::make_shared<KWLMySponsorsViewController>(model);
    screen->setShowCloseButton(close);
    return screen;
  };
  auto root = std::make_shared<ui::ViewController>();
  auto navigation = std::make_shared<KWLBaseNavigationController>(root);
  window->setRootViewController(navigation);
  window->layoutIfNeeded();

  auto presented = make(true);
  // Presented inside a navigation controller of its own, which gives it a bar for the close
  // button.
  navigation->presentViewController(std::make_shared<KWLBaseNavigationController>(presented), false);
  ASSERT_TRUE(pumpUntil([&] { return presented->isViewLoaded() && presented->tableView().numberOfRows(0) == 4; }));
  EXPECT_EQ(presented->title(), "小明" + KWLLocalizedString("的赞助人"));
  // Request 0 belongs to the presented screen, as the pushed one is made further down. Its body
  // has to name the owner and leave out the duration.
  const auto body = foundation::parseJson(api.requestsTo("/api/v4/getSponsors").at(0).body).value();
  EXPECT_EQ(body.at("user_id"), 77);
  EXPECT_FALSE(body.contains("duration"));
  EXPECT_GT(render("my-sponsors.png"), 20000u);
  ASSERT_TRUE(presented->navigationItem().rightBarButtonItem());
  EXPECT_FALSE(presented->navigationItem().leftBarButtonItem());
  // Runs the item's action as a tap would. The second that follows leaves room for an animated
  // dismissal.
  presented->navigationItem().rightBarButtonItem()->trigger();
  advanceSeconds(1);
  EXPECT_EQ(navigation->presentedViewController(), nullptr) << "the close button dismissed it";

  auto pushed = make(false);
  navigation->pushViewController(pushed, false);
  window->layoutIfNeeded();
  EXPECT_FALSE(pushed->navigationItem().rightBarButtonItem());
  ASSERT_TRUE(pushed->navigationItem().leftBarButtonItem());
  // The back item wraps a button as its custom view, so the tap is sent to that button and not to
  // the item.
  auto back = std::dynamic_pointer_cast<ui::Button>(pushed->navigationItem().leftBarButtonItem()->customView());
  ASSERT_TRUE(back);
  back->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  advanceSeconds(1);
  EXPECT_EQ(navigation->topViewController(), root.get()) << "the back button popped it";
}

TEST_F(SearchAndRankScreenTest, TheOwnFollowListsAndTheLivesAndPhotosGrid) {
  api.route("/api/v4/getFollowingUsers",
            FakeReply::json(R"({"meta": {"next_url": null}, "data": {"users": )" + people(1, 6) + "}}"));
  api.route("/api/v4/getFollowedUsers", FakeReply::json(R"({"meta": {"next_url": null}, "data": {"users": []}})"));
  auto following = std::make_shared<KWLProfileFollowingUsersViewController>(
      std::make_shared<KWLProfileFollowingUsersViewModel>());
  show(following);
  ASSERT_TRUE(pumpUntil([&] { return following->tableView().numberOfRows(0) == 6; }));
  EXPECT_GT(render("profile-following-list.png"), 20000u);
  auto followers = std::make_shared<KWLProfileFollowedUsersViewController>(
      std::make_shared<KWLProfileFollowedUsersViewModel>());
  show(followers);
  // A list without followers stays at zero rows before and after its reply, so the wait is for the
  // empty view.
  ASSERT_TRUE(pumpUntil([&] { return followers->emptyView() != nullptr; }));
  EXPECT_GT(render("profile-followers-empty.png"), 5000u);

  // Nothing followed is live and no photos: the way to the rank boards.
  api.route("/api/v4/getFollowingBroadcasts", FakeReply::json(feedReply({}, "")));
  api.route("/api/v4/getPopularPhotos", FakeReply::json(R"({"meta": {"next_url": null}, "data": {"photos": []}})"));
  auto empty = std::make_shared<KWLLivePhotoFollowingViewModel>();
  // In both halves init() runs before the stage receives the model.
  empty->init();
  auto blank = std::make_shared<KWLLivePhotoFollowingStage>(empty);
  show(blank);
  ASSERT_TRUE(pumpUntil([&] { return !api.requestsTo("/api/v4/getPopularPhotos").empty(); }));
  EXPECT_FALSE(blank->blankView().isHidden());
  EXPECT_GT(render("lives-and-photos-blank.png"), 5000u);
  // The press is sent as TouchDown, unlike the back button's TouchUpInside elsewhere in these
  // tests, and the rank boards are expected on top of the stack from that event alone.
  blank->blankView().button().sendActionsForControlEvents(ui::ControlEvent::TouchDown);
  advanceSeconds(1);
  ASSERT_TRUE(blank->navigationController());
  EXPECT_TRUE(std::dynamic_pointer_cast<KWLRankPageViewController>(blank->navigationController()->viewControllers().back()));

  std::string lives;
  for (int id = 1; id <= 4; ++id) {
    lives += std::string(lives.empty() ? "" : ", ") + broadcastJson(id, id == 3 ? R"("type": "nearby")" : R"("type": "public")");
  }
  // Routing the same path again changes the reply for later requests. The grid below gets a new
  // model, so it starts from these replies and keeps nothing of the empty state.
  api.route("/api/v4/getFollowingBroadcasts",
            FakeReply::json(R"({"meta": {"next_url": null}, "data": {"broadcasts": [)" + lives + "]}}"));
  std::string photos;
  for (int id = 1; id <= 6; ++id) {
    // Likes run from 3 to 18 in steps of 3, so each photo has its own number in the picture.
    photos += std::string(photos.empty() ? "" : ", ") + R"({"id": )" + std::to_string(id) + R"(, "likes": )" +
              std::to_string(id * 3) + "}";
  }
  api.route("/api/v4/getPopularPhotos",
            FakeReply::json(R"({"meta": {"next_url": null}, "data": {"photos": [)" + photos + "]}}"));
  auto model = std::make_shared<KWLLivePhotoFollowingViewModel>();
  model->init();
  auto grid = std::make_shared<KWLLivePhotoFollowingStage>(model);
  show(grid);
  ASSERT_TRUE(pumpUntil([&] { return model->photoCellViewModelArray().size() == 6; }));
  // Four broadcasts were served but five items are expected, so the lives section holds one item
  // beyond the broadcasts.
  EXPECT_EQ(grid->collectionView().numberOfItems(KWLLivePhotoFollowingViewModel::kLives), 5);
  EXPECT_TRUE(grid->blankView().isHidden());
  EXPECT_GT(render("lives-and-photos-grid.png"), 20000u);
}

}  // namespace
}  // namespace kwltest
