// A gift card as the viewer sees it move, on the manual clock: where the card is drawn while
// it slides in and out, the counter's pop about its anchor, the icon's nudge, the card's
// size with everything inside it, touches on a card and through the lane, and the
// counter's outline in a rendered picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "gifts/KWLGiftDanmakuCell.h"
#include "gifts/KWLGiftDanmakuComboLabel.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "models/room/KWLVoteOption.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

constexpr double kTick = 0.01;

class GiftCardAnimationTest : public AppUiTest {
 protected:
  std::shared_ptr<KWLGiftComboTask> task(std::int64_t count, const char* note = "", bool withOption = false) {
    auto sender = std::make_shared<KWLUser>();
    sender->setUserID(7);
    sender->setUserName("Mira");
    auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(
        foundation::Value{{"id", 9}, {"type", "user"}, {"url", "gift_heart"}, {"full_description", "送了一颗心"}});
    auto option = withOption ? KWLBaseModel::objectWithKeyValues<KWLVoteOption>(
                                   foundation::Value{{"id", 41}, {"order_no", 0}})
                             : nullptr;
    return std::make_shared<KWLGiftComboTask>(gift, sender, option, count, note);
  }
  // The lane where the room puts it: 300 x 142 at the left edge, a view behind it.
  std::shared_ptr<KWLGiftDanmakuController> lane() {
    behind = std::make_shared<ui::View>(ui::Rect{0, 300, 375, 200});
    window->addSubview(behind);
    auto c = std::make_shared<KWLGiftDanmakuController>();
    c->view()->setFrame({0, 300, 300, 142});
    window->addSubview(c->view());
    c->view()->layoutIfNeeded();
    return c;
  }
  // Samples `probe` every tick over `seconds` of the clock.
  std::vector<double> sample(double seconds, const std::function<double()>& probe) {
    std::vector<double> out;
    for (double t = 0; t < seconds - kTick / 2; t += kTick) {
      out.push_back(probe());
      advanceSeconds(kTick);
    }
    out.push_back(probe());
    return out;
  }
  std::shared_ptr<ui::View> behind;
};

double drawnX(const ui::View& v) { return v.presentation().frame().x(); }

// The extremes of a sampled curve, in order: the greatest, then the least after it.
std::pair<double, double> peakThenDip(const std::vector<double>& xs) {
  const auto peak = std::max_element(xs.begin(), xs.end());
  return {*peak, *std::min_element(peak, xs.end())};
}

TEST_F(GiftCardAnimationTest, TheCardSlidesInOvershootingAndSlidesBackOut) {
  auto c = lane();
  const auto& card = c->cell(0);
  EXPECT_EQ(card->frame(), (ui::Rect{-235, 142 - 66, 235, 66})) << "resting just left of the lane";
  EXPECT_EQ(c->cell(1)->frame(), (ui::Rect{-235, 0, 235, 66})) << "line 1's bottom 10 above line 0's card";
  EXPECT_EQ(card->alpha(), 0);
  c->addNewTask(task(1));
  EXPECT_EQ(card->alpha(), 1);
  const auto xs = sample(0.7, [&] { return drawnX(*card); });
  EXPECT_NEAR(xs.front(), -235, 1);
  const auto [peak, dip] = peakThenDip(xs);
  EXPECT_NEAR(peak, 70, 1) << "70 points too far";
  EXPECT_NEAR(dip, -20, 1) << "then 20 short";
  EXPECT_NEAR(xs.back(), 0, 0.5) << "left edge on the lane's left edge";
  EXPECT_TRUE(card->animatingCombo());
  // The step's pop 0.6 s and the 1.5 s hold; then 0.25 s back out.
  advanceSeconds(0.6 + 1.5 - kTick);
  EXPECT_NEAR(drawnX(*card), 0, 0.5);
  advanceSeconds(kTick);
  const auto out = sample(0.25, [&] { return drawnX(*card); });
  EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend())) << "straight out to the left";
  EXPECT_NEAR(out.back(), -235, 0.5);
  advanceSeconds(kTick);
  EXPECT_FALSE(card->animatingCombo());
  EXPECT_EQ(card->alpha(), 0);
}

TEST_F(GiftCardAnimationTest, TheCounterPopsAboutItsAnchorAndTheIconNudges) {
  auto c = lane();
  const auto& card = c->cell(0);
  c->addNewTask(task(2));
  // The icon: 0.28 s after the start, 0.4 s: right 20, left 10, back.
  advanceSeconds(KWLGiftDanmakuCell::kIconNudgeDelaySeconds);
  const auto icon = sample(0.4, [&] { return card->giftImageView().presentation().transform.tx; });
  const auto [right, left] = peakThenDip(icon);
  EXPECT_NEAR(right, 20, 0.5);
  EXPECT_NEAR(left, -10, 0.5);
  EXPECT_NEAR(icon.back(), 0, 0.01);
  advanceSeconds(0.7 - 0.68);
  ASSERT_EQ(card->comboText(), "X 1");
  // The counter: from 5 times down to a fifth, up to one and a half, back; the point at
  // 30 % of its width stays where it is all along.
  const auto& counter = card->giftComboCountLabel();
  const double anchorFromCentre = (0.3 - 0.5) * counter.bounds().width();
  std::vector<double> scales;
  double anchorDrift = 0;
  for (double t = 0; t <= 0.6 + 1e-9; t += kTick) {
    const auto shown = counter.presentation().transform;
    scales.push_back(shown.a);
    anchorDrift = std::max(anchorDrift, std::fabs(shown.apply(ui::Point{anchorFromCentre, 0}).x - anchorFromCentre));
    advanceSeconds(kTick);
  }
  EXPECT_NEAR(scales.front(), 5, 0.3);
  const auto low = std::min_element(scales.begin(), scales.end());
  EXPECT_NEAR(*low, 0.2, 0.05);
  EXPECT_NEAR(*std::max_element(low, scales.end()), 1.5, 0.05);
  EXPECT_NEAR(scales.back(), 1, 0.01);
  EXPECT_LT(anchorDrift, 1e-6);
  // The second step pops again after the 0.5 s pause.
  advanceSeconds(0.5);
  EXPECT_EQ(card->comboText(), "X 2");
  EXPECT_GT(counter.presentation().transform.a, 4);
}

TEST_F(GiftCardAnimationTest, StoppingTheComboLetsThePopRunOutThenHolds) {
  auto c = lane();
  const auto& card = c->cell(0);
  c->addNewTask(task(10));
  advanceSeconds(0.7 + 1.1 + kTick);
  ASSERT_EQ(card->comboText(), "X 2");
  c->disableCombo();
  advanceSeconds(0.3);
  EXPECT_NE(card->giftComboCountLabel().presentation().transform.a, 1) << "the running pop goes on";
  advanceSeconds(0.3 + 0.5 + 1.5 - 0.02);
  EXPECT_EQ(card->comboText(), "X 2") << "no third step; holding";
  advanceSeconds(0.04 + 0.25);
  EXPECT_EQ(card->comboText(), "");
  EXPECT_FALSE(card->animatingCombo());
}

TEST_F(GiftCardAnimationTest, EverythingOfTheCardSitsInsideItsSize) {
  auto card = KWLGiftDanmakuCell::giftDanmakuCell();
  window->addSubview(card);
  card->show(task(1, "A very long note that has to end in an ellipsis somewhere", true), [] {});
  EXPECT_EQ(card->bounds().size, (ui::Size{235, 66}));
  const ui::View* parts[] = {&card->userIconImageView(), &card->giftImageView(), &card->giftComboCountLabel(),
                             &card->customGiftLogo(),    &card->customGiftNote(), &card->voteButton(),
                             &card->userTouchedButton()};
  for (const ui::View* part : parts) {
    EXPECT_FALSE(part->isHidden());
    const ui::Rect f = part->frame();
    EXPECT_TRUE(f.x() >= 0 && f.y() >= 0 && f.maxX() <= 235 && f.maxY() <= 66)
        << f.x() << "," << f.y() << " " << f.width() << "x" << f.height();
  }
  // Nothing shown overlaps another part of the bottom row.
  EXPECT_FALSE(card->customGiftLogo().frame().intersects(card->customGiftNote().frame()));
  EXPECT_FALSE(card->voteButton().frame().intersects(card->customGiftLogo().frame()));
}

TEST_F(GiftCardAnimationTest, ATouchOnTheSenderOpensThemAndTheEmptyLaneLetsTouchesThrough) {
  auto c = lane();
  std::vector<std::int64_t> touched;
  c->setUserTouched([&](const std::shared_ptr<KWLUser>& u) { touched.push_back(u->userID().value_or(0)); });
  c->addNewTask(task(1));
  advanceSeconds(0.7);
  // Line 0's card: its avatar in window coordinates.
  const ui::Point avatar = c->cell(0)->userIconImageView().convertPointToView({20, 20}, nullptr);
  EXPECT_NEAR(avatar.x, 22, 0.5);
  ui::EventSynthesizer::tap(*window, avatar);
  EXPECT_EQ(touched, (std::vector<std::int64_t>{7}));
  // Above line 0's card the lane shows nothing: the tap lands on the view behind.
  EXPECT_EQ(ui::EventSynthesizer::tap(*window, {150, 310}), behind.get());
  EXPECT_EQ(touched.size(), 1u);
}

// Counts the pixels of the picture close to the outline's light grey.
int outlinePixels(ui::Renderer& r) {
  int n = 0;
  for (int y = 0; y < r.pixelHeight(); ++y) {
    for (int x = 0; x < r.pixelWidth(); ++x) {
      const std::uint32_t p = r.pixelAt(x, y);
      const int c[3] = {int(p >> 24 & 0xff), int(p >> 16 & 0xff), int(p >> 8 & 0xff)};
      if (std::abs(c[0] - 237) < 12 && std::abs(c[1] - 237) < 12 && std::abs(c[2] - 237) < 12) ++n;
    }
  }
  return n;
}

TEST_F(GiftCardAnimationTest, TheCounterIsOutlinedInLightGrey) {
  auto draw = [](const std::shared_ptr<ui::Label>& label) {
    auto back = std::make_shared<ui::View>(ui::Rect{0, 0, 80, 40});
    back->setBackgroundColor(ui::Color::rgb255(20, 20, 60));
    label->setFrame({0, 0, 80, 40});
    label->setText("X 3");
    label->setFont(ui::Font::boldSystemFont(24));
    label->setTextColor(ui::Color::rgb255(255, 168, 0));
    back->addSubview(label);
    ui::Renderer r(2);
    r.render(*back);
    return outlinePixels(r);
  };
  EXPECT_GT(draw(std::make_shared<KWLGiftDanmakuComboLabel>()), 40) << "an outline around the glyphs";
  EXPECT_EQ(draw(std::make_shared<ui::Label>()), 0);
}

}  // namespace
}  // namespace kwltest
