// The keyboard manager's blocks with the keyboard's height, increment, frames and duration,
// driven by the platform's keyboard stand-in and by hand-made notices.
#include <gtest/gtest.h>

#include "app/ui/KWLKeyboardMan.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"
#include "tests/app/AppUiTestSupport.h"

namespace {
class KeyboardManTest : public kwltest::AppUiTest {
 protected:
  void SetUp() override {
    AppUiTest::SetUp();
    // The keyboard is shared between tests, so it is put back before the manager starts to listen.
    ui::Keyboard::shared().reset();
    man = std::make_unique<KWLKeyboardMan>();
    man->setAnimateWhenKeyboardAppear([this](double h, double inc) {
      appeared.push_back({h, inc});
      bar->setFrame({0, 600 - h, 375, 67});  // animates with the keyboard
    });
    man->setAnimateWhenKeyboardDisappear([this](double h) { disappeared.push_back(h); });
  }
  void TearDown() override {
    // The manager goes first: its blocks use this fixture's members, and no notice sent during the
    // reset should reach them.
    man.reset();
    ui::Keyboard::shared().reset();
    AppUiTest::TearDown();
  }
  // Describes a keyboard rising from the bottom of a 667 point screen: for a height of 216 the
  // frame goes from y = 667 to y = 451.
  foundation::Value notice(double endHeight) {
    auto rect = [](double y, double h) { return foundation::Value{{"x", 0}, {"y", y}, {"width", 375}, {"height", h}}; };
    return foundation::Value{{ui::kKeyboardFrameBeginUserInfoKey, rect(667, endHeight)},
                             {ui::kKeyboardFrameEndUserInfoKey, rect(667 - endHeight, endHeight)},
                             {ui::kKeyboardAnimationDurationUserInfoKey, 0.4},
                             {ui::kKeyboardAnimationCurveUserInfoKey, 7}};
  }
  // Posts directly to the notification center, so a test can send notices in an order or a state
  // that the keyboard object wouldn't produce.
  void post(const char* name, double endHeight) {
    foundation::NotificationCenter::defaultCenter().post(name, nullptr, notice(endHeight));
  }

  std::unique_ptr<KWLKeyboardMan> man;
  std::vector<std::pair<double, double>> appeared;
  std::vector<double> disappeared;
  std::shared_ptr<ui::View> bar = std::make_shared<ui::View>(ui::Rect{0, 600, 375, 67});
};

TEST_F(KeyboardManTest, ShowChangeHideAndShowAgain) {
  auto& keyboard = ui::Keyboard::shared();
  window->addSubview(bar);
  keyboard.show();
  ASSERT_EQ(appeared.size(), 1u);
  // The first value is the height, the second the change since the last one. On the first show the
  // change counts from 0, so both are 216.
  EXPECT_EQ(appeared[0], (std::pair<double, double>{216, 216}));
  ASSERT_TRUE(man->keyboardInfo());
  EXPECT_EQ(man->keyboardInfo()->frameEnd, keyboard.frame());
  EXPECT_EQ(man->keyboardInfo()->animationDuraion, keyboard.animationDuration());
  EXPECT_EQ(man->keyboardInfo()->animationCurve, 7);
  // The block ran inside the keyboard's animation.
  EXPECT_TRUE(bar->hasAnimations());
  advanceSeconds(keyboard.animationDuration());
  EXPECT_FALSE(bar->hasAnimations());
  // The frame set in the block is the end state: 600 - 216 = 384.
  EXPECT_EQ(bar->frame().y(), 600 - 216);

  keyboard.setHeight(253);
  // The keyboard is already up, so only the difference is reported: 253 - 216 = 37.
  EXPECT_EQ(appeared.back(), (std::pair<double, double>{253, 37}));
  keyboard.setHeight(253);  // the same height runs nothing
  EXPECT_EQ(appeared.size(), 2u);

  keyboard.hide();
  // The hide block gets the height that the keyboard had while shown.
  EXPECT_EQ(disappeared, (std::vector<double>{253}));
  advanceSeconds(1);  // did-hide forgets the notice
  EXPECT_FALSE(man->keyboardInfo());
  keyboard.show();
  // Hiding sets the remembered height back to 0. Otherwise this show at the same height would
  // count as a repeat and run nothing.
  EXPECT_EQ(appeared.back(), (std::pair<double, double>{253, 253}));
  EXPECT_EQ(appeared.size(), 3u);
}

TEST_F(KeyboardManTest, ChangeFrameCountsOnlyWhileShownAndRepeatsRunNothing) {
  post(ui::kKeyboardWillChangeFrameNotification, 216);  // before any show
  EXPECT_TRUE(appeared.empty());
  EXPECT_FALSE(man->keyboardInfo());
  post(ui::kKeyboardWillShowNotification, 216);
  post(ui::kKeyboardWillShowNotification, 216);  // same height while up
  EXPECT_EQ(appeared.size(), 1u);
  post(ui::kKeyboardWillHideNotification, 216);
  // The height differs from the last one, so it is the hidden state and not the repeat check that
  // stops this notice.
  post(ui::kKeyboardWillChangeFrameNotification, 300);  // hidden: ignored
  EXPECT_TRUE(appeared.size() == 1u && disappeared.size() == 1u);
  // The stored notice is still the hide, whose action is 2; a show is stored as 1. The ignored
  // frame change didn't replace it.
  EXPECT_EQ(man->keyboardInfo()->action, 2u);
  EXPECT_EQ(man->keyboardInfo()->animationDuraion, 0.4);
  // A notice without its frames is ignored.
  foundation::NotificationCenter::defaultCenter().post(ui::kKeyboardWillShowNotification, nullptr,
                                                       foundation::Value{{"x", 1}});
  EXPECT_EQ(appeared.size(), 1u);
}

TEST_F(KeyboardManTest, BackgroundNoticesAreIgnoredAndDidHideThereKeepsTheInfo) {
  post(ui::kKeyboardWillShowNotification, 216);
  // From here on notices must neither run a block nor touch the stored state, until the
  // application is active again.
  ui::Application::shared().setState(ui::ApplicationState::Background);
  post(ui::kKeyboardWillHideNotification, 216);
  post(ui::kKeyboardDidHideNotification, 216);
  EXPECT_TRUE(disappeared.empty());
  ASSERT_TRUE(man->keyboardInfo());
  // Still the show from before: neither of the two hide notices replaced or cleared it.
  EXPECT_EQ(man->keyboardInfo()->action, 1u);
  ui::Application::shared().setState(ui::ApplicationState::Active);
  post(ui::kKeyboardWillShowNotification, 216);
  // The remembered height of 216 also outlived the background, so this show counts as a repeat and
  // the block isn't run again.
  EXPECT_EQ(appeared.size(), 1u);  // still shown at that height
}
}  // namespace
