// The Watch tab inside the real root tab bar: after a stored session, its first page (the
// following feed) loads, and a tap on a row presents the viewer's player for that
// broadcast with the following swipe list.
#include <gtest/gtest.h>

#include "discovery/feeds/KWLHomePageViewController.h"
#include "discovery/feeds/KWLWatchViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "player/KWLPlayerViewController.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLTabBarViewController.h"
#include "tests/shell/ShellTestSupport.h"

namespace kwltest {
namespace {

TEST_F(ShellTest, AFollowingFeedRowPresentsThePlayerWithTheFollowingSwipeList) {
  server.route("/api/v4/getFollowingBroadcasts",
               FakeReply::json(R"({"meta": {"next_url": null}, "data": {"broadcasts": [
                 {"id": 77, "title": "evening", "n_watching": 3, "user": {"id": 5, "username": "host"}}]}})"));
  storeSession();
  launch();
  auto tabBar = delegate->tabBarViewController();
  ASSERT_TRUE(tabBar);
  ASSERT_TRUE(waitForRequests("/api/v4/getFollowingBroadcasts", 1));
  auto* navigation = dynamic_cast<ui::NavigationController*>(tabBar->viewControllers().at(0).get());
  ASSERT_TRUE(navigation);
  auto* watch = dynamic_cast<KWLWatchViewController*>(navigation->viewControllers().at(0).get());
  ASSERT_TRUE(watch);
  auto following = std::dynamic_pointer_cast<KWLHomePageViewController>(watch->pageViewController()->viewControllers()[0]);
  ASSERT_TRUE(following);
  ASSERT_TRUE(pumpUntil([&] { return following->tableView().numberOfSections() == 3; }));

  following->tableView().userTappedRow({1, 0});
  settle();
  auto* presented = dynamic_cast<ui::NavigationController*>(tabBar->presentedViewController());
  ASSERT_TRUE(presented);
  auto* player = dynamic_cast<KWLPlayerViewController*>(presented->topViewController());
  ASSERT_TRUE(player);
  EXPECT_EQ(player->broadcastID(), 77);
  EXPECT_EQ(player->loopType(), 1u);
}

}  // namespace
}  // namespace kwltest
