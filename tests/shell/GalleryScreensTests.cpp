// The screens listed in the toolkit gallery: each opens over a host screen inside a
// navigation bar whose "关闭" closes it again.
#include <gtest/gtest.h>

#include <algorithm>

#include "broadcast/KWLBroadcastBottomView.h"
#include "broadcast/TestViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "shell/KWLGalleryScreens.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

// Looks up gallery entries through kwl_galleryScreens() and checks the navigation controller that
// makeClosable() builds for them. The first test takes one entry from presentation over a host to
// dismissal by its own close item; the second walks the whole list and only loads views, so a
// newly listed entry is covered without a new test.
class GalleryScreensTest : public AppUiTest {};

TEST_F(GalleryScreensTest, TheBottomBarTestScreenOpensAndClosesFromTheGallery) {
  const auto& screens = kwl_galleryScreens();
  // Matching part of the title lets the entry move within the list or gain other words around the
  // name.
  auto it = std::find_if(screens.begin(), screens.end(),
                         [](const KWLGalleryScreen& s) { return s.title.find("TestViewController") != std::string::npos; });
  ASSERT_NE(it, screens.end());
  auto host = std::make_shared<ui::ViewController>();
  window->setRootViewController(host);
  auto opened = std::dynamic_pointer_cast<ui::NavigationController>(it->makeClosable());
  ASSERT_TRUE(opened);
  host->presentViewController(opened, false);
  auto* screen = dynamic_cast<TestViewController*>(opened->topViewController());
  ASSERT_TRUE(screen);
  screen->loadViewIfNeeded();
  EXPECT_TRUE(screen->bottomView());
  const auto& close = screen->navigationItem().leftBarButtonItems();
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(close[0]->title(), "关闭");
  close[0]->trigger();
  // Time has to pass before the check, so that a dismissal which does not finish at once can still
  // complete.
  advanceSeconds(1);
  EXPECT_FALSE(host->presentedViewController());
}

TEST_F(GalleryScreensTest, EveryListedScreenLoadsItsView) {
  const auto& screens = kwl_galleryScreens();
  ASSERT_GE(screens.size(), 3u);  // the bottom bar's test screen, the start toolbar, the post chooser
  for (const auto& entry : screens) {
    // Names the entry in a failure message; a failed ASSERT below ends the test, leaving later
    // entries unchecked.
    SCOPED_TRACE(entry.title);
    auto opened = std::dynamic_pointer_cast<ui::NavigationController>(entry.makeClosable());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->topViewController());
    opened->topViewController()->loadViewIfNeeded();
    EXPECT_TRUE(opened->topViewController()->isViewLoaded());
  }
}

}  // namespace
}  // namespace kwltest
