// The two share views no screen opens: the action-sheet share view (its grid maths, its
// buttons reporting share types, show and hide once) and the Weibo share editor (the
// 120-letter counter that disables sending, one show at a time, send then close).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/KWLUtility.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "sharing/KWLButtonView.h"
#include "sharing/KWLShareActivityView.h"
#include "sharing/KWLShareEditorView.h"
#include "sharing/KWLShareWeiboEditView.h"
#include "sharing/KWLWeiBoEditTextView.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

class ShareViewsTest : public AppUiTest {
 protected:
  // The main screen is shared by the whole process. Resetting it undoes the 320 by 480 size set in
  // the first test, so later tests do not inherit it.
  void TearDown() override {
    ui::Screen::main().reset();
    AppUiTest::TearDown();
  }
  // Moves the clock forward by one second, which the tests count on being long enough for a show
  // or hide animation to end.
  void finishAnimations() { advance(foundation::seconds(1)); }
};

// One object serves both views and writes into a single list, so the tests can check the order
// between different callbacks as well as their number.
struct Recorder : KWLShareActivityViewDelegate, KWLShareEditorViewDelegate {
  std::vector<std::string> events;
  void sharePlatformWithType(KWLShareType t) override { events.push_back("type " + std::to_string(t)); }
  void shareActivityViewCancel(KWLShareActivityView&) override { events.push_back("cancel"); }
  void shareActivityViewDidHide(KWLShareActivityView&) override { events.push_back("hidden"); }
  // A missing image is written as "-", which keeps it distinct from an image with an empty name.
  void shareWeiboText(const std::string& text, const std::optional<std::string>& image) override {
    events.push_back("send " + text + " " + image.value_or("-"));
  }
  void shareWeiboCancel() override { events.push_back("closed"); }
};

TEST_F(ShareViewsTest, TheActionSheetLaysOutItsGridAndReportsTheChosenNetwork) {
  ui::Screen::main().setSize({320, 480});
  KWLActivityView five("分享到", {}, "取消", std::nullopt);
  five.setNumberOfButtonPerLine(5);  // (320 - 20 - 450) / 6 < 0: three per line instead
  EXPECT_EQ(five.workingNumberOfButtonPerLine(), 3u);
  // With three buttons of 90 per line the space is (320 - 20 - 270) / 4 = 7.5, one gap on each
  // side of every button.
  EXPECT_DOUBLE_EQ(five.buttonSpace(), 7.5);

  foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, "zh-Hans");
  auto recorder = std::make_shared<Recorder>();
  auto share = std::make_shared<KWLShareActivityView>();
  share->setShareViewDelegate(recorder);
  share->shareWithTitle("分享到", std::nullopt);
  auto sheet = share->activityView();
  ASSERT_TRUE(sheet);
  finishAnimations();
  ASSERT_TRUE(sheet->isShowing());
  EXPECT_FALSE(sheet->otherButton());  // no extra title, no extra button
  EXPECT_EQ(sheet->lines(), 1u);
  // One line of buttons 90 high, with a margin of 6 above and below: 102 in all.
  EXPECT_DOUBLE_EQ(sheet->iconView().frame().height(), 90 + 2 * 6);
  EXPECT_DOUBLE_EQ(sheet->cancelButton().frame().y(), sheet->contentView().frame().maxY() + 4);
  std::vector<std::string> captions;
  for (const auto& b : sheet->buttons()) captions.push_back(b->text());
  EXPECT_EQ(captions, (std::vector<std::string>{"新浪微博", "微信好友", "微信朋友圈"}));
  // The first button runs from 7.5 to 97.5, and after another gap of 7.5 the second starts at 105.
  EXPECT_DOUBLE_EQ(sheet->buttons()[1]->frame().x(), 90 + 2 * 7.5);

  share->shareWithTitle("分享到", std::nullopt);  // showing already: nothing changes
  sheet->buttons()[1]->imageButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  finishAnimations();
  EXPECT_FALSE(sheet->isShowing());
  // The choice is reported before the sheet has hidden, and a choice does not count as a cancel.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"type 3", "hidden"}));
  sheet->hide();  // hidden already
  EXPECT_EQ(recorder->events.size(), 2u);

  // The area above the content cancels.
  share->shareWithTitle("分享到", std::nullopt);
  finishAnimations();
  sheet->closeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  finishAnimations();
  EXPECT_EQ(recorder->events.back(), "hidden");
  // The full list is now "type 3", "hidden", "cancel", "hidden": cancelling adds its own event
  // ahead of the hide.
  EXPECT_EQ(recorder->events[2], "cancel");
}

TEST_F(ShareViewsTest, TheWeiboEditorCountsLettersAndSendsOnce) {
  auto recorder = std::make_shared<Recorder>();
  auto editor = std::make_shared<KWLShareEditorView>();
  editor->setDelegate(recorder);
  int shown = 0;
  // 119 letters is one below the limit, so the first typed letter lands exactly on it and the
  // second goes over.
  editor->showShareEditorViewWithText(std::string(119, 'a'), std::string("https://img/1.jpg"), [&] { ++shown; });
  finishAnimations();
  EXPECT_EQ(shown, 1);
  // The refused second show neither calls its block nor replaces the text: the message sent at the
  // end still starts with the 119 letters.
  editor->showShareEditorViewWithText("other", std::nullopt, [&] { ++shown; });  // shown already
  EXPECT_EQ(shown, 1);
  auto* text = editor->contentTextView();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->letterNumL().text(), "0/120");  // text put in by code is not a change
  struct Row {
    const char* edit;  // "+" types a letter, "-" deletes one
    const char* counter;
    bool sendEnabled, red;
  };
  // The rows are steps on the same text, not separate cases, so their order matters. The limit is
  // inclusive: 120 can be sent, 121 cannot, and deleting one letter enables sending again.
  const Row rows[] = {{"+", "120/120", true, false}, {"+", "121/120", false, true}, {"-", "120/120", true, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.counter);
    if (std::string(row.edit) == "+") {
      // The letter takes three bytes in UTF-8, so a counter of bytes would show 122 here instead
      // of 120.
      text->insertText("字");  // one UTF-16 unit
    } else {
      text->deleteBackward();
    }
    EXPECT_EQ(text->letterNumL().text(), row.counter);
    EXPECT_EQ(editor->sendButton()->isEnabled(), row.sendEnabled);
    const auto runs = text->letterNumL().attributedText().runs();
    // Guards the front() call below, which is undefined on an empty list.
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().attributes.foregroundColor == ui::Color::redColor(), row.red);
  }
  editor->sendButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  finishAnimations();
  ASSERT_EQ(recorder->events.size(), 2u);
  EXPECT_EQ(recorder->events[0], "send " + std::string(119, 'a') + "字 https://img/1.jpg");
  EXPECT_EQ(recorder->events[1], "closed");
  EXPECT_FALSE(editor->isShow());

  // The block-driven editor enables its share button the same way.
  auto view = KWLShareWeiboEditView::shareWeiboEditView();
  int shares = 0;
  view->showWeiboEditViewWithText(std::string(120, 'b'), std::nullopt, [&] { ++shares; }, nullptr);
  // This editor counts its initial text at once, while the one above showed 0 until the first
  // edit.
  EXPECT_EQ(view->textNumberLabel().text(), "120/120");
  view->shareTextView().insertText("c");
  EXPECT_FALSE(view->shareButton().isEnabled());
  view->shareTextView().deleteBackward();
  EXPECT_TRUE(view->shareButton().isEnabled());
  view->shareButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The block runs directly on the tap; no clock advance is needed before this check.
  EXPECT_EQ(shares, 1);
}

}  // namespace
}  // namespace kwltest
