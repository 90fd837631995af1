// The plain live input bar: its button's title and what a tap does by text and activity,
// sending through the delegate with the indicator, and rising with the keyboard.
#include <gtest/gtest.h>

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "room/KWLLiveInputBar.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// Stands in for the room behind the live input bar and notes each text and share request it
// receives. The fixture gives it to a bar attached to a full-size host view, then the tests tap
// the bar's single button or press Return. What the button does depends on whether the bar is
// active and whether the field holds text, and its title follows the same state. Sending also
// starts an indicator, which hides the title until it is stopped.
struct Recorder : KWLLiveInputBarDelegate {
  std::vector<std::string> sent;
  int shares = 0;
  void liveInputBarSendText(KWLLiveInputBar&, const std::string& text) override { sent.push_back(text); }
  void liveInputBarShare(KWLLiveInputBar&) override { ++shares; }
};

// Uses its own 375 by 667 window, whose member hides the base fixture's, so the frames below can
// be checked against fixed numbers.
class LiveInputBarTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    ui::Keyboard::shared().reset();
    host = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    window->addSubview(host);
    window->makeKeyAndVisible();
    bar = KWLLiveInputBar::make();
    bar->attatchToView(*host);
    bar->setDelegate(delegate);
    window->layoutIfNeeded();
  }
  void TearDown() override {
    // The bar and the window go before the keyboard is reset, so the reset finds neither of them
    // on screen.
    bar.reset();
    window.reset();
    ui::Keyboard::shared().reset();
    RoomTest::TearDown();
  }
  std::string title() { return bar->button().titleForState(ui::ControlStates::Normal).value_or(""); }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::View> host;
  std::shared_ptr<KWLLiveInputBar> bar;
  // Created with the fixture and held here, so it exists before SetUp hands it over and outlives
  // the bar.
  std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
};

TEST_F(LiveInputBarTest, TheButtonSharesWhenIdleAndEmptyAndSendsTextOtherwise) {
  EXPECT_EQ(bar->frame(), (ui::Rect{0, 667 - 50, 375, 50}));
  EXPECT_EQ(title(), "分享");
  bar->button().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(delegate->shares, 1);

  // Text typed and left in the field when the keyboard went.
  bar->setActive(true);
  bar->textField().insertText("hi ");
  bar->setActive(false);
  EXPECT_EQ(title(), "发送");
  bar->button().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(delegate->sent, (std::vector<std::string>{"hi "})) << "the button sends the text unchanged";
  EXPECT_TRUE(bar->indicator().isAnimating());
  EXPECT_EQ(title(), "");
  // Text is cleared before the indicator stops, so the returning title is chosen for an empty,
  // idle bar.
  bar->clearText();
  bar->stopIndicationAniamiton();
  EXPECT_EQ(title(), "分享");

  // Return sends the trimmed text; blank text sends nothing.
  bar->setActive(true);
  bar->textField().insertText("   ");
  bar->textFieldShouldReturn(bar->textField());
  // Inserted text joins what the field already holds, so the blanks are removed before the next
  // case.
  bar->clearText();
  bar->textField().insertText("  yo  ");
  bar->textFieldShouldReturn(bar->textField());
  EXPECT_EQ(delegate->sent, (std::vector<std::string>{"hi ", "yo"}));
  // Still the one share from the start: Return on blank text does not share either.
  EXPECT_EQ(delegate->shares, 1);
}

TEST_F(LiveInputBarTest, ActiveTheBarRisesWithTheKeyboardAndSendsRatherThanShares) {
  bar->setActive(true);
  drainMainQueue();
  EXPECT_TRUE(bar->textField().isFirstResponder());
  EXPECT_EQ(title(), "发送");
  const double keyboard = ui::Keyboard::shared().height();
  // The bar's bottom edge rests on the keyboard's top: a height of 200 would put it at 467.
  EXPECT_DOUBLE_EQ(bar->frame().maxY(), 667 - keyboard);
  bar->button().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(delegate->shares, 0) << "an active bar without text does nothing";

  bar->setActive(false);
  drainMainQueue();
  EXPECT_FALSE(bar->textField().isFirstResponder());
  EXPECT_DOUBLE_EQ(bar->frame().maxY(), 667);
  EXPECT_EQ(title(), "分享");
}

}  // namespace
}  // namespace kwltest
