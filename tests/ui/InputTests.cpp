/*
 * Sends synthetic taps, drags, presses and pinches into the fixture's window and checks which view
 * the touch lands on, which control actions run and which recognizers fire. A test builds its
 * views, adds them to the window, plays input through EventSynthesizer, then reads counters or
 * logs that callbacks filled through captured references to locals. Where the outcome depends on
 * time, as with double taps and timers, advanceSeconds moves it on between the input and the
 * check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"
#include "tests/ui/UiTestSupport.h"

using namespace ui;

namespace {
// Keeps the touch callbacks in the order they came, so a test can compare the whole sequence and
// see, for example, a cancel where an end would otherwise come.
class TouchLog : public View {
 public:
  using View::View;
  std::vector<std::string> events;
  void touchesBegan(const TouchSet&) override { events.push_back("began"); }
  void touchesMoved(const TouchSet&) override { events.push_back("moved"); }
  void touchesEnded(const TouchSet&) override { events.push_back("ended"); }
  void touchesCancelled(const TouchSet&) override { events.push_back("cancelled"); }
};
}  // namespace

class InputTest : public uitest::UiTest {};

TEST_F(InputTest, ButtonTargetActionThroughHitTesting) {
  auto button = std::make_shared<Button>(Rect{20, 20, 100, 44});
  window->addSubview(button);
  std::vector<std::string> events;
  auto owner = std::make_shared<int>(0);
  // The action is tied to owner, whose one reference in this test is dropped further down; the
  // button must not keep it alive itself, or up-inside would still be logged there.
  button->addTarget(owner, ControlEvent::TouchUpInside, [&](Control&) { events.push_back("up-inside"); });
  // The word depends on the highlight at the moment of the call, so the expected list also proves
  // that the button highlights before it sends TouchDown.
  button->addAction(ControlEvent::TouchDown, [&](Control& c) {
    events.push_back(c.isHighlighted() ? "down-highlighted" : "down");
  });
  EXPECT_EQ(EventSynthesizer::tap(*window, {50, 40}), button.get());
  EXPECT_EQ(events, (std::vector<std::string>{"down-highlighted", "up-inside"}));
  EXPECT_FALSE(button->isHighlighted());

  // Dragged far away and lifted: touch-up-outside only.
  events.clear();
  EventSynthesizer::drag(*window, {50, 40}, {300, 600});
  EXPECT_EQ(std::count(events.begin(), events.end(), "up-inside"), 0);

  // A gone owner stops its action; removeAllTargets stops the rest.
  owner.reset();
  events.clear();
  EventSynthesizer::tap(*window, {50, 40});
  EXPECT_EQ(events, (std::vector<std::string>{"down-highlighted"}));
  button->removeAllTargets();
  events.clear();
  EventSynthesizer::tap(*window, {50, 40});
  EXPECT_TRUE(events.empty());

  // A disabled button lets the touch reach what is behind it.
  auto behind = std::make_shared<TouchLog>(Rect{0, 0, 200, 200});
  window->insertSubview(behind, 0);
  button->setEnabled(false);
  EXPECT_EQ(EventSynthesizer::tap(*window, {50, 40}), behind.get());
}

TEST_F(InputTest, TapRecognizerCancelsTheViewsTouchesAndLabelsPassThrough) {
  auto area = std::make_shared<TouchLog>(Rect{0, 100, 375, 200});
  auto label = std::make_shared<Label>(Rect{10, 10, 100, 20});  // interaction off
  area->addSubview(label);
  window->addSubview(area);
  int taps = 0;
  Point where;
  auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
    ++taps;
    where = g.locationInView(area.get());
  });
  area->addGestureRecognizer(tap);
  // In window coordinates the label spans x 10 to 110 and y 110 to 130, so (20, 115) falls on it;
  // the area is hit because the label takes no touches.
  EXPECT_EQ(EventSynthesizer::tap(*window, {20, 115}), area.get());
  EXPECT_EQ(taps, 1);
  EXPECT_NEAR(where.x, 20, 1e-9);
  EXPECT_NEAR(where.y, 15, 1e-9);
  // The view sees the touch begin before the recognizer decides; once the tap is recognized the
  // view gets a cancel in place of the end.
  EXPECT_EQ(area->events, (std::vector<std::string>{"began", "cancelled"}));
  // Moving past the allowance is not a tap.
  EventSynthesizer::drag(*window, {20, 115}, {80, 115});
  EXPECT_EQ(taps, 1);
  tap->setEnabled(false);
  EventSynthesizer::tap(*window, {20, 115});
  EXPECT_EQ(taps, 1);
}

TEST_F(InputTest, AControlsOwnTapWinsOverASingleTapOfAViewHoldingIt) {
  // A screen-wide tap recogniser (hearts, closing a keyboard) over a bar of controls.
  auto screen = std::make_shared<TouchLog>(Rect{0, 0, 375, 667});
  auto button = std::make_shared<Button>(Rect{20, 600, 44, 44});
  auto field = std::make_shared<TextField>(Rect{80, 600, 200, 44});
  screen->addSubview(button);
  screen->addSubview(field);
  window->addSubview(screen);
  int screenTaps = 0, presses = 0;
  screen->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++screenTaps; }));
  button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++presses; });

  // The screen's recognizer sits on the button's superview and could claim this touch too; the
  // press must count and the screen's tap must not.
  EXPECT_EQ(EventSynthesizer::tap(*window, {40, 620}), button.get());
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(screenTaps, 0);
  advanceSeconds(1);
  EXPECT_EQ(EventSynthesizer::tap(*window, {150, 620}), field.get());
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(screenTaps, 0);
  // Outside the controls the screen's tap works.
  advanceSeconds(1);
  EventSynthesizer::tap(*window, {150, 300});
  EXPECT_EQ(screenTaps, 1);
  // A disabled control takes nothing, so the tap is the screen's again.
  advanceSeconds(1);
  button->setEnabled(false);
  EventSynthesizer::tap(*window, {40, 620});
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(screenTaps, 2);
}

TEST_F(InputTest, SingleTapWaitsForDoubleTapToFail) {
  auto v = std::make_shared<View>(Rect{0, 0, 375, 667});
  window->addSubview(v);
  int singles = 0, doubles = 0;
  auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++singles; });
  auto dbl = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
  dbl->setNumberOfTapsRequired(2);
  // Makes the single tap wait on the outcome of the double tap; without this link the first tap of
  // a pair would already count as a single.
  single->requireToFail(dbl);
  v->addGestureRecognizer(single);
  v->addGestureRecognizer(dbl);
  EventSynthesizer::tap(*window, {100, 100}, 2);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(singles, 0);
  advanceSeconds(1);
  EXPECT_EQ(singles, 0);
  EventSynthesizer::tap(*window, {100, 100}, 1);
  EXPECT_EQ(singles, 0) << "held until the double tap gives up";
  // Has to outlast the double tap's wait for a second tap; if that wait grew past 0.4 s, the
  // single would still be held here.
  advanceSeconds(0.4);
  EXPECT_EQ(singles, 1);
  EXPECT_EQ(doubles, 1);
}

TEST_F(InputTest, ADoubleTapBesideASingleTapAndAPinchRecognizesOncePerPairOfTaps) {
  // A camera picture: a focus tap, a pinch, and a double tap allowed together with them.
  // Each row: the pauses between the taps of a run (each tap 0.05 s long), and the double
  // taps and single taps it must give after the run and a long quiet.
  struct Row {
    // A run has one tap more than it has pauses, so {0.2, 0.5, 0.1} is four taps: two pairs split
    // by the 0.5 s gap, giving two double taps.
    std::vector<double> pauses;
    // In each row singles equals the number of taps, because the focus tap does not wait for the
    // double tap to fail.
    int doubles, singles;
  };
  const std::vector<Row> rows = {
      {{0.1}, 1, 2},            // a double tap
      {{0.0}, 1, 2},            // its taps back to back
      {{0.5}, 0, 2},            // too slow for a double tap
      {{0.1, 0.1}, 1, 3},       // the third tap starts over and stays alone
      {{0.1, 0.1, 0.1}, 2, 4},  // two double taps
      {{0.2, 0.5, 0.1}, 2, 4},  // a double tap, a pause, another
  };
  for (const Row& row : rows) {
    auto picture = std::make_shared<View>(Rect{0, 0, 375, 667});
    window->addSubview(picture);
    int doubles = 0, singles = 0;
    auto focus = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++singles; });
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    auto dbl = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
      if (g.state() == GestureState::Ended) ++doubles;
    });
    dbl->setNumberOfTapsRequired(2);
    // Says yes to every pairing, so the double tap may recognize although the focus tap has
    // already recognized on the same touches.
    dbl->shouldRecognizeSimultaneously = [](GestureRecognizer&, GestureRecognizer&) { return true; };
    picture->addGestureRecognizer(focus);
    picture->addGestureRecognizer(pinch);
    picture->addGestureRecognizer(dbl);
    EventSynthesizer::tap(*window, {187, 330});
    for (double pause : row.pauses) {
      advanceSeconds(pause);
      EventSynthesizer::tap(*window, {187, 330});
    }
    advanceSeconds(3);
    EXPECT_EQ(doubles, row.doubles) << "pauses " << ::testing::PrintToString(row.pauses);
    EXPECT_EQ(singles, row.singles) << "pauses " << ::testing::PrintToString(row.pauses);
    // The callbacks refer to this pass's counters, so the view leaves the window, and a further
    // second runs, before those go out of scope.
    picture->removeFromSuperview();
    advanceSeconds(1);
  }
}

TEST_F(InputTest, PanReportsTranslationVelocityAndTrackingMode) {
  auto v = std::make_shared<View>(Rect{0, 0, 375, 667});
  window->addSubview(v);
  std::vector<GestureState> states;
  Point translation, velocity;
  bool trackingDuringPan = false;
  auto pan = std::make_shared<PanGestureRecognizer>();
  pan->setPushesTrackingMode(true);
  pan->addTarget([&](GestureRecognizer& g) {
    states.push_back(g.state());
    auto& p = static_cast<PanGestureRecognizer&>(g);
    // Each call overwrites the last values, so the checks below see those of the final, Ended
    // report.
    translation = p.translationInView(v.get());
    velocity = p.velocityInView(v.get());
    if (g.state() == GestureState::Changed) {
      trackingDuringPan = foundation::RunLoop::main().currentMode() == foundation::RunLoopMode::Tracking;
    }
  });
  v->addGestureRecognizer(pan);
  // Default-mode timers wait while the pan tracks; they fire once it ends.
  int ticks = 0;
  // Due 0.05 s into a drag of 0.2 s, so it would fire in mid-pan if tracking mode did not hold it
  // back.
  foundation::Timer::scheduledSeconds(0.05, false, [&](foundation::Timer&) { ++ticks; });
  EventSynthesizer::drag(*window, {100, 300}, {100, 100}, 10, 0.2);
  EXPECT_EQ(states.front(), GestureState::Began);
  EXPECT_EQ(states.back(), GestureState::Ended);
  EXPECT_TRUE(trackingDuringPan);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(foundation::RunLoop::main().currentMode(), foundation::RunLoopMode::Default);
  EXPECT_NEAR(translation.y, -200, 1e-6);
  // The drag covers 100 - 300 = -200 points in 0.2 s, which is -1000 points a second; upward is
  // negative.
  EXPECT_NEAR(velocity.y, -1000, 1e-3);
  advanceSeconds(0.01);
  EXPECT_EQ(ticks, 1);
}

TEST_F(InputTest, LongPressSwipeAndPinch) {
  auto v = std::make_shared<View>(Rect{0, 0, 375, 667});
  window->addSubview(v);
  std::vector<GestureState> press;
  v->addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
    press.push_back(g.state());
  }));
  EventSynthesizer::tap(*window, {50, 50});
  EXPECT_TRUE(press.empty());
  EventSynthesizer::longPress(*window, {50, 50}, 0.6);
  EXPECT_EQ(press, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));

  auto other = std::make_shared<View>(Rect{0, 0, 375, 667});
  // Covers v completely and is added after it, so the touches from here on land on this view and
  // not on the one with the long press.
  window->addSubview(other);
  int lefts = 0;
  auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++lefts; });
  swipe->setDirection(SwipeDirections::Left);
  other->addGestureRecognizer(swipe);
  EventSynthesizer::drag(*window, {300, 300}, {100, 300}, 5, 0.1);
  EventSynthesizer::drag(*window, {100, 300}, {300, 300}, 5, 0.1);
  EXPECT_EQ(lefts, 1);

  double scale = 0;
  other->addGestureRecognizer(std::make_shared<PinchGestureRecognizer>([&](GestureRecognizer& g) {
    scale = static_cast<PinchGestureRecognizer&>(g).scale();
  }));
  // The finger distance grows from 100 to 250, so the last reported scale is 250 / 100 = 2.5.
  EventSynthesizer::pinch(*window, {187, 300}, 100, 250);
  EXPECT_NEAR(scale, 2.5, 1e-6);
}
