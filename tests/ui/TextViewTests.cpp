// Text view: delegate ranges in UTF-16 units for CJK, emoji and input-method edits, the
// change notice and observers on user edits only, refusals, the placeholder, editing
// begin and end, and the content growing and scrolling with the text.
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextView.h"
#include "tests/ui/UiTestSupport.h"

namespace {

using foundation::TextRange;

// Questions and events are kept apart: changes holds everything the delegate was asked, refused or
// not, and events holds what was reported as having happened.
class TextViewLog : public ui::TextViewDelegate {
 public:
  std::vector<std::pair<TextRange, std::string>> changes;
  std::vector<std::string> events;
  // A length limit in UTF-16 units, as input bars do.
  std::size_t maxLength = 1000;
  bool allowBegin = true;
  bool textViewShouldBeginEditing(ui::TextView&) override { return allowBegin; }
  void textViewDidBeginEditing(ui::TextView&) override { events.push_back("begin"); }
  void textViewDidEndEditing(ui::TextView&) override { events.push_back("end"); }
  bool shouldChangeText(ui::TextView& v, TextRange r, const std::string& text) override {
    changes.emplace_back(r, text);
    // This is the length the text would have after the edit. The replaced part is taken off first,
    // so swapping two units for two others passes even at the limit. With 5 units in place and a
    // limit of 5, adding 2 gives 7 and is refused.
    return foundation::utf16Length(v.text()) - r.length + foundation::utf16Length(text) <= maxLength;
  }
  // The event stores the text as it stands at the callback, which shows that the view has already
  // applied the edit by then.
  void textViewDidChange(ui::TextView& v) override { events.push_back("change " + v.text()); }
};

class TextViewTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The keyboard is shared by all tests in the process, so it is reset both before and after
    // each one.
    ui::Keyboard::shared().reset();
    view = std::make_shared<ui::TextView>(ui::Rect{10, 100, 300, 80});
    log = std::make_shared<TextViewLog>();
    view->setDelegate(log);
    window->addSubview(view);
  }
  void TearDown() override {
    // Focus goes first, while the view and its window are still there, and the keyboard is reset
    // afterwards.
    ui::Responder::forceResignFirstResponder();
    ui::Keyboard::shared().reset();
    UiTest::TearDown();
  }
  std::shared_ptr<ui::TextView> view;
  std::shared_ptr<TextViewLog> log;
};

TEST_F(TextViewTest, DelegateSeesUtf16RangesForCjkEmojiAndInputMethodEdits) {
  int notices = 0;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      ui::kTextViewTextDidChangeNotification, view.get(), [&](const foundation::Notification&) { ++notices; });
  std::vector<std::string> seen;
  view->addTextChangeObserver([&](const std::string& t) { seen.push_back(t); });
  // The cursor ends up behind the new text, which is why the first step below inserts at 2.
  view->setText("主播");  // from code: nothing is told
  EXPECT_TRUE(log->changes.empty());
  EXPECT_EQ(notices, 0);
  ASSERT_TRUE(view->becomeFirstResponder());

  // A step may make several calls, but it must lead to a single question to the delegate.
  struct Step {
    std::function<void()> edit;
    TextRange range;
    std::string replacement;
    std::string text;
  };
  // The order matters, as each step starts from the text and cursor the previous one left.
  // Selecting {1, 2} in "主播你好" covers "播你", so "们" gives "主们好" with the cursor at 2. The composed
  // "zhong" is then replaced by "中" at {2, 0}, with no range for the composition itself. Unlike in
  // the text field, a newline is kept as text.
  const std::vector<Step> steps = {
      {[&] { view->insertText("你好"); }, {2, 0}, "你好", "主播你好"},
      {[&] { view->insertText("😀"); }, {4, 0}, "😀", "主播你好😀"},
      {[&] { view->deleteBackward(); }, {4, 2}, "", "主播你好"},  // the whole surrogate pair
      {[&] { view->setSelectedRange({1, 2}); view->insertText("们"); }, {1, 2}, "们", "主们好"},
      {[&] { view->setMarkedText("zhong"); view->insertText("中"); }, {2, 0}, "中", "主们中好"},
      {[&] { view->insertText("\n"); }, {3, 0}, "\n", "主们中\n好"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    s.edit();
    // The exact count matters: composing text must not ask the delegate, and only the final
    // insertion does.
    ASSERT_EQ(log->changes.size(), i + 1) << "step " << i;
    EXPECT_EQ(log->changes.back().first, s.range) << "step " << i;
    EXPECT_EQ(log->changes.back().second, s.replacement) << "step " << i;
    EXPECT_EQ(view->text(), s.text) << "step " << i;
    EXPECT_TRUE(view->markedText().empty());
  }
  EXPECT_EQ(notices, int(steps.size()));
  // The observer was added before setText, so an equal count also shows that text set from code
  // did not reach it.
  EXPECT_EQ(seen.size(), steps.size());
  EXPECT_EQ(seen.back(), "主们中\n好");

  // A refused change leaves the text, and tells nobody.
  log->maxLength = 5;
  // Emptied so that any event found below can only come from the refused edit.
  log->events.clear();
  view->insertText("超长");
  EXPECT_EQ(view->text(), "主们中\n好");
  EXPECT_EQ(notices, int(steps.size()));
  EXPECT_TRUE(log->events.empty());
}

TEST_F(TextViewTest, EditsKeepTheAttributesOfTheUntouchedText) {
  ui::TextAttributes red;
  red.foregroundColor = ui::Color::redColor();
  // The string is 4 units long, because the emoji takes two.
  view->setAttributedText(ui::AttributedString("红字😀", red));
  ASSERT_TRUE(view->becomeFirstResponder());
  // A range of length 0 only places the cursor, here between the first two characters.
  view->setSelectedRange({1, 0});
  view->insertText("色");
  EXPECT_EQ(view->text(), "红色字😀");
  const ui::AttributedString a = view->attributedText();
  // After the edit the units are "红" at 0, "色" at 1, "字" at 2 and the emoji at 3 and 4. Index 3
  // would point elsewhere if attributes were moved by bytes or by whole characters.
  EXPECT_EQ(a.attributesAt(0).foregroundColor, ui::Color::redColor());
  EXPECT_EQ(a.attributesAt(1).foregroundColor, view->textColor()) << "new text takes the view's colour";
  EXPECT_EQ(a.attributesAt(3).foregroundColor, ui::Color::redColor()) << "the emoji after the edit keeps its colour";
}

TEST_F(TextViewTest, PlaceholderShowsOnlyWhileThereIsNoTextNorComposition) {
  view->setPlaceholder("说点什么…");
  EXPECT_TRUE(view->isPlaceholderShown());
  ASSERT_TRUE(view->becomeFirstResponder());
  EXPECT_TRUE(view->isPlaceholderShown()) << "editing alone keeps it";
  // The text is still empty at this point, so the composition alone must hide the placeholder.
  view->setMarkedText("ni");
  EXPECT_FALSE(view->isPlaceholderShown()) << "a composition hides it";
  view->insertText("你");
  EXPECT_FALSE(view->isPlaceholderShown());
  // Removing the only character brings the placeholder back while editing goes on.
  view->deleteBackward();
  EXPECT_TRUE(view->isPlaceholderShown());
  // Text set from code has to update the placeholder as well, although it reports no change to the
  // delegate.
  view->setText("code");
  EXPECT_FALSE(view->isPlaceholderShown());
}

TEST_F(TextViewTest, EditingBeginsAndEndsWithTheKeyboardAndTheDelegate) {
  log->allowBegin = false;
  // The tap lands in the view, which covers y from 100 to 180, but the delegate refuses to let
  // editing begin.
  ui::EventSynthesizer::tap(*window, {100, 130});
  EXPECT_FALSE(view->isEditing());
  log->allowBegin = true;
  ui::EventSynthesizer::tap(*window, {100, 130});
  EXPECT_TRUE(view->isEditing());
  EXPECT_TRUE(view->isFirstResponder());
  EXPECT_TRUE(ui::Keyboard::shared().isVisible());
  view->insertText("x");
  EXPECT_TRUE(view->resignFirstResponder());
  EXPECT_FALSE(view->isEditing());
  // The clock has not moved since focus was given up, so visibility changes at once and does not
  // wait for the hide animation.
  EXPECT_FALSE(ui::Keyboard::shared().isVisible());
  // The whole list is compared, so the refused first tap must have left no "begin" or "end"
  // behind.
  EXPECT_EQ(log->events, (std::vector<std::string>{"begin", "change x", "end"}));
  view->insertText("y");
  EXPECT_EQ(view->text(), "x") << "typing reaches only an editing view";
  // The delegate still allows editing here, so it is the view's own flag that refuses focus.
  view->setEditable(false);
  EXPECT_FALSE(view->becomeFirstResponder());
}

TEST_F(TextViewTest, ContentGrowsWithTheTextAndKeepsTheInsertionPointInSight) {
  ASSERT_TRUE(view->becomeFirstResponder());
  // Measured while the view is empty, as the base for the growth checked below.
  const double oneLine = view->contentSize().height;
  EXPECT_LE(oneLine, view->bounds().height());
  for (int i = 0; i < 8; ++i) view->insertText("第" + std::to_string(i) + "行\n");
  // Eight newlines make nine lines, the last one empty. The check asks for only seven added lines
  // less one point, which leaves room for spacing and rounding.
  EXPECT_GT(view->contentSize().height, oneLine + 7 * view->font().lineHeight() - 1);
  EXPECT_DOUBLE_EQ(view->contentOffset().y, view->maximumContentOffset().y) << "scrolled to the end";
  const ui::Rect caret = view->caretRect();
  // The caret is in content coordinates, so it is visible when it lies between the offset and the
  // offset plus the view's height.
  EXPECT_GE(caret.minY(), view->contentOffset().y);
  EXPECT_LE(caret.maxY(), view->contentOffset().y + view->bounds().height());

  // A long line without breaks wraps instead of widening the content.
  view->setText(std::string(200, 'w'));
  // The width must stay that of the view, so the 200 letters can only fit by taking more lines.
  EXPECT_EQ(view->contentSize().width, view->bounds().width());
  EXPECT_GT(view->contentSize().height, 3 * view->font().lineHeight());
}

}  // namespace
