// Floating hearts (palette rule, pop-in, paced path, cap) and the paid danmaku lines (line
// choice, queue, crossing time and its bound, bubble width, taps, clearing).
#include <gtest/gtest.h>

#include <cmath>

#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "room/KWLAdvancedDanmakuView.h"
#include "room/KWLAdvancedDumakuController.h"
#include "room/KWLHeartView.h"
#include "room/KWLThumbUpEmitterView.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

using HeartsTest = RoomTest;

// Drives the hearts emitter and the paid danmaku controller on a clock that moves only when a test
// advances it, so each check sits at an exact moment. The hearts tests read the emitter's subviews
// and each heart's layer, from pop-in to removal. The danmaku tests queue comments through a
// shared fixture, then read the controller's queue, its moving bubbles and its two line flags.
// Start waits and heart paths are random, so the checks use bounds that hold for any draw.
TEST_F(HeartsTest, ColourNumbersPickFromTwelveColours) {
  const std::vector<std::pair<std::optional<std::int64_t>, int>> rows = {
      {0, 0}, {12, 0}, {24, 0}, {13, 1}, {-1, 1}, {-13, 1}, {11, 11}, {5, 5}, {std::nullopt, 0}};
  for (const auto& [number, index] : rows) {
    SCOPED_TRACE(number ? std::to_string(*number) : "none");
    // The index is the absolute value modulo 12: -13 gives 13, then 1. No number falls back to 0.
    EXPECT_EQ(KWLHeartView::paletteIndex(number), index);
  }
  EXPECT_EQ(KWLHeartView(0).indexColor(), ui::Color::rgb255(0xB7, 0x67, 0xFF));
  EXPECT_EQ(KWLHeartView(13).indexColor(), ui::Color::rgb255(0x64, 0x96, 0xF7));
  EXPECT_EQ(KWLHeartView(10).indexColor(), ui::Color::rgb255(0xFC, 0x66, 0x66));
}

TEST_F(HeartsTest, HeartsPopInRiseOnTheCentreLineAndGo) {
  for (double scale : {1.0, 1.1}) {
    SCOPED_TRACE(scale);
    // Several seeds vary the path, tilt and lifetime, and the bounds below must hold for each of
    // them.
    for (std::uint32_t seed = 0; seed < 6; ++seed) {
      auto emitter = std::make_shared<KWLThumbUpEmitterView>(ui::Rect{0, 0, 60, 300});
      window->addSubview(emitter);
      emitter->seed(seed);
      emitter->emitHeartWithColor(3, scale);
      ASSERT_EQ(emitter->subviews().size(), 1u);
      auto heart = emitter->subviews().front();
      // Hearts start on the centre line, 60 / 2 = 30, and 15 points above the bottom edge, 300 -
      // 15 = 285.
      EXPECT_EQ(heart->center(), (ui::Point{30, 285}));
      const double popIn = scale > 1 ? 0.15 : 0.25;
      if (scale > 1) {
        EXPECT_EQ(heart->transform(), ui::AffineTransform::scale(1.3, 1.3));
      }
      // Samples 0.01 s before the pop-in ends and then 0.01 s after it, so the path must begin
      // inside that gap.
      advanceSeconds(popIn - 0.01);
      EXPECT_FALSE(heart->layer().animationForKey("position")) << "the path starts after the pop-in";
      advanceSeconds(0.02);
      const auto* path = heart->layer().animationForKey("position");
      ASSERT_TRUE(path);
      const auto end = path->path.points().back();
      EXPECT_EQ(end.x, 30);
      EXPECT_GE(end.y, 45);
      EXPECT_LE(end.y, 123);
      EXPECT_LE(std::abs(heart->transform().b), 0.05) << "settles unscaled at a small tilt";
      // For a rotation with uniform scale, hypot(a, b) is the scale factor, so 1 means the pop-in
      // scaling is gone and only the tilt is left.
      EXPECT_NEAR(std::hypot(heart->transform().a, heart->transform().b), 1, 1e-9);
      // The two short steps already used popIn + 0.01 s, so this ends 5.01 s after the emit, just
      // past the longest lifetime.
      advanceSeconds(5 - popIn);
      EXPECT_TRUE(emitter->subviews().empty()) << "gone after 3, 4 or 5 s";
      emitter->removeFromSuperview();
    }
  }
}

TEST_F(HeartsTest, ABurstIsCappedAndClearEndsAll) {
  auto emitter = std::make_shared<KWLThumbUpEmitterView>(ui::Rect{0, 0, 60, 300});
  window->addSubview(emitter);
  // The clock stands still during the burst, so no heart can expire and the count shows the cap
  // alone.
  for (int i = 0; i < 500; ++i) emitter->emitHeartWithColor(i, 1.0);
  EXPECT_EQ(emitter->subviews().size(), KWLThumbUpEmitterView::kMaxSprites);
  emitter->clearHearts();
  EXPECT_TRUE(emitter->subviews().empty());
  // Waits longer than the longest 5 s life, so an animation ending late for a cleared heart would
  // have run by now.
  advanceSeconds(6);
  EXPECT_TRUE(emitter->subviews().empty());
}

// Places the controller's band in the test window and records the name behind each reported tap in
// order.
class PaidDanmakuTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    controller = std::make_shared<KWLAdvancedDumakuController>();
    // A fixed seed makes the random start waits repeat from run to run.
    controller->seed(1);
    window->addSubview(controller->view());
    controller->view()->setFrame({0, 200, 375, 80});
    controller->danmakuClikedResponse([this](const std::shared_ptr<KWLUser>& u) {
      clicked.push_back(u->userName().value_or("?"));
    });
  }
  // The speed is spliced in without quotes, so "null" becomes a JSON null and "75" a number. The
  // name goes in unescaped and must hold no quote or backslash.
  std::shared_ptr<KWLCommentModel> paid(const std::string& name, const std::string& speed = "null") {
    return comment(R"({"type": "charge", "body": "paid by )" + name + R"(", "rolling_speed": )" + speed +
                   R"(, "user": {"id": 5, "username": ")" + name + R"("}})");
  }
  // Follows cellArray order, which is the order the bubbles started in.
  std::vector<double> lineYs() {
    std::vector<double> out;
    for (const auto& b : controller->cellArray()) out.push_back(b->frame().y());
    return out;
  }
  std::shared_ptr<KWLAdvancedDumakuController> controller;
  std::vector<std::string> clicked;
};

TEST_F(PaidDanmakuTest, LineZeroFirstThenLineOneThenTheQueueWaitsForAFreeLine) {
  // Each attempt waits 0 to 0.9 s; speed 50 on a 375-point screen crosses in 7.5 s and
  // frees the line after 2.25 s.
  controller->addDanmakuWithComment(paid("a"));
  controller->addDanmakuWithComment(paid("b"));
  controller->addDanmakuWithComment(paid("c"));
  // One second outlasts the longest wait of 0.9 s, so a and b have both started, and it is too
  // short for either line to come free.
  advanceSeconds(1);
  EXPECT_EQ(lineYs(), (std::vector<double>{45, 0}));
  EXPECT_FALSE(controller->line_0_free());
  EXPECT_FALSE(controller->line_1_free());
  ASSERT_EQ(controller->commentArray().size(), 1u);
  advanceSeconds(2.25 - 1 - 0.01);
  EXPECT_EQ(controller->cellArray().size(), 2u) << "no line is free before 2.25 s";
  // Now 4.1 s in. The later line is free by 0.9 + 2.25 = 3.15 s, and c's own wait adds at most 0.9
  // s, which makes 4.05 s.
  advanceSeconds(4.1 - 2.24);
  ASSERT_EQ(controller->cellArray().size(), 3u);
  EXPECT_TRUE(controller->commentArray().empty());
  EXPECT_EQ(controller->cellArray().back()->comment()->commentBody(), "paid by c");
  // At 8.5 s, a and b are done, since 0.9 + 7.5 = 8.4. The earliest c can finish is 2.25 + 7.5 =
  // 9.75 s, so it must still be there.
  advanceSeconds(8.5 - 4.1);  // a and b started by 0.9 s; c after 2.25 s
  ASSERT_EQ(controller->cellArray().size(), 1u) << "bubbles leave when their crossing ends";
  EXPECT_EQ(controller->cellArray().front()->comment()->commentBody(), "paid by c");
}

TEST_F(PaidDanmakuTest, CrossingTimesAreBounded) {
  // The time is 375 points over the speed: 375 / 75 = 5 s. A missing, zero or negative speed
  // counts as 50, giving 7.5 s, and 0.001 would give 375,000 s without the upper bound.
  const std::vector<std::pair<std::string, double>> rows = {
      {"null", 7.5}, {"0", 7.5}, {"-3", 7.5}, {"75", 5}, {"0.001", KWLAdvancedDumakuController::kMaxDurationSeconds}};
  for (const auto& [speed, seconds] : rows) {
    SCOPED_TRACE(speed);
    EXPECT_NEAR(KWLAdvancedDumakuController::animationDurationFromComment(*paid("a", speed)), seconds, 1e-6);
  }
}

TEST_F(PaidDanmakuTest, BubbleWidthCoversNameAndBody) {
  for (const char* name : {"a", "a much longer sender name"}) {
    KWLAdvancedDanmakuView bubble(paid(name));
    const double nameWidth = bubble.nameLabel().frame().width();
    const double bodyWidth = bubble.commentBodyLabel().frame().width();
    EXPECT_EQ(nameWidth, ui::TextLayout::measure(name, ui::Label(ui::Rect{}).font()).width);
    // The wider of the two rows decides. A name of 20 and a body of 60 would need max(75, 117.5) =
    // 117.5 points.
    EXPECT_EQ(bubble.needWidth(), std::max(nameWidth + 55, bodyWidth + 57.5));
    EXPECT_EQ(bubble.user()->userName(), name);
  }
}

// A sender's texts are bounded before the bubble measures them: a body past the server's
// 2,000 characters, a letter under thousands of marks, a name of 1,000 characters.
TEST_F(PaidDanmakuTest, HostileTextsAreBoundedBeforeMeasuring) {
  std::string marks = "a";
  // Each pass adds one combining accent, two bytes in UTF-8, so the text stays one visible letter
  // however long it grows.
  for (int i = 0; i < 4000; ++i) marks += "\xcc\x81";
  struct Case {
    const char* what;
    std::string name, body;
  };
  for (const Case& c : {Case{"16,384 letters", "amy", std::string(16384, 'x')}, Case{"marks", "amy", marks},
                        Case{"long name", std::string(1000, 'n'), "hi"}}) {
    SCOPED_TRACE(c.what);
    auto line = comment(R"({"type": "charge", "body": ")" + c.body + R"(", "user": {"id": 5, "username": ")" + c.name +
                        R"("}})");
    // The counter is a running total, so only the difference belongs to this bubble.
    const std::uint64_t before = ui::TextLayout::charactersLaidOut();
    KWLAdvancedDanmakuView bubble(line);
    // The two label limits below add up to 2,084 + 68 = 2,152 characters, so 2,200 leaves no room
    // for measuring a full body twice.
    EXPECT_LE(ui::TextLayout::charactersLaidOut() - before, 2200u);
    const auto body = ui::TextLayout::work(bubble.commentBodyLabel().text());
    // Integer division makes 2000 / 24 = 83, so the limit is 2,084 characters.
    EXPECT_LE(body.characters, 2000 + 2000 / 24 + 1);
    EXPECT_LE(body.longestMarks, 8);
    EXPECT_LE(ui::TextLayout::work(bubble.nameLabel().text()).characters, 64 + 3 + 1);
    EXPECT_EQ(bubble.comment()->commentBody(), c.body) << "the comment keeps its whole text";
  }
}

TEST_F(PaidDanmakuTest, TapsReportTheOldestBubbleUnderTheFinger) {
  // At speed 20 a crossing takes 375 / 20 = 18.75 s, so both bubbles are still moving when the
  // taps come.
  controller->addDanmakuWithComment(paid("old", "20"));
  // Lets the first wait (0.9 s at most) run out before the second comment is added, so "old" is
  // sure to start first.
  advanceSeconds(1);
  controller->addDanmakuWithComment(paid("new", "20"));
  advanceSeconds(1);
  ASSERT_EQ(controller->cellArray().size(), 2u);
  controller->handleTap({5, 5});
  EXPECT_TRUE(clicked.empty()) << "empty band";
  // The presentation frame is where the bubble is drawn mid-animation. The view's own frame need
  // not match it while it moves.
  const auto first = controller->cellArray().front()->presentation().frame();
  controller->handleTap({first.midX(), first.midY()});
  const auto second = controller->cellArray().back()->presentation().frame();
  EXPECT_LT(first.x(), 375) << "the bubble is on screen, mid-move";
  controller->handleTap({second.midX(), second.midY()});
  EXPECT_EQ(clicked, (std::vector<std::string>{"old", "new"}));
}

TEST_F(PaidDanmakuTest, ClearDropsTheQueueHidesTheBandAndFreesLinesOnTime) {
  // Two of the four take the lines and the other two stay queued, so clearing has both bubbles and
  // waiting comments to deal with.
  for (const char* name : {"a", "b", "c", "d"}) controller->addDanmakuWithComment(paid(name));
  advanceSeconds(1);
  controller->clearDanmaku();
  EXPECT_TRUE(controller->commentArray().empty());
  EXPECT_TRUE(controller->view()->isHidden());
  // 3.25 s have passed since the start, beyond the latest release at 0.9 + 2.25 = 3.15 s. Clearing
  // must not cancel the release, or the lines would stay taken for good.
  advanceSeconds(2.25);
  drainMainQueue();
  EXPECT_TRUE(controller->line_0_free());
  EXPECT_TRUE(controller->line_1_free());
  controller->addDanmakuWithComment(paid("e"));
  // Checked without moving the clock: adding a comment shows the band at once, before the bubble's
  // start wait is over.
  EXPECT_FALSE(controller->view()->isHidden());
}

}  // namespace
}  // namespace kwltest
