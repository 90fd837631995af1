// The toast's timing and completions on the manual clock, and the status-bar notices with
// their style, progress and timed dismissal.
#include <gtest/gtest.h>

#include "app/ui/KWLConfig.h"
#include "app/ui/KWLHotToast.h"
#include "app/ui/KWLProgressStatusBar.h"
#include "app/ui/ToastLabel.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusBarNotice.h"
#include "tests/app/AppUiTestSupport.h"

namespace {
class ToastTest : public kwltest::AppUiTest {
 protected:
  void TearDown() override {
    advanceSeconds(10);  // let any toast end before the next test
    AppUiTest::TearDown();
  }
  KWLHotToast& toast = KWLHotToast::shareInstance();
  std::shared_ptr<ui::View> host = std::make_shared<ui::View>(ui::Rect{0, 64, 375, 603});
};

TEST_F(ToastTest, StripLooksAndPlace) {
  int done = 0;
  toast.showMessage("回到热门", host, 2, [&] { ++done; });
  auto label = toast.toastLabel();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->superview(), host.get());
  EXPECT_EQ(label->text(), "回到热门");
  EXPECT_EQ(label->frame(), (ui::Rect{0, -2.5, 375, 30}));
  EXPECT_EQ(label->textColor(), KWLConfig::defaultTintColor());
  EXPECT_EQ(label->backgroundColor(), KWLConfig::defaultBackgroudColor());
  EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
  EXPECT_EQ(label->font(), KWLConfig::baseRegularFontWithSize(13));

  advanceSeconds(2.4);  // fading
  EXPECT_EQ(label->superview(), host.get());
  EXPECT_EQ(done, 0);
  advanceSeconds(0.1);
  EXPECT_EQ(label->superview(), nullptr);
  EXPECT_FALSE(toast.toastLabel());
  EXPECT_EQ(done, 1);
  advanceSeconds(5);
  EXPECT_EQ(done, 1);
}

TEST_F(ToastTest, EmptyMessageShowsNothingAndDropsItsCompletion) {
  int done = 0;
  toast.showMessage("", host, 2, [&] { ++done; });
  EXPECT_FALSE(toast.toastLabel());
  EXPECT_TRUE(host->subviews().empty());
  advanceSeconds(5);
  EXPECT_EQ(done, 0);
  // An absent completion: the toast still ends normally.
  toast.showMessage("x", host, 2, nullptr);
  advanceSeconds(2.5);
  EXPECT_FALSE(toast.toastLabel());
}

TEST_F(ToastTest, SecondMessageRestartsTheTimeAndOnlyItsCompletionRuns) {
  std::vector<int> done;
  toast.showMessage("first", host, 2, [&] { done.push_back(1); });
  advanceSeconds(1);
  toast.showMessage("second", host, 2, [&] { done.push_back(2); });
  auto label = toast.toastLabel();
  EXPECT_EQ(label->text(), "second");
  advanceSeconds(2.4);  // 3.4 s after the first message
  EXPECT_EQ(label->superview(), host.get());
  advanceSeconds(0.1);  // 2.5 s after the second
  EXPECT_EQ(label->superview(), nullptr);
  EXPECT_EQ(done, (std::vector<int>{2}));
}

TEST_F(ToastTest, MessageDuringTheFadeEndsWithThatFade) {
  std::vector<int> done;
  toast.showMessage("first", host, 2, [&] { done.push_back(1); });
  advanceSeconds(2.2);
  toast.showMessage("second", host, 2, [&] { done.push_back(2); });
  auto label = toast.toastLabel();
  EXPECT_EQ(label->text(), "second");
  advanceSeconds(0.3);
  EXPECT_EQ(label->superview(), nullptr);
  EXPECT_EQ(done, (std::vector<int>{2}));
  advanceSeconds(5);
  EXPECT_EQ(done, (std::vector<int>{2}));
}

TEST_F(ToastTest, StatusBarProgressStyleAndDismissal) {
  auto& notice = ui::StatusBarNotice::shared();
  auto& app = ui::Application::shared();

  KWLProgressStatusBar::showProgress(0.5, "上传中", "上传完成", true, 1.0);
  // The first notice of the process set the style.
  const auto style = KWLProgressStatusBar::appliedStyle();
  ASSERT_TRUE(style);
  EXPECT_EQ(style->progressBarColor, KWLConfig::defaultTintColor());
  EXPECT_EQ(style->progressBarHeight, 2);
  EXPECT_EQ(style->font.pointSize, 10);
  EXPECT_TRUE(style->barColor.isClear());
  EXPECT_TRUE(app.isStatusBarHidden());
  EXPECT_EQ(app.lastStatusBarAnimation(), ui::StatusBarAnimation::Fade);
  EXPECT_EQ(notice.text(), "上传中");
  EXPECT_EQ(notice.progress(), 0.5);
  advanceSeconds(10);
  EXPECT_TRUE(notice.isVisible());  // a half bar never dismisses

  KWLProgressStatusBar::showProgress(1.0, "上传中", "上传完成", true, 1.0);
  EXPECT_EQ(notice.text(), "上传完成");
  advanceSeconds(0.9);
  EXPECT_TRUE(notice.isVisible());
  advanceSeconds(0.1);
  EXPECT_FALSE(notice.isVisible());
  EXPECT_FALSE(app.isStatusBarHidden());
  EXPECT_EQ(app.lastStatusBarAnimation(), ui::StatusBarAnimation::Fade);

  // Full progress without the flag stays.
  KWLProgressStatusBar::showProgress(1.0, "上传中", "上传完成", false, 1.0);
  advanceSeconds(5);
  EXPECT_TRUE(notice.isVisible());
  EXPECT_EQ(notice.text(), "上传中");
}

TEST_F(ToastTest, StateTextsAndALaterCallReplacingAPendingDismissal) {
  auto& notice = ui::StatusBarNotice::shared();
  KWLProgressStatusBar::showStatetext("正在发布", true, 2.0);
  EXPECT_EQ(notice.progress(), 0.0);
  advanceSeconds(1.5);
  KWLProgressStatusBar::showStatetext("发布失败", 3.0);
  EXPECT_FALSE(notice.progress().has_value());
  advanceSeconds(1.0);  // the first dismissal would have come here
  EXPECT_TRUE(notice.isVisible());
  advanceSeconds(2.0);
  EXPECT_FALSE(notice.isVisible());
  EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());

  KWLProgressStatusBar::showStatetext("等待", false, 1.0);
  EXPECT_FALSE(KWLProgressStatusBar::isDismissalPending());
}
}  // namespace
