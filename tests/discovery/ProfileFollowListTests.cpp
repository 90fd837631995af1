// The signed-in user's own follow lists against the fake API server: pages of the user's
// followings or followers as search-friend rows with the received-likes line, the separator
// hidden on the last row only, the empty tips, the back button, and the new-follower mark
// cleared by the followers list alone.
#include <gtest/gtest.h>

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLEmptyView.h"
#include "discovery/ranks/KWLProfileFollowedUsersViewController.h"
#include "discovery/ranks/KWLProfileFollowingUsersViewController.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "profile/lists/KWLSearchFriendCell.h"
#include "tests/discovery/FeedTestSupport.h"

namespace kwltest {
namespace {

// Pushes the followings and followers screens onto a navigation controller and checks their rows,
// paging, empty tips and back button against canned pages. makeList picks the screen and its view
// model from one flag, so a single loop body covers both lists. The view model does the fetching,
// while the tests mostly read the outcome through the table, pumping until its row count changes.
// likesPage gives consecutive ids and 1000 likes per id, so the text of a row can be traced back
// to its user.
std::string likesPage(int first, int count, const std::string& next) {
  std::string users;
  for (int i = 0; i < count; ++i) {
    const int id = first + i;
    users += std::string(users.empty() ? "" : ", ") + R"({"id": )" + std::to_string(id) + R"(, "username": "fan )" +
             std::to_string(id) + R"(", "n_like_received": )" + std::to_string(1000 * id) + "}";
  }
  return std::string(R"({"meta": {"next_url": )") + (next.empty() ? std::string("null") : "\"" + next + "\"") +
         R"(}, "data": {"users": [)" + users + "]}}";
}

class ProfileFollowListTest : public FeedTest {
 protected:
  // Shows `screen` above a root screen, as the profile tab pushes it.
  std::shared_ptr<ui::NavigationController> push(const std::shared_ptr<KWLRankViewController>& screen) {
    // The bare root screen gives the back button something to return to. The window holds the
    // controller as its root, so a caller may drop the returned pointer, as the empty-list test
    // does.
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    nav->pushViewController(screen, false);
    window->layoutIfNeeded();
    return nav;
  }
  // Asks the screen for the cell directly, so row 21 can be checked without scrolling to it. A
  // cell of another type comes back null, which the caller asserts against.
  std::shared_ptr<KWLSearchFriendCell> rowAt(KWLRankViewController& screen, long row) {
    return std::dynamic_pointer_cast<KWLSearchFriendCell>(screen.cellForRow(screen.tableView(), {0, row}));
  }
};

// `followers` picks the screen in makeList and also says whether opening it should clear the
// new-follower mark. `emptyTip` is read by the empty-list test alone.
struct ListCase {
  const char* path;
  bool followers;
  const char* title;
  const char* emptyTip;
};

std::shared_ptr<KWLRankViewController> makeList(bool followers) {
  if (followers) {
    return std::make_shared<KWLProfileFollowedUsersViewController>(std::make_shared<KWLProfileFollowedUsersViewModel>());
  }
  return std::make_shared<KWLProfileFollowingUsersViewController>(std::make_shared<KWLProfileFollowingUsersViewModel>());
}

TEST_F(ProfileFollowListTest, EachListPagesTheSignedInUsersUsersAsSearchFriendRows) {
  const ListCase cases[] = {{"/api/v4/getFollowingUsers", false, "我的关注", ""},
                            {"/api/v4/getFollowedUsers", true, "我的粉丝", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string next = std::string(c.path) + "?page=2";
    servePages(c.path, {likesPage(1, 20, next), likesPage(21, 2, "")});
    auto screen = makeList(c.followers);
    auto nav = push(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->tableView().numberOfRows(0) == 20; }));
    EXPECT_EQ(screen->title(), c.title);
    const auto first = foundation::Value::parse(api.requestsTo(c.path).at(0).body, nullptr, false);
    EXPECT_EQ(first["user_id"], 42) << "the signed-in user's own list";

    // False asks for the next page and appends it: 20 + 2 = 22 rows.
    screen->viewModel()->fetchRankingRefresh(false);
    ASSERT_TRUE(pumpUntil([&] { return screen->tableView().numberOfRows(0) == 22; }));
    EXPECT_EQ(api.requestsTo(c.path).back().query, "page=2") << "the next page from meta.next_url";
    EXPECT_TRUE(screen->viewModel()->loadFinish());

    auto top = rowAt(*screen, 0);
    auto last = rowAt(*screen, 21);
    ASSERT_TRUE(top && last);
    // rfind with position 0 is a starts-with test. The space after the number matters: without it
    // "fan 1" would also match "fan 10".
    EXPECT_EQ(top->usernameLabel().text().rfind("fan 1 ", 0), 0u) << top->usernameLabel().text();
    EXPECT_FALSE(top->lineView().isHidden());
    EXPECT_EQ(last->usernameLabel().text().rfind("fan 22 ", 0), 0u) << last->usernameLabel().text();
    EXPECT_TRUE(last->lineView().isHidden()) << "no separator under the last row";
    ASSERT_TRUE(last->viewModel()->attributedEarning());
    // User 22 has 22 * 1000 = 22000 likes, shown with a thousands separator.
    EXPECT_NE(last->viewModel()->attributedEarning()->text().find("22,000"), std::string::npos)
        << last->viewModel()->attributedEarning()->text();
    // The height has to come from the row's own view model, so it is compared with what the cell
    // class works out for that same model.
    auto height = screen->heightForRow(screen->tableView(), {0, 21});
    ASSERT_TRUE(height);
    EXPECT_EQ(*height, KWLSearchFriendCell::cellHeightWithViewModel(*last->viewModel()));

    // A refresh starts from the first page again and replaces the rows.
    screen->viewModel()->fetchRankingRefresh(true);
    // The table stood at 22 rows, so a count of 20 can only come from the replaced list, not from
    // the old rows.
    ASSERT_TRUE(pumpUntil([&] { return screen->tableView().numberOfRows(0) == 20; }));
    EXPECT_EQ(api.requestsTo(c.path).back().query, "");

    auto item = screen->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(item);
    // The button is a custom view inside the bar item, so the tap is sent to the button itself.
    auto back = std::dynamic_pointer_cast<ui::Button>(item->customView());
    ASSERT_TRUE(back);
    back->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // Gives the pop time to finish before the stack is counted: two controllers become one.
    advanceSeconds(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the back button pops the list";
  }
}

TEST_F(ProfileFollowListTest, EmptyListsShowTheirTipAndOnlyTheFollowersListClearsTheNewFollowerMark) {
  const ListCase cases[] = {{"/api/v4/getFollowingUsers", false, "我的关注", "您还没有关注的人哦~"},
                            {"/api/v4/getFollowedUsers", true, "我的粉丝", "您还没有粉丝呢~"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    api.route(c.path, FakeReply::json(R"({"meta": {"next_url": null}, "data": {"users": []}})"));
    // Set again on each pass and before the screen is made, so a mark cleared by one list cannot
    // decide the result of the other.
    KWLPreferences::sharedInstance().setHaveNewFollower(true);
    auto screen = makeList(c.followers);
    push(screen);
    // The empty view does not exist until it is needed, so the wait is for the pointer; whether it
    // is visible is checked after that.
    ASSERT_TRUE(pumpUntil([&] { return screen->emptyView() != nullptr; }));
    EXPECT_FALSE(screen->emptyView()->isHidden());
    EXPECT_EQ(screen->emptyView()->tipLabel()->text(), c.emptyTip);
    // The followings list must leave the mark at true, and the followers list must turn it to
    // false.
    EXPECT_EQ(KWLPreferences::sharedInstance().isHaveNewFollower(), !c.followers);
  }
}

}  // namespace
}  // namespace kwltest
