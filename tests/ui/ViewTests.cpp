/*
 * Checks how views turn frames, bounds and transforms into positions, which view a touch reaches,
 * and how the tree changes when views are added, moved or removed. Small subclasses stand in for
 * typical screens: one lays out two children and counts its passes, and two change hit testing.
 * Views are mostly placed in the fixture's window, and a null target in a conversion means window
 * coordinates. Layout runs either through an explicit request or when the main queue is drained,
 * so the tests choose one before they read frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "tests/ui/UiTestSupport.h"

using namespace ui;

namespace {

// The small tolerance is needed because rotations go through sine and cosine and rarely give exact
// numbers. A failure is reported at a line in this helper, so look for the caller in the test's
// own output.
void expectRect(const Rect& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x(), x, 1e-6);
  EXPECT_NEAR(r.y(), y, 1e-6);
  EXPECT_NEAR(r.width(), w, 1e-6);
  EXPECT_NEAR(r.height(), h, 1e-6);
}

// Lays its two children side by side, as a screen's layoutSubviews would.
class SplitView : public View {
 public:
  std::shared_ptr<View> left = std::make_shared<View>(), right = std::make_shared<View>();
  int layouts = 0;
  SplitView() {
    // This runs inside the constructor, before a shared pointer owns the new view, so adding a
    // subview must work without a shared handle to the parent.
    addSubview(left);
    addSubview(right);
  }
  void layoutSubviews() override {
    // Counts the passes, so that tests can tell a skipped layout from a repeated one.
    ++layouts;
    const Rect b = bounds();
    left->setFrame({0, 0, b.width() / 2, b.height()});
    right->setFrame({b.width() / 2, 0, b.width() / 2, b.height()});
  }
};

// Passes touches through everywhere except on its subviews.
class PassThroughView : public View {
 public:
  using View::View;
  View* hitTest(Point p) override {
    View* hit = View::hitTest(p);
    // The base search runs first, so a subview that is hit is still returned. Only a hit on this
    // view itself becomes null, which lets the search go on to the views behind.
    return hit == this ? nullptr : hit;
  }
};

// A hit area grown to at least 44 x 44 points.
class EnlargedView : public View {
 public:
  using View::View;
  bool pointInside(Point p) const override {
    const Rect b = bounds();
    // A 20 x 20 view gets (44 - 20) / 2 = 12 points on each side. The maximum with 0 keeps a view
    // that is already larger from shrinking.
    const double dx = std::max(0.0, (44 - b.width()) / 2), dy = std::max(0.0, (44 - b.height()) / 2);
    return b.insetBy(-dx, -dy).contains(p);
  }
};

}  // namespace

class ViewTest : public uitest::UiTest {};

TEST_F(ViewTest, FramesFollowLayoutAndTransforms) {
  auto split = std::make_shared<SplitView>();
  window->addSubview(split);
  split->setFrame({10, 20, 200, 100});
  split->layoutIfNeeded();
  expectRect(split->left->frame(), 0, 0, 100, 100);
  expectRect(split->right->frame(), 100, 0, 100, 100);
  const int layouts = split->layouts;
  split->layoutIfNeeded();
  EXPECT_EQ(split->layouts, layouts) << "no second pass without setNeedsLayout";
  split->setFrame({10, 20, 300, 100});  // a size change asks for layout
  // Draining the queue runs the pending layout, without a call to layoutIfNeeded.
  kwltest::drainMainQueue();
  expectRect(split->right->frame(), 150, 0, 150, 100);

  // A transform works about the centre: the frame is the transformed box, bounds stay.
  split->setTransform(AffineTransform::scale(0.5, 0.5));
  // The centre of the untransformed frame is (160, 70). Half the size, 150 x 50, around that point
  // starts at (85, 45).
  expectRect(split->frame(), 85, 45, 150, 50);
  expectRect(split->bounds(), 0, 0, 300, 100);
  split->setTransform(AffineTransform::rotation(M_PI));
  // The new transform replaces the scale instead of adding to it, and half a turn gives back the
  // full box.
  expectRect(split->frame(), 10, 20, 300, 100);
  // Window coordinates pass through the rotation: the right child's origin lands at the far side.
  const Point p = split->right->convertPointToView({0, 0}, nullptr);
  // The right child starts at (150, 0) in its parent. Half a turn about the centre (150, 50) takes
  // that to (150, 100), and the parent's origin adds 10 and 20.
  EXPECT_NEAR(p.x, 10 + 150, 1e-6);
  EXPECT_NEAR(p.y, 20 + 100, 1e-6);
  const Point back = split->right->convertPointFromView(p, nullptr);
  EXPECT_NEAR(back.x, 0, 1e-6);
  EXPECT_NEAR(back.y, 0, 1e-6);
}

TEST_F(ViewTest, BoundsOriginShiftsSubviewsAndAutoresizingFollowsSize) {
  auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto child = std::make_shared<View>(Rect{10, 10, 80, 20});
  child->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
  parent->addSubview(child);
  window->addSubview(parent);
  parent->setBounds({0, 30, 100, 100});  // scrolled by 30
  // The child sits at y = 10 and the bounds start at 30, so it appears at -20 although its frame
  // has not changed.
  EXPECT_NEAR(child->convertPointToView({0, 0}, nullptr).y, -20, 1e-6);
  parent->setBounds({0, 0, 200, 150});
  // The extra 100 points of width all go to the child, 80 + 100 = 180. The extra 50 of height go
  // to its top margin, 10 + 50 = 60, so its height stays 20.
  expectRect(child->frame(), 10, 60, 180, 20);
}

TEST_F(ViewTest, HitTestingRespectsOrderFlagsAndOverrides) {
  auto back = std::make_shared<View>(Rect{0, 0, 200, 200});
  auto front = std::make_shared<View>(Rect{50, 50, 100, 100});
  window->addSubview(back);
  window->addSubview(front);
  EXPECT_EQ(window->hitTest({60, 60}), front.get());
  front->setUserInteractionEnabled(false);
  EXPECT_EQ(window->hitTest({60, 60}), back.get());
  front->setUserInteractionEnabled(true);
  // The view is not fully transparent, but so faint that it must no longer take touches.
  front->setAlpha(0.005);
  EXPECT_EQ(window->hitTest({60, 60}), back.get());
  front->setAlpha(1);
  front->setHidden(true);
  EXPECT_EQ(window->hitTest({60, 60}), back.get());
  front->setHidden(false);

  // A full-screen overlay that passes touches through except on its button.
  auto overlay = std::make_shared<PassThroughView>(window->bounds());
  auto button = std::make_shared<View>(Rect{300, 600, 40, 40});
  overlay->addSubview(button);
  window->addSubview(overlay);
  // The overlay lies on top and covers the window, yet a point away from its button must still
  // reach the view behind it.
  EXPECT_EQ(window->hitTest({60, 60}), front.get());
  EXPECT_EQ(window->hitTest({310, 610}), button.get());

  // A 20 x 20 view answers within 44 x 44; a subview outside its parent is not hit.
  auto small = std::make_shared<EnlargedView>(Rect{100, 400, 20, 20});
  window->addSubview(small);
  // This point is outside the 20 x 20 frame but inside the grown area, which runs from 88 to 132
  // and from 388 to 432.
  EXPECT_EQ(window->hitTest({95, 395}), small.get());
  auto outside = std::make_shared<View>(Rect{200, 0, 10, 10});
  back->addSubview(outside);
  // The parent ends at x = 200, so it rejects the point at 205 before its subviews are asked.
  EXPECT_NE(window->hitTest({205, 5}), outside.get());
}

TEST_F(ViewTest, SubviewOrderTagsAndWindow) {
  auto root = std::make_shared<View>();
  std::vector<std::shared_ptr<View>> v;
  for (int i = 0; i < 4; ++i) {
    v.push_back(std::make_shared<View>());
    // Tags are one higher than the index, so the final order 1 3 0 2 reads as tags 2, 4, 1, 3.
    v.back()->setTag(i + 1);
  }
  root->addSubview(v[0]);
  root->addSubview(v[1]);
  root->insertSubviewBelow(v[2], v[0].get());  // 2 0 1
  root->insertSubviewAbove(v[3], v[2].get());  // 2 3 0 1
  root->bringSubviewToFront(v[2].get());       // 3 0 1 2
  root->sendSubviewToBack(v[1].get());         // 1 3 0 2
  std::vector<long> tags;
  for (auto& s : root->subviews()) tags.push_back(s->tag());
  EXPECT_EQ(tags, (std::vector<long>{2, 4, 1, 3}));
  v[3]->addSubview(v[0]);  // moving takes it from its old parent
  EXPECT_EQ(root->subviews().size(), 3u);
  // The view now sits one level deeper, so the search by tag must go below the direct subviews.
  EXPECT_EQ(root->viewWithTag(1), v[0].get());
  EXPECT_EQ(root->window(), nullptr);
  window->addSubview(root);
  EXPECT_EQ(v[0]->window(), window.get());
  v[3]->removeFromSuperview();
  // Removing the parent detaches its whole subtree, so the nested view loses the window too.
  EXPECT_EQ(v[0]->window(), nullptr);
  EXPECT_EQ(v[3]->superview(), nullptr);
  root->addSubview(root);  // a view cannot hold itself
  // The refused call must also leave the existing place in the window as it was.
  EXPECT_EQ(root->superview(), window.get());
}

TEST_F(ViewTest, IntrinsicSizeGrowsWithTextAndInvalidatesLayout) {
  auto holder = std::make_shared<SplitView>();
  auto label = std::make_shared<Label>();
  holder->addSubview(label);
  window->addSubview(holder);
  holder->layoutIfNeeded();
  const int layouts = holder->layouts;
  label->setText("短");
  const Size one = label->intrinsicContentSize();
  label->setText("短短短短短短");
  const Size six = label->intrinsicContentSize();
  // Six characters should be about six times as wide as one. Asking for more than four leaves room
  // for fixed padding or rounding.
  EXPECT_GT(six.width, one.width * 4);
  EXPECT_EQ(six.height, one.height);
  EXPECT_TRUE(holder->needsLayout()) << "a new intrinsic size asks the superview for layout";
  holder->layoutIfNeeded();
  // The text changed twice but no layout ran in between, so both requests are met by one pass.
  EXPECT_EQ(holder->layouts, layouts + 1);
}
