// The viewer's input bar: what Send and Return pass on, the typing state driven by the
// keyboard, the buttons shown per state, the danmaku switch and the colours.
#include <gtest/gtest.h>

#include "app/ui/KWLConfig.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "room/KWLPlayerInputBar.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// Puts a real input bar in a host view and works it as a viewer would, through the text field, the
// buttons and the shared keyboard. Focusing the field brings up the keyboard, which switches the
// bar to its typing state, and that state together with the text and the danmaku switch decides
// which buttons show. Sent texts arrive through a block and collect in a list. The keyboard is
// shared by the whole process, so it is reset before and after each test.
class InputBarTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    ui::Keyboard::shared().reset();
    // 611 + 56 = 667, so the host sits along the bottom edge of a 375 by 667 screen.
    host = std::make_shared<ui::View>(ui::Rect{0, 611, 375, 56});
    window->addSubview(host);
    bar = KWLPlayerInputBar::make();
    bar->attatchToView(*host);
    bar->setSendTextBlock([this](KWLPlayerInputBar&, const std::string& text) { sent.push_back(text); });
    // Lays the bar out now, so tests can read button states and frames before any animation has
    // run.
    bar->layoutIfNeeded();
  }
  void TearDown() override {
    ui::Keyboard::shared().reset();
    RoomTest::TearDown();
  }
  // Shown buttons, in the order send, details, share, danmaku.
  std::string shown() {
    std::string out;
    // One character per button, '+' for shown and '-' for hidden: "-++-" is an idle, empty bar
    // offering details and share.
    for (ui::Button* b : {&bar->sendButton(), &bar->showDetailButton(), &bar->shareButton(), &bar->danmuButton()}) {
      out += b->isHidden() ? '-' : '+';
    }
    return out;
  }

  std::shared_ptr<ui::View> host;
  std::shared_ptr<KWLPlayerInputBar> bar;
  std::vector<std::string> sent;
};

TEST_F(InputBarTest, SendPassesTheTextAsIsAndReturnTrimsIt) {
  struct Row {
    const char* typed;
    bool viaReturn;
    std::vector<std::string> sent;
  };
  // Send passes blanks through and stops only at an empty field, while Return trims first and
  // sends nothing if no text is left.
  const std::vector<Row> rows = {
      {"  hi  ", false, {"  hi  "}}, {"  hi  ", true, {"hi"}}, {"   ", true, {}},
      {"   ", false, {"   "}},      {"", false, {}},          {"", true, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.typed) + (row.viaReturn ? " + return" : " + send"));
    sent.clear();
    // Replaces the whole text, so a row does not depend on whether the one before it left
    // something in the field.
    bar->textField().setText(row.typed);
    if (row.viaReturn) {
      EXPECT_FALSE(bar->textFieldShouldReturn(bar->textField())) << "the field never takes a line break";
    } else {
      bar->sendButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    }
    EXPECT_EQ(sent, row.sent);
  }
}

TEST_F(InputBarTest, TheKeyboardDrivesTheTypingStateAndTheButtons) {
  EXPECT_EQ(shown(), "-++-");
  EXPECT_EQ(bar->textField().backgroundColor(), KWLPlayerInputBar::textFieldNormalColor());
  bar->textField().becomeFirstResponder();
  // Gives the keyboard and the bar's animation time to finish before frames are compared.
  advanceSeconds(1);
  ASSERT_TRUE(bar->active());
  EXPECT_EQ(shown(), "+--+");
  // While typing, the field fills the space between the danmaku and Send buttons with a gap of 10
  // on each side.
  EXPECT_EQ(bar->textField().frame().x(), bar->danmuButton().frame().maxX() + 10);
  EXPECT_EQ(bar->textField().frame().maxX(), bar->sendButton().frame().x() - 10);
  EXPECT_EQ(bar->textField().backgroundColor(), KWLPlayerInputBar::textFieldHighlightColor());

  // Goes in as typed input, which has to reach the bar for Send to take the tint colour.
  bar->textField().insertText("a");
  EXPECT_EQ(bar->sendButton().backgroundColor(), KWLConfig::defaultTintColor());
  bar->setActive(false);
  advanceSeconds(1);
  EXPECT_FALSE(bar->active());
  EXPECT_FALSE(bar->textField().isFirstResponder());
  EXPECT_EQ(shown(), "+---") << "leaving with text keeps Send";
  // With the danmaku button hidden, the field moves out to the left margin.
  EXPECT_EQ(bar->textField().frame().x(), 6);

  bar->clearText();
  // Button visibility and frames are settled in layout, and no time passes here to run one.
  bar->layoutIfNeeded();
  EXPECT_EQ(shown(), "-++-");
  EXPECT_EQ(bar->sendButton().backgroundColor(), ui::Color::rgb255(153, 153, 153, 0.7));
  EXPECT_EQ(bar->textField().frame().maxX(), bar->showDetailButton().frame().x() - 10);
}

TEST_F(InputBarTest, TheDanmakuSwitchSetsThePlaceholderAndInsets) {
  bar->setDanmuTips("弹幕每条1金条");
  // Setting the tip while the switch is off leaves the normal placeholder in place.
  EXPECT_EQ(bar->textField().attributedPlaceholder()->text(), "说点什么");
  bar->danmuButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_TRUE(bar->danmuButton().isSelected());
  EXPECT_EQ(bar->textField().attributedPlaceholder()->text(), "弹幕每条1金条");
  // The 20 and 6 at the sides trade places with the switch, so the title shifts while the total
  // stays 26.
  EXPECT_EQ(bar->danmuButton().titleEdgeInsets(), (ui::EdgeInsets{9, 20, 9, 6}));
  bar->setActive(false);
  EXPECT_EQ(shown(), "-+++") << "an idle bar keeps a switched-on danmaku switch";
  bar->danmuButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(bar->textField().attributedPlaceholder()->text(), "说点什么");
  EXPECT_EQ(bar->danmuButton().titleEdgeInsets(), (ui::EdgeInsets{9, 6, 9, 20}));
}

TEST_F(InputBarTest, TheIndicatorReplacesTheSendTitle) {
  bar->startIndicatorAnimation();
  EXPECT_TRUE(bar->indicator().isAnimating());
  // A missing title and an empty one both count as no title.
  EXPECT_EQ(bar->sendButton().titleForState(ui::ControlStates::Normal).value_or(""), "");
  bar->stopIndicationAniamiton();
  EXPECT_FALSE(bar->indicator().isAnimating());
  EXPECT_EQ(bar->sendButton().titleForState(ui::ControlStates::Normal), "发送");
}

}  // namespace
}  // namespace kwltest
