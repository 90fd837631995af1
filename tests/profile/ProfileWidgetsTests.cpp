// The own profile's smaller pieces: the level tag's fixed width and height, the row button's
// content split, the tab's follow rows opening the shell's list screens and its bars
// returning to their places, the avatar screen's pinch zoom, and the edit screen's
// location reset against the fake API server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLProfileModel.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "profile/KWLProfileViewController.h"
#include "profile/card/KWLAvatarViewController.h"
#include "profile/edit/KWLEditProfileViewController.h"
#include "profile/tab/KWLProfileCellButton.h"
#include "room/KWLUserLevelView.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// Shared ground for the tests below: they drive the real screens and views in the window inherited
// from RoomTest, then call settle() or advance the clock before reading state, because pushes,
// sheets and animations do not finish within the call that starts them.
class ProfileWidgetsTest : public RoomTest {
 protected:
  // Lets pushes, presentations and their animations finish.
  void settle() {
    // The queue is drained twice on purpose: the first pass runs blocks that may start an
    // animation, the second runs what the end of that animation queued.
    drainMainQueue();
    advanceSeconds(1);
    drainMainQueue();
  }
  // Draws the window; kept in $KWL_SCREENSHOT_DIR when set. Its size in bytes.
  std::uintmax_t render(const std::string& name) {
    // Frames changed since the last pass are applied first, otherwise the picture would show the
    // old layout.
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    EXPECT_TRUE(renderer.writePng(png).ok());
    // Without the variable getenv gives null and the picture is written to the data root alone.
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
    // The size is taken from the data root copy. file_size throws when the file is missing, so a
    // failed write ends the test here even though EXPECT_TRUE does not.
    return std::filesystem::file_size(png);
  }
};

TEST_F(ProfileWidgetsTest, TheLevelTagKeepsItsWidthAndTakesTheHeightAtOnce) {
  // One shared tag serves all rows, so each row starts from the text and height the previous one
  // left. Going 12, 16, 12 checks growing as well as shrinking.
  auto& tag = KWLUserLevelView::shareInstance();
  const struct {
    const char* text;
    double height;
  } rows[] = {{"LV 7", 12}, {"系统", 16}, {"LV 123456789", 12}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    tag.setLevel(row.text);
    tag.setLevelHeight(row.height);
    EXPECT_EQ(tag.bounds().size, (ui::Size{30, row.height})) << "final when the call returns; never wider";
    // A frame equal to the tag's bounds means the label starts at the tag's origin and fills it,
    // whatever the text.
    EXPECT_EQ(tag.levelLabel().frame(), tag.bounds());
    auto picture = kwl_getImageFromView(tag);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (ui::Size{30, row.height}));
  }
  EXPECT_TRUE(tag.clipsToBounds()) << "a long text is cut at the edges";
  EXPECT_EQ(tag.backgroundColor(), ui::Color::rgb255(255, 210, 0));
  EXPECT_EQ(tag.levelLabel().textColor(), ui::Color::rgb255(50, 50, 50));
  EXPECT_EQ(tag.levelLabel().font(), KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Bold")));
  EXPECT_DOUBLE_EQ(tag.layer().cornerRadius(), 2);
}

TEST_F(ProfileWidgetsTest, TheRowButtonSplitsItsContentFortySixty) {
  KWLProfileCellButton button(ui::Rect{0, 0, 100, 40});
  // The factors are written as double(0.4f) and double(0.6f) because a float 0.4 widened to double
  // is not the double 0.4, and the rectangles are compared for equality. A content width of 100
  // gives an image about 40 wide at x 3 and a title about 60 wide from x 41.5; a width of 50 gives
  // about 20, and 30 from x 21.5.
  const struct {
    ui::Rect content, image, title;
  } rows[] = {{{0, 0, 100, 40}, {3, 2, 100 * double(0.4f), 40}, {100 * double(0.4f) + 1.5, 3, 100 * double(0.6f), 40}},
              {{7, 9, 50, 20}, {3, 2, 50 * double(0.4f), 20}, {50 * double(0.4f) + 1.5, 3, 50 * double(0.6f), 20}}};
  for (const auto& row : rows) {
    EXPECT_EQ(button.imageRectForContentRect(row.content), row.image);
    EXPECT_EQ(button.titleRectForContentRect(row.content), row.title) << "the content's origin is not used";
  }
}

TEST_F(ProfileWidgetsTest, TheFollowRowsOpenTheShellsListsAndTheBarsComeBack) {
  signIn(42);
  api.route("/api/v4/readMe", FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 42, "username": "me"}}})"));
  api.route("/api/v4/getCampaigns", FakeReply::json(R"({"meta": {}, "data": {"campaigns": []}})"));
  // Collects the names the factory is asked for, in order. The factory captures it by reference,
  // so the hook is emptied at the end of the test.
  std::vector<std::string> asked;
  KWLShellHooks::setScreenFactory([&asked](const std::string& name, std::shared_ptr<KWLUser>) {
    asked.push_back(name);
    auto screen = std::make_shared<ui::ViewController>();
    // The title carries the requested name, which lets the loop below tell which screen was
    // pushed.
    screen->setTitle(name);
    return screen;
  });
  auto tab = std::make_shared<KWLProfileViewController>();
  // Top 2 with bottom -2 shifts the icon down by two points without changing its size.
  EXPECT_EQ(tab->tabBarItem().imageInsets(), (ui::EdgeInsets{2, 0, -2, 0}));
  // The tab needs both containers: the rows push onto the navigation controller, and the tab bar
  // belongs to the outer controller.
  auto nav = std::make_shared<ui::NavigationController>(tab);
  auto tabs = std::make_shared<ui::TabBarController>();
  tabs->setViewControllers({nav});
  window->setRootViewController(tabs);
  window->layoutIfNeeded();
  settle();

  // Member function pointers let one loop drive both rows. Mind the pairing: showProfileFollower
  // asks for "profileFollowing", while showProfileFans asks for "profileFollowers".
  const struct {
    void (KWLProfileViewController::*row)();
    const char* screen;
  } rows[] = {{&KWLProfileViewController::showProfileFollower, "profileFollowing"},
              {&KWLProfileViewController::showProfileFans, "profileFollowers"}};
  for (const auto& row : rows) {
    ((*tab).*row.row)();
    settle();
    ASSERT_EQ(nav->viewControllers().size(), 2u) << row.screen;
    EXPECT_EQ(nav->topViewController()->title(), row.screen);
    EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed());
    // Popped without animation so that the next row starts from the root again; left in place, the
    // stack would hold three screens and the size check would fail.
    nav->popViewController(false);
    settle();
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"profileFollowing", "profileFollowers"}));
  tab->showProfileDetailViewController(2);
  EXPECT_EQ(asked.size(), 2u) << "any other list index opens nothing";

  // A screen that moved the bars away: the tab puts them back in 0.2 s.
  auto moved = nav->navigationBar().frame();
  // The navigation bar goes above the top edge, and the tab bar's top is set to the screen's
  // height, just below the bottom edge.
  moved.origin.y = -44;
  nav->navigationBar().setFrame(moved);
  auto bar = tabs->tabBar().frame();
  bar.origin.y = ui::Screen::main().bounds().height();
  tabs->tabBar().setFrame(bar);
  tab->animateNavbarAndTabbar();
  // A little longer than the 0.2 s animation, so the frames read next are the final ones.
  advanceSeconds(0.3);
  EXPECT_DOUBLE_EQ(nav->navigationBar().frame().y(), 20);
  EXPECT_DOUBLE_EQ(tabs->tabBar().frame().y(), ui::Screen::main().bounds().height() - 49);
  KWLShellHooks::setScreenFactory(nullptr);
}

TEST_F(ProfileWidgetsTest, APinchZoomsTheAvatarWithinOneToThreeAndANewPictureStartsUnzoomed) {
  auto user = std::make_shared<KWLUser>();
  user->setUserID(43);
  auto screen = std::make_shared<KWLAvatarViewController>(user);
  window->setRootViewController(screen);
  window->layoutIfNeeded();
  screen->displayImage(ui::Image::named("default_user_icon"));
  // Past a limit only half of the excess counts while the fingers are down: 4 shows 3 + (4 - 3) /
  // 2 = 3.5, and 0.5 shows 1 - (1 - 0.5) / 2 = 0.75. On release these return to 3 and 1, while 2
  // lies within the limits and stays.
  const struct {
    double pinch, during, after;
  } rows[] = {{2, 2, 2}, {4, 3.5, 3}, {0.5, 0.75, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pinch);
    // Each row starts from scale 1, so the pinch factor can be read directly as the wanted scale.
    screen->setZoomScale(1, false);
    screen->pinchZoom(ui::GestureState::Began, 1);
    screen->pinchZoom(ui::GestureState::Changed, row.pinch);
    EXPECT_DOUBLE_EQ(screen->imageView()->transform().a, row.during);
    screen->pinchZoom(ui::GestureState::Ended, row.pinch);
    // Gives the return to the limit time to finish before the scale is read.
    advanceSeconds(0.3);
    EXPECT_DOUBLE_EQ(screen->zoomScale(), row.after);
    EXPECT_DOUBLE_EQ(screen->imageView()->transform().a, row.after);
  }
  // Zoomed, the picture can be moved: the content is as large as the picture.
  const ui::Size shown = screen->scrollView().bounds().size;
  screen->setZoomScale(2, false);
  EXPECT_GT(render("avatar-zoomed.png"), 3000u);
  EXPECT_EQ(screen->scrollView().contentSize(), (ui::Size{shown.width * 2, shown.height * 2}));
  // With content twice as wide as the view, the middle lies at (2w - w) / 2 = w / 2, and likewise
  // for the height.
  EXPECT_EQ(screen->scrollView().contentOffset(), (ui::Point{shown.width / 2, shown.height / 2})) << "about the middle";
  screen->setZoomScale(1, false);
  EXPECT_EQ(screen->scrollView().contentSize(), shown);
  const auto first = screen->imageView();
  // The same picture is shown again, so only the identity of the view can tell that it was
  // replaced.
  screen->displayImage(ui::Image::named("default_user_icon"));
  EXPECT_NE(screen->imageView(), first);
  EXPECT_FALSE(first->superview()) << "the earlier picture is gone";
  EXPECT_DOUBLE_EQ(screen->zoomScale(), 1);
  EXPECT_EQ(screen->imageView()->transform(), ui::AffineTransform::identity());
}

TEST_F(ProfileWidgetsTest, TheLocationResetAsksFirstAndMakesTheRepliedUserCurrent) {
  signIn(42);
  int status = 200;
  // The status is captured by reference and read per request, so the test can switch it between
  // taps. The body stays the same and names "reset" even with status 500, which means the failure
  // check below depends on the status alone.
  api.route("/api/v4/resetLocation", [&status](const FakeRequest&) {
    return FakeReply::json(R"({"meta": {"success": true}, "data": {"me": {"id": 42, "username": "reset"}}})", status);
  });
  auto me = std::make_shared<KWLUser>();
  me->setUserID(42);
  me->setUserName(std::string("me"));
  auto screen = std::make_shared<KWLEditProfileViewController>(me);
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  window->layoutIfNeeded();
  EXPECT_EQ(screen->schoolButton(), nullptr) << "the screen builds no row for it";

  // Every call runs the button's action again and returns the newest visible alert, or null when
  // none is shown.
  const auto sheet = [&]() -> std::shared_ptr<ui::AlertView> {
    screen->schoolButtonAction();
    const auto shown = ui::Application::shared().visibleAlerts();
    return shown.empty() ? nullptr : shown.back();
  };
  auto cancel = sheet();
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->tag(), KWLEditProfileViewController::kLocationSheetTag);
  EXPECT_EQ(cancel->buttonTitleAtIndex(0), "取消身份");
  settle();
  EXPECT_GT(render("edit-profile-location-sheet.png"), 10000u);
  // The cancel title "取消" is also the start of the confirming title "取消身份", so the two must be
  // matched as whole titles.
  ASSERT_TRUE(cancel->tapButtonWithTitle("取消"));
  // Leaves time for a wrongly sent request to arrive before the log is checked.
  settle();
  EXPECT_TRUE(api.requestsTo("/api/v4/resetLocation").empty());

  status = 500;
  ASSERT_TRUE(sheet()->tapButtonWithTitle("取消身份"));
  // This waits only for the request to arrive; settle() then lets the reply be handled before the
  // user is read.
  ASSERT_TRUE(pumpUntil([&] { return api.requestsTo("/api/v4/resetLocation").size() == 1; }));
  settle();
  EXPECT_EQ(KWLUtility::currentUser()->userName(), "me") << "a failed reset changes nothing";

  status = 200;
  ASSERT_TRUE(sheet()->tapButtonWithTitle("取消身份"));
  // Here the wait is on the user's name, the last visible effect of the reply, so no request count
  // is needed.
  ASSERT_TRUE(pumpUntil([&] { return KWLUtility::currentUser()->userName() == "reset"; }));
  EXPECT_TRUE(ui::Application::shared().visibleAlerts().empty());
}

}  // namespace
}  // namespace kwltest
