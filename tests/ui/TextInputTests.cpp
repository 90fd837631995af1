// Text field editing through the delegate (UTF-16 ranges for CJK and emoji), the
// notifications and observers of user edits, and the keyboard's notifications and frames.
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "tests/ui/UiTestSupport.h"
#include "platform/foundation/Json.h"

namespace {

using foundation::TextRange;

// A change is recorded before the answer is given, so refused edits appear in the list too.
class EditLog : public ui::TextFieldDelegate {
 public:
  std::vector<std::pair<TextRange, std::string>> changes;
  bool allow = true;
  int returns = 0;
  bool shouldChangeCharacters(ui::TextField&, TextRange r, const std::string& text) override {
    changes.emplace_back(r, text);
    return allow;
  }
  bool textFieldShouldReturn(ui::TextField&) override {
    ++returns;
    return true;
  }
};

class TextInputTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The keyboard is one shared object, so state left by another test would change the notices
    // and frames seen here.
    ui::Keyboard::shared().reset();
    field = std::make_shared<ui::TextField>(ui::Rect{10, 100, 300, 30});
    log = std::make_shared<EditLog>();
    field->setDelegate(log);
    window->addSubview(field);
  }
  void TearDown() override {
    // Focus is given up while the field and its window still exist. The keyboard is reset after
    // that, so that nothing from giving up focus carries over into the next test.
    ui::Responder::forceResignFirstResponder();
    ui::Keyboard::shared().reset();
    UiTest::TearDown();
  }
  std::shared_ptr<ui::TextField> field;
  std::shared_ptr<EditLog> log;
};

TEST_F(TextInputTest, DelegateSeesUtf16RangesForInsertingDeletingAndReplacingCjk) {
  int notices = 0;
  // The observer is tied to this field, so edits in another field would not add to the count.
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      ui::kTextFieldTextDidChangeNotification, field.get(), [&](const foundation::Notification&) { ++notices; });
  std::vector<std::string> seen;
  field->addTextChangeObserver([&](const std::string& t) { seen.push_back(t); });
  field->setText("主播");  // text from code: no notice, no delegate call
  EXPECT_TRUE(log->changes.empty());
  ASSERT_TRUE(field->becomeFirstResponder());

  // Each step makes one edit and names the range and replacement the delegate must be asked about,
  // then the text that results.
  struct Step {
    std::function<void()> edit;
    TextRange range;
    std::string replacement;
    std::string text;
  };
  // The steps build on each other and must keep their order. Ranges are a start and a length in
  // UTF-16 units, not bytes: "主播" is two units, so the first insertion is at {2, 0}. In the last
  // step the cursor stands at 2 after "歌手", moves back to 1, and "们" goes in there.
  const Step steps[] = {
      {[&] { field->insertText("你好"); }, {2, 0}, "你好", "主播你好"},
      {[&] { field->insertText("😀"); }, {4, 0}, "😀", "主播你好😀"},
      {[&] { field->deleteBackward(); }, {4, 2}, "", "主播你好"},  // an emoji is two units
      {[&] { field->deleteBackward(); }, {3, 1}, "", "主播你"},
      {[&] { field->setSelectedRange({0, 2}); field->insertText("歌手"); }, {0, 2}, "歌手", "歌手你"},
      {[&] { field->moveCursor(-1); field->insertText("们"); }, {1, 0}, "们", "歌们手你"},
  };
  for (const auto& s : steps) {
    s.edit();
    // Reading the last element of an empty vector is undefined, so the test must stop here if the
    // delegate was not asked.
    ASSERT_FALSE(log->changes.empty());
    EXPECT_EQ(log->changes.back().first, s.range) << s.text;
    EXPECT_EQ(log->changes.back().second, s.replacement) << s.text;
    EXPECT_EQ(field->text(), s.text);
  }
  // One notice for each of the six steps shows that the earlier setText added none.
  EXPECT_EQ(notices, 6);
  EXPECT_EQ(seen.back(), "歌们手你");

  // From here both an insertion and a deletion are refused, and neither may change the text or
  // send a notice.
  log->allow = false;
  field->insertText("不");
  field->deleteBackward();
  EXPECT_EQ(field->text(), "歌们手你") << "a refusing delegate keeps the text";
  EXPECT_EQ(notices, 6);
}

TEST_F(TextInputTest, MarkedTextNumberPadAndReturn) {
  field->setKeyboardType(ui::KeyboardType::NumberPad);
  int endOnExit = 0;
  field->addAction(ui::ControlEvent::EditingDidEndOnExit, [&](ui::Control&) { ++endOnExit; });
  field->insertText("1");
  EXPECT_EQ(field->text(), "") << "no typing before editing begins";
  // The field covers y from 100 to 130, so this tap lands in it and starts editing.
  ui::EventSynthesizer::tap(*window, {100, 115});
  ASSERT_TRUE(field->isEditing());
  // Input with a letter is refused as a whole. If only the letter were dropped, the next insertion
  // would give "138138".
  field->insertText("138a");
  field->insertText("138");
  EXPECT_EQ(field->text(), "138");
  field->setMarkedText("zhong");
  EXPECT_EQ(field->text(), "138") << "a composition is not text yet";
  // One delete clears the whole composition and does not touch the text in front of it.
  field->deleteBackward();
  EXPECT_EQ(field->markedText(), "");
  EXPECT_EQ(field->text(), "138");
  // A newline acts as the Return key in a single-line field. It asks the delegate and ends editing
  // on exit, but adds no character.
  field->insertText("\n");
  EXPECT_EQ(log->returns, 1);
  EXPECT_EQ(endOnExit, 1);
  EXPECT_EQ(field->text(), "138");
}

TEST_F(TextInputTest, KeyboardNotificationsCarryFramesDurationAndCurve) {
  std::vector<std::pair<std::string, ui::KeyboardNotice>> notes;
  auto& center = foundation::NotificationCenter::defaultCenter();
  std::vector<foundation::Observer> observers;
  for (const char* name : {ui::kKeyboardWillShowNotification, ui::kKeyboardDidShowNotification,
                           ui::kKeyboardWillHideNotification, ui::kKeyboardDidHideNotification,
                           ui::kKeyboardWillChangeFrameNotification}) {
    // The observers stay in the vector until the test ends, so every phase below is recorded by
    // the same set.
    observers.push_back(center.addObserver(name, [&notes](const foundation::Notification& n) {
      auto info = ui::KeyboardNotice::from(n);
      // A fatal assertion returns from this callback only, which also keeps an empty result from
      // being read on the next line.
      ASSERT_TRUE(info) << n.name;
      notes.emplace_back(n.name, *info);
    }));
  }
  // Each call returns the names gathered since the last call and empties the list. Checks on the
  // notices themselves must therefore come before it.
  auto names = [&] {
    std::vector<std::string> v;
    for (auto& n : notes) v.push_back(n.first);
    notes.clear();
    return v;
  };
  // The screen is 667 points tall and the keyboard 216, so it rests at 667 when hidden and at 451
  // when shown.
  const ui::Rect hidden{0, 667, 375, 216}, shown{0, 451, 375, 216};

  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].second.frameBegin, hidden);
  EXPECT_EQ(notes[1].second.frameEnd, shown);
  EXPECT_DOUBLE_EQ(notes[1].second.duration, 0.25);
  EXPECT_EQ(notes[1].second.curve, 7);
  EXPECT_EQ(names(), (std::vector<std::string>{ui::kKeyboardWillChangeFrameNotification, ui::kKeyboardWillShowNotification}));
  // The did-show notice waits for the 0.25 second animation, so it comes only once the clock has
  // moved.
  advanceSeconds(0.25);
  EXPECT_EQ(names(), std::vector<std::string>{ui::kKeyboardDidShowNotification});

  // Focus moving to another field keeps the keyboard up.
  auto other = std::make_shared<ui::TextField>(ui::Rect{10, 200, 300, 30});
  window->addSubview(other);
  ASSERT_TRUE(other->becomeFirstResponder());
  EXPECT_FALSE(field->isEditing());
  // A whole second passes so that a late hide or show would be noticed.
  advanceSeconds(1);
  EXPECT_TRUE(names().empty());

  ui::Keyboard::shared().setHeight(253);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].second.frameBegin, shown);
  // The new top edge is 667 - 253 = 414.
  EXPECT_EQ(notes[0].second.frameEnd, ui::Rect(0, 414, 375, 253));
  // Drops the two notices already checked, so that the next count starts from zero.
  names();

  EXPECT_TRUE(other->resignFirstResponder());
  ASSERT_EQ(notes.size(), 2u);
  // The keyboard leaves with its new height of 253, not with the height it was first shown at.
  EXPECT_EQ(notes[1].second.frameEnd, ui::Rect(0, 667, 375, 253));
  EXPECT_EQ(names(), (std::vector<std::string>{ui::kKeyboardWillChangeFrameNotification, ui::kKeyboardWillHideNotification}));
  advanceSeconds(0.25);
  EXPECT_EQ(names(), std::vector<std::string>{ui::kKeyboardDidHideNotification});
  EXPECT_FALSE(ui::Keyboard::shared().isVisible());
}

TEST_F(TextInputTest, KeyboardNoticeRejectsMalformedUserInfo) {
  // The last entry has all four keys and differs from a good one only in a height given as text,
  // so the numbers inside the frames are checked as well. The others are null, of the wrong type,
  // or lack most of the keys.
  const foundation::Value bad[] = {
      nullptr,
      foundation::Value::array(),
      {{ui::kKeyboardFrameEndUserInfoKey, "216"}},
      {{ui::kKeyboardFrameBeginUserInfoKey, {{"x", 0}, {"y", 0}, {"width", 1}, {"height", "h"}}},
       {ui::kKeyboardFrameEndUserInfoKey, {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}},
       {ui::kKeyboardAnimationDurationUserInfoKey, 0.25},
       {ui::kKeyboardAnimationCurveUserInfoKey, 7}},
  };
  for (const auto& info : bad) {
    EXPECT_FALSE(ui::KeyboardNotice::from(foundation::Notification("KeyboardWillShowNotification", nullptr, info))) << info.dump();
  }
}

}  // namespace
