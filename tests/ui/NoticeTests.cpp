/*
 * Drives alerts, banners, the status bar notice, application state changes and held termination
 * through the public calls, then checks what delegates, handlers and observers received. UI time
 * moves only when a test calls advanceSeconds, so the steps in a timed test add up and their order
 * matters; the termination test instead waits in real time. The notice, the termination object,
 * the application and the banner log are shared by the whole process, so tests clear what they
 * depend on before using it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/StatusBarNotice.h"
#include "platform/ui/Termination.h"
#include "platform/ui/TopBarMessage.h"
#include "tests/ui/UiTestSupport.h"

using namespace ui;

namespace {
// Stores the tag with the index, so one recorder can serve several alerts and still tell them
// apart.
class Clicks : public AlertViewDelegate {
 public:
  std::vector<std::pair<long, long>> taps;  // (tag, index)
  void clickedButtonAtIndex(AlertView& a, long i) override { taps.push_back({a.tag(), i}); }
};
}  // namespace

class NoticeTest : public uitest::UiTest {};

TEST_F(NoticeTest, AlertsReportTheTappedIndex) {
  auto clicks = std::make_shared<Clicks>();
  auto alert = AlertView::alert("", "直播，需进行实名认证", clicks, "取消", {"去认证"});
  alert->setTag(7);
  alert->show();
  EXPECT_EQ(Application::shared().topAlert(), alert);
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
  EXPECT_TRUE(alert->tapButtonWithTitle("去认证"));
  // Cancel holds index 0, so the first other button is 1; with the tag set above, the tap is
  // recorded as {7, 1}.
  EXPECT_EQ(clicks->taps, (std::vector<std::pair<long, long>>{{7, 1}}));
  EXPECT_TRUE(Application::shared().visibleAlerts().empty());
  EXPECT_FALSE(alert->tapButtonAtIndex(0)) << "gone after the tap";

  // An action sheet orders destructive, others, cancel; added buttons go before cancel.
  auto sheet = AlertView::actionSheet("", clicks, "取消", "删除", {"举报照片"});
  // Before this call the order is destructive 0, other 1, cancel 2. The new button takes 2 and
  // pushes cancel to 3, so a cancel index read earlier would be stale.
  EXPECT_EQ(sheet->addButtonWithTitle("分享"), 2);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  sheet->show();
  window->layoutIfNeeded();
  // A real tap on the on-screen button reaches the delegate too.
  View* button = sheet->viewWithTag(3);
  // Stops the test here on null, because the next line dereferences the button.
  ASSERT_NE(button, nullptr);
  EventSynthesizer::tap(*window, button->convertPointToView({10, 10}, nullptr));
  // The sheet was never given a tag, so it reports 0; index 3 is cancel.
  EXPECT_EQ(clicks->taps.back(), (std::pair<long, long>{0, 3}));
}

TEST_F(NoticeTest, TopBarMessagesTimeAndReplace) {
  auto screen = std::make_shared<View>(window->bounds());
  window->addSubview(screen);
  // The log outlives a single test; clearing it lets the size check below count just the three
  // banners shown here.
  TopBarMessage::clearLog();
  int taps = 0;
  TopBarMessageOptions o;
  o.offsetY = 64;
  o.backgroundColor = Color::rgb255(236, 77, 73);
  o.tapHandler = [&] { ++taps; };
  auto first = TopBarMessage::show(*screen, "正在审核，请耐心等待", o);
  EXPECT_DOUBLE_EQ(first->durationSeconds(), 4);
  advanceSeconds(TopBarMessage::kSlideSeconds);
  EXPECT_EQ(first->frame(), (Rect{0, 64, 375, TopBarMessage::kHeight}));
  advanceSeconds(3.5);
  EXPECT_EQ(TopBarMessage::current(*screen), first);
  // The banner stays for its 4 seconds after sliding in: 3.5 have passed and it is still current,
  // then 0.5 more plus the slide out removes it.
  advanceSeconds(0.5 + TopBarMessage::kSlideSeconds);
  EXPECT_EQ(TopBarMessage::current(*screen), nullptr);
  EXPECT_EQ(first->superview(), nullptr);

  auto plain = TopBarMessage::show(*screen, "此账号在其他设备登陆");
  EXPECT_DOUBLE_EQ(plain->durationSeconds(), 2);
  auto newer = TopBarMessage::show(*screen, "newer", o);
  // No time is advanced between the two calls, so the replaced banner must leave its view at once,
  // without waiting for a slide.
  EXPECT_EQ(plain->superview(), nullptr) << "one banner per view";
  newer->tap();
  EXPECT_EQ(taps, 1);
  ASSERT_EQ(TopBarMessage::log().size(), 3u);
  EXPECT_EQ(TopBarMessage::log()[0].offsetY, 64);
  // The second entry is the banner shown without options: an offset that was not given stays empty
  // and is not recorded as 0.
  EXPECT_FALSE(TopBarMessage::log()[1].offsetY.has_value());
  EXPECT_EQ(TopBarMessage::log()[0].view.lock(), screen);
}

TEST_F(NoticeTest, StatusBarNoticeLaterCallReplacesEarlier) {
  auto& notice = StatusBarNotice::shared();
  notice.reset();
  notice.showWithText("上传中", 0.3);
  // Due at 1 second. The text changes at 0.5 and the check comes at 1.5, past that deadline, so a
  // dismissal still pending would have hidden the notice.
  notice.dismissAfter(1);
  advanceSeconds(0.5);
  notice.showWithText("上传完成");
  advanceSeconds(1);
  EXPECT_TRUE(notice.isVisible()) << "the earlier timed dismissal was cancelled";
  EXPECT_EQ(notice.text(), "上传完成");
  // Showing text without a progress value clears the earlier 0.3.
  EXPECT_FALSE(notice.progress().has_value());
  notice.showWithText("done", 1, 2);
  advanceSeconds(2);
  EXPECT_FALSE(notice.isVisible());
}

TEST_F(NoticeTest, ApplicationStatesPostNotificationsInOrder) {
  std::vector<std::string> names;
  auto obs = foundation::NotificationCenter::defaultCenter().addObserver(
      "", &Application::shared(), [&](const foundation::Notification& n) { names.push_back(n.name); });
  Application::shared().setState(ApplicationState::Background);
  Application::shared().setState(ApplicationState::Active);
  // Two state changes give four notifications: leaving the active state posts the first pair,
  // returning posts the second.
  EXPECT_EQ(names, (std::vector<std::string>{kApplicationWillResignActiveNotification,
                                             kApplicationDidEnterBackgroundNotification,
                                             kApplicationWillEnterForegroundNotification,
                                             kApplicationDidBecomeActiveNotification}));
  EXPECT_FALSE(Application::shared().openURL("weixin://app"));
  Application::shared().setOpenableSchemes({"weixin"});
  EXPECT_TRUE(Application::shared().openURL("weixin://app"));
  // The refused attempt before the scheme was registered leaves no entry.
  EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"weixin://app"});
  EXPECT_EQ(Application::shared().keyWindow(), window.get());
  // Parts compare as numbers; as plain text "10.0" would sort before "9.3".
  EXPECT_GT(Device::compareVersions("10.0", "9.3"), 0);
  // A missing trailing part counts as zero.
  EXPECT_EQ(Device::compareVersions("8.2", "8.2.0"), 0);
}

TEST_F(NoticeTest, TerminationWaitsForItsHoldsAndTellsOnce) {
  auto& termination = Termination::shared();
  termination.reset();
  int told = 0;
  auto obs = foundation::NotificationCenter::defaultCenter().addObserver(kApplicationWillTerminateNotification,
                                                                        [&](const foundation::Notification&) { ++told; });
  // Work that must end first is released by another thread while the main loop waits.
  auto hold = termination.hold("a recorder");
  termination.terminate();
  termination.terminate();
  // Observers are told while the hold is still in place, and the second terminate call posts
  // nothing more.
  EXPECT_EQ(told, 1);
  EXPECT_EQ(termination.holders(), std::vector<std::string>{"a recorder"});
  // Moving the hold leaves the worker as its sole owner here, so the reset on that thread is what
  // releases it. The lambda is mutable because reset changes the captured hold.
  std::thread worker([hold = std::move(hold)]() mutable { hold.reset(); });
  // Ten seconds is an upper bound; the wait is expected to end with the release.
  EXPECT_TRUE(termination.runUntilReleased(std::chrono::seconds(10)));
  worker.join();
  // A hold that never ends does not keep the program from ending past the bound.
  auto stuck = termination.hold("a stuck stop");
  EXPECT_FALSE(termination.runUntilReleased(std::chrono::milliseconds(20)));
  stuck.reset();
  EXPECT_FALSE(termination.isHeld());
  // Leaves the shared object without the termination request for whichever test runs next.
  termination.reset();
}
