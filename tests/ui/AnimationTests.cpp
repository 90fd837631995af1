/*
 * Steps the fixture's clock through view and layer animations and compares the model, which takes
 * its end values at once, with the presentation, which holds what is on screen at that instant.
 * Each test starts with a 100 by 100 view centred at (50, 50). The steps within a test add up, so
 * an expected value depends on all advances before it, and changing one shifts the later ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ui/View.h"
#include "tests/ui/UiTestSupport.h"

using namespace ui;

class AnimationTest : public uitest::UiTest {
 protected:
  std::shared_ptr<View> view = std::make_shared<View>(Rect{0, 0, 100, 100});
  void SetUp() override {
    UiTest::SetUp();
    window->addSubview(view);
  }
};

TEST_F(AnimationTest, ModelTakesEndValuesAtOnceAndPresentationArrivesAtTheEnd) {
  std::vector<bool> done;
  View::animate(
      0.3, 0.1, AnimationOption::CurveLinear,
      [&] {
        view->setCenter({150, 50});
        view->setAlpha(0.2);
        view->setTransform(AffineTransform::scale(2, 2));
        view->setBackgroundColor(Color::redColor());
      },
      [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(view->center(), (Point{150, 50}));
  EXPECT_DOUBLE_EQ(view->alpha(), 0.2);
  EXPECT_DOUBLE_EQ(view->presentation().alpha, 1) << "waits out the delay";
  // The 0.1 s delay plus half of the 0.3 s: the centre is halfway from 50 to 150, alpha from 1 to
  // 0.2 is at 0.6, and the scale from 1 to 2 is at 1.5.
  advanceSeconds(0.1 + 0.15);
  EXPECT_NEAR(view->presentation().center.x, 100, 1e-6);
  EXPECT_NEAR(view->presentation().alpha, 0.6, 1e-6);
  EXPECT_NEAR(view->presentation().transform.a, 1.5, 1e-6);
  EXPECT_TRUE(done.empty());
  advanceSeconds(0.15);
  EXPECT_EQ(done, std::vector<bool>{true});
  EXPECT_FALSE(view->hasAnimations());
  EXPECT_EQ(view->presentation().center, (Point{150, 50}));
  advanceSeconds(1);
  EXPECT_EQ(done.size(), 1u) << "the completion runs once";
}

TEST_F(AnimationTest, RemovalAndReplacementCompleteUnfinished) {
  std::vector<std::pair<int, bool>> calls;
  View::animate(1, [&] { view->setAlpha(0); }, [&](bool f) { calls.push_back({1, f}); });
  advanceSeconds(0.5);
  // No curve is named for the first animation, so its halfway alpha is recorded instead of being
  // assumed to be 0.5.
  const double shown = view->presentation().alpha;
  // A new animation of the same property takes over from what is on screen.
  View::animate(1, 0, AnimationOption::CurveLinear, [&] { view->setAlpha(1); }, [&](bool f) { calls.push_back({2, f}); });
  // The replaced animation completes with false at once, before the clock moves again.
  EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, false}}));
  EXPECT_NEAR(view->presentation().alpha, shown, 1e-9);
  advanceSeconds(0.2);
  view->removeAllAnimations();
  EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}}));
  // With the animation gone, the presentation falls back to the model's alpha of 1.
  EXPECT_DOUBLE_EQ(view->presentation().alpha, 1);
  advanceSeconds(2);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(AnimationTest, ChainedCompletionsRunAtTheirInstants) {
  // A drop-in: 0.4 s, then 0.2 s, then 0.2 s, each started by the previous completion.
  std::vector<double> ends;
  const auto start = clock().now();
  auto stamp = [&] { ends.push_back(foundation::toSeconds(clock().now() - start)); };
  View::animate(0.4, [&] { view->setFrame({0, -20, 100, 100}); }, [&](bool) {
    stamp();
    View::animate(0.2, [&] { view->setFrame({0, 10, 100, 100}); }, [&](bool) {
      stamp();
      View::animate(0.2, [&] { view->setFrame({0, 0, 100, 100}); }, [&](bool) { stamp(); });
    });
  });
  // One step spans all three animations. The stamps 0.4, 0.6 and 0.8 hold only if each completion
  // runs with the clock at its own end; run after the whole step, they would all read 1.
  advanceSeconds(1);
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_NEAR(ends[0], 0.4, 1e-6);
  EXPECT_NEAR(ends[1], 0.6, 1e-6);
  EXPECT_NEAR(ends[2], 0.8, 1e-6);
}

TEST_F(AnimationTest, NothingChangedStillCompletesAfterTheDuration) {
  int calls = 0;
  // An unfinished completion adds 100, so a count of 1 proves both a single call and finished
  // being true.
  View::animate(0.25, [] {}, [&](bool finished) { calls += finished ? 1 : 100; });
  advanceSeconds(0.2);
  EXPECT_EQ(calls, 0);
  advanceSeconds(0.1);
  EXPECT_EQ(calls, 1);
}

TEST_F(AnimationTest, KeyframesRepeatsAndLayerPaths) {
  View::animateKeyframes(1, 0, AnimationOption::None, [&] {
    View::addKeyframe(0, 0.5, [&] { view->setAlpha(0.5); });
    View::addKeyframe(0.5, 0.5, [&] { view->setAlpha(0); });
  });
  // Halfway through the first keyframe, alpha from 1 to 0.5 is at 0.75; at 0.75 s the second, from
  // 0.5 to 0, is at 0.25.
  advanceSeconds(0.25);
  EXPECT_NEAR(view->presentation().alpha, 0.75, 1e-6);
  advanceSeconds(0.5);
  EXPECT_NEAR(view->presentation().alpha, 0.25, 1e-6);
  advanceSeconds(0.25);
  EXPECT_DOUBLE_EQ(view->presentation().alpha, 0);

  // A repeating animation never completes until removed.
  bool finished = true;
  int calls = 0;
  View::animate(0.5, 0, AnimationOption::Repeat | AnimationOption::Autoreverse | AnimationOption::CurveLinear,
                [&] { view->setCenter({50, 150}); }, [&](bool f) { finished = f, ++calls; });
  // Out and back take 1 s, so 10.25 s is ten full rounds plus half of the way out: y from 50 to
  // 150 is at 100.
  advanceSeconds(10.25);
  EXPECT_EQ(calls, 0);
  EXPECT_NEAR(view->presentation().center.y, 100, 1e-6);
  // The model centre stays at (50, 150), which the path check below expects once its animation has
  // ended.
  view->removeAllAnimations();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(finished);

  // Position along an L-shaped path, paced by length; the model does not move.
  Path path;
  path.moveTo({0, 0});
  path.lineTo({100, 0});
  path.lineTo({100, 100});
  auto anim = LayerAnimation::alongPath(path, 2);
  anim.repeatCount = 2;
  int layerDone = 0;
  anim.completion = [&](bool f) { layerDone += f; };
  view->layer().addAnimation(anim, "move");
  // The path is 200 long and takes 2 s, so 0.5 s covers 50 of the first leg, and 1.5 s ends 50
  // down the second.
  advanceSeconds(0.5);
  EXPECT_NEAR(view->presentation().center.x, 50, 1e-6);
  advanceSeconds(1);
  EXPECT_NEAR(view->presentation().center.y, 50, 1e-6);
  EXPECT_EQ(view->layer().animationKeys(), std::vector<std::string>{"move"});
  // This brings the total to 4 s, the end of the second and last run.
  advanceSeconds(2.5);
  EXPECT_EQ(layerDone, 1);
  EXPECT_EQ(view->presentation().center, (Point{50, 150}));
  EXPECT_TRUE(view->layer().animationKeys().empty());

  // Cumulative rotation keeps turning across cycles.
  auto spin = LayerAnimation::basic(LayerAnimation::KeyPath::TransformRotationZ, LayerAnimation::scalar(0),
                                    LayerAnimation::scalar(M_PI), 1);
  spin.cumulative = true;
  spin.repeatCount = 3;
  view->layer().addAnimation(spin, "spin");
  advanceSeconds(1.5);
  const auto t = view->presentation().transform;
  // atan2 answers between -pi and pi, so 3/2 pi reads as -pi/2. Without cumulative the second
  // cycle would start from 0 again and give +pi/2.
  EXPECT_NEAR(std::atan2(t.b, t.a), -M_PI / 2, 1e-6) << "1.5 turns of pi is 3/2 pi";
}
