// The wallet's own views: the wave that fills the experience badge, the value slider with
// its bubble (alone and on the cash-out screen), the team member row and its measured
// height, and the property records read into their models and rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/core/KWLUser+KWLAdditions.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/wallet/KWLBarPurchase.h"
#include "models/wallet/KWLDeposit.h"
#include "models/wallet/KWLGoldBarPackage.h"
#include "models/wallet/KWLPRTaiNoteRecord.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "tests/app/AppUiTestSupport.h"
#include "wallet/KWLAgentCell.h"
#include "wallet/KWLAgentCellViewModel.h"
#include "wallet/KWLPRGoldBarPurchaseCell.h"
#include "wallet/KWLPRLikesCell.h"
#include "wallet/KWLPRTaiNoteCell.h"
#include "wallet/KWLPropertyPages.h"
#include "wallet/KWLTaiNoteCashoutCell.h"
#include "wallet/KWLTaiNotesCashoutController.h"
#include "wallet/KWLWaveCoreView.h"
#include "wallet/NCValueTrackingSlider.h"

namespace kwltest {
namespace {

using foundation::Value;

// Drives the wallet's views without a server: a view is made directly or put into the test's
// window, time moves with advanceSeconds and touches come from the synthesizer, so a test decides
// the exact number of steps and the moment between two taps.
class WalletViewsTest : public AppUiTest {
 protected:
  // Moves the clock a sixtieth of a second at a time, so a view stepped by the display refresh
  // gets one step per turn.
  void frames(int n) {
    for (int i = 0; i < n; ++i) advanceSeconds(1.0 / 60);
  }
  // Renders the window; kept in $KWL_SCREENSHOT_DIR when set.
  void keepScreenshot(const std::string& name) {
    // Views changed since the last layout pass would otherwise be drawn at their old places. An
    // assertion that fails in this helper ends the helper, not the test that called it.
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    ASSERT_TRUE(renderer.writePng(png).ok());
    EXPECT_GT(std::filesystem::file_size(png), 4000u) << "more than a blank screen";
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      std::filesystem::create_directories(keep);
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
  }
};

// ---- Wave fill view

TEST_F(WalletViewsTest, AWaveMadeWithoutAFrameRisesFromTheBottomAtAFixedSpeedAndStopsAtItsLevel) {
  // Made without a frame, so the water level has to come from setFrame: y grows downwards, and 96,
  // the view's height, is empty.
  auto wave = std::make_shared<KWLWaveCoreView>();
  wave->setFrame({0, 0, 96, 96});
  EXPECT_EQ(wave->currentWavePointY(), 96);
  // Half full puts the surface at 96 - 48 = 48. At 0.85 a step that takes 57 steps and ends at
  // 47.55, just past the level; the limit of 1000 ends the loop if the wave does not move.
  wave->setPercent(0.5);
  double last = wave->currentWavePointY();
  int steps = 0;
  while (wave->currentWavePointY() > 48 && steps < 1000) {
    wave->waveStep();
    EXPECT_NEAR(last - wave->currentWavePointY(), 0.85, 1e-9);
    last = wave->currentWavePointY();
    ++steps;
  }
  EXPECT_GT(wave->currentWavePointY(), 48 - 0.85);
  for (int i = 0; i < 10; ++i) wave->waveStep();
  EXPECT_EQ(wave->currentWavePointY(), last) << "the level stays once reached";

  // Both waves are closed shapes along the whole width down to the bottom corners.
  const auto& back = wave->waveBackgroundPath();
  // 97 points for x = 0 to 96, and three more: the starting point before them and the two bottom
  // corners after them. Hence the curve begins at index 1 and the corners are the last two.
  ASSERT_EQ(back.size(), 97u + 3u);
  EXPECT_EQ(back[back.size() - 2].x, 96);
  EXPECT_EQ(back[back.size() - 2].y, 96);
  EXPECT_EQ(back.back().x, 0);
  EXPECT_EQ(back.back().y, 96);
  // A quarter period apart: sine at the back, cosine in front.
  EXPECT_NEAR(back[1].y, wave->waveAmplitude() * std::sin(wave->offsetX()) + last, 1e-6);
  EXPECT_NEAR(wave->waveForegroundPath()[1].y, wave->waveAmplitude() * std::cos(wave->offsetX()) + last, 1e-6);
}

TEST_F(WalletViewsTest, ALowerFractionMakesTheWaterSinkAndTheCrestsSwellBetweenFourAndSixPoints) {
  auto wave = std::make_shared<KWLWaveCoreView>(ui::Rect{0, 0, 96, 96});
  wave->setPercent(0.8);
  for (int i = 0; i < 200; ++i) wave->waveStep();
  const double high = wave->currentWavePointY();
  EXPECT_LE(high, 96 * 0.2);
  wave->setPercent(0.2);
  // One step after the fraction drops, the surface has sunk by 0.85, so y is larger. Setting the
  // same fraction again must not turn the wave round: two steps make 1.7.
  wave->waveStep();
  EXPECT_NEAR(wave->currentWavePointY() - high, 0.85, 1e-9);
  wave->setPercent(0.2);  // the same value again keeps the direction
  wave->waveStep();
  EXPECT_NEAR(wave->currentWavePointY() - high, 1.7, 1e-9);

  auto fresh = std::make_shared<KWLWaveCoreView>(ui::Rect{0, 0, 96, 96});
  double low = 100, top = 0;
  fresh->waveStep();
  // A crest of 6.36 after one step fits a factor that falls by 0.01 a step from 1.6. At that rate
  // it needs 60 steps down to 1.0, so the 240 steps below pass both ends, 4.0 and 6.4.
  EXPECT_NEAR(fresh->waveAmplitude(), 1.59 * 4, 1e-4) << "the swell first shrinks";
  for (int i = 0; i < 240; ++i) {
    fresh->waveStep();
    low = std::min(low, fresh->waveAmplitude());
    top = std::max(top, fresh->waveAmplitude());
  }
  EXPECT_NEAR(low, 4.0, 0.05);
  EXPECT_NEAR(top, 6.4, 0.05);
}

TEST_F(WalletViewsTest, StartingTwiceRunsOneTimerWhichNeverKeepsTheViewAlive) {
  auto wave = std::make_shared<KWLWaveCoreView>(ui::Rect{0, 0, 96, 96});
  EXPECT_FALSE(wave->hasWaveLayers());
  wave->startWave();
  wave->startWave();
  EXPECT_TRUE(wave->isWaving());
  EXPECT_TRUE(wave->hasWaveLayers());
  frames(10);
  // Ten frames move the phase by 10 x 0.3 / pi, about 0.955; a second timer would double it.
  EXPECT_NEAR(wave->offsetX(), 10 * 0.3 / M_PI, 1e-9) << "one step per display refresh, not two";
  wave->stopWave();
  frames(5);
  EXPECT_NEAR(wave->offsetX(), 10 * 0.3 / M_PI, 1e-9);
  // The view's own reset, which drops the layers and empties the water; the reset further down is
  // the shared pointer's and releases the view.
  wave->reset();
  EXPECT_FALSE(wave->hasWaveLayers());
  EXPECT_EQ(wave->currentWavePointY(), 96);

  wave->startWave();
  // The timer is running when the last strong pointer goes. If it held the view, the weak pointer
  // would not expire; if it were left behind, the frames that follow would step a view that no
  // longer exists.
  std::weak_ptr<KWLWaveCoreView> weak = wave;
  wave.reset();
  EXPECT_TRUE(weak.expired());
  frames(3);  // nothing left to step
}

TEST_F(WalletViewsTest, TheExperienceBadgeWavesToTheClampedProgress) {
  auto page = KWLPropertyExpTableView::create();
  // Progress, and the share the wave is filled to. Above 1 is cut to 1, below 0 to 0, and a value
  // that is not a number becomes 0; that one needs its own case because comparisons with it are
  // false and can let it through a plain clamp.
  struct Row {
    double progress, wave;
  } rows[] = {{0.25, 0.25}, {1.5, 1.0}, {-0.2, 0.0}, {std::nan(""), 0.0}};
  for (const auto& row : rows) {
    page->setUserExpInfo(3, 150, 150, 0.876, row.progress);
    EXPECT_EQ(page->waveView().percent(), row.wave) << row.progress;
    EXPECT_TRUE(page->waveView().isWaving());
  }
  EXPECT_EQ(page->badge().layer().cornerRadius(), 48);
  EXPECT_EQ(page->waveView().frame().size.width, page->badge().bounds().width());
  page->setUserExpInfo(3, 160, 140, 0.5, 0.6);
  page->setFrame(window->bounds());
  window->addSubview(page);
  // From empty, 60% is 57.6 points or 68 steps, so 90 frames are enough to reach y = 38.4.
  frames(90);
  EXPECT_LE(page->waveView().currentWavePointY(), 96 * 0.4 + 1e-9) << "risen to 60%";
  keepScreenshot("wallet_experience_wave.png");
}

TEST_F(WalletViewsTest, TheExperienceHeaderShowsTheLevelTheShareOvertakenAndTheProgressAsTheyAre) {
  auto page = KWLPropertyExpTableView::create();
  EXPECT_EQ(page->tableHeaderView()->frame().size.height, 208);
  EXPECT_EQ(page->youBeatLabel().text(), "我击败了");
  EXPECT_EQ(page->userLabel().text(), "用户");
  EXPECT_EQ(page->toNextLevelLabel().text(), "距升级还需");
  // Numbers are grouped in thousands and shares are rounded to whole percent, 0.876 to 88%. The
  // text and the wave part above 1: a progress of 1.5 reads 150% while the wave stays at 1.0.
  struct Row {
    std::int64_t level, toNext;
    double beaten, progress;
    const char *levelText, *toNextText, *beatenText, *progressText;
    double wave;
  } rows[] = {
      {3, 150, 0.876, 0.25, "3", "150", "88%", "25%", 0.25},
      {1234, 12345, 0.0, 0.0, "1,234", "12,345", "0%", "0%", 0.0},
      {7, 0, 1.0, 1.5, "7", "0", "100%", "150%", 1.0},  // past the next level: the wave is full
  };
  for (const auto& row : rows) {
    page->setUserExpInfo(row.level, 0, row.toNext, row.beaten, row.progress);
    EXPECT_EQ(page->userLevelLabel().text(), row.levelText);
    EXPECT_EQ(page->needExpNextLevelLabel().text(), row.toNextText);
    EXPECT_EQ(page->beatedUserPercentLabel().text(), row.beatenText);
    EXPECT_EQ(page->currentExpLabel().text(), row.progressText);
    EXPECT_EQ(page->waveView().percent(), row.wave);
  }
  // Each section's first value is yellow, the others grey.
  page->setSections({{{"我的XP", "1"}}, {{"今天累积的XP", "2"}, {"昨天累积的XP", "3"}}});
  page->setFrame(window->bounds());
  window->addSubview(page);
  window->layoutIfNeeded();
  // The qualified name picks the table's cellForRow and goes past a member of the same name in the
  // page class, which would hide or override it.
  EXPECT_EQ(page->ui::TableView::cellForRow(ui::IndexPath{0, 0})->detailTextLabel()->textColor(), ui::Color::rgb255(255, 188, 0));
  EXPECT_EQ(page->ui::TableView::cellForRow(ui::IndexPath{1, 0})->detailTextLabel()->textColor(), ui::Color::rgb255(255, 188, 0));
  EXPECT_EQ(page->ui::TableView::cellForRow(ui::IndexPath{1, 1})->detailTextLabel()->textColor(), ui::Color::grayColor());
}

TEST_F(WalletViewsTest, TheLikesButtonComesWithTheDataAndTakesOneTapASecond) {
  auto page = KWLPropertyLikeTableView::create();
  int taps = 0;
  page->setCashoutLikeResponse([&] { ++taps; });
  EXPECT_EQ(page->tableFooterView(), nullptr) << "no button before the data";
  page->updateFooterInfo(std::nullopt);  // data without a tip: the button alone
  ASSERT_TRUE(page->tableFooterView());
  EXPECT_EQ(page->tableFooterView()->frame().size.height, 74);
  EXPECT_EQ(page->exchangeButton().superview(), page->tableFooterView().get());
  page->setFrame(window->bounds());
  window->addSubview(page);
  window->layoutIfNeeded();
  // The synthesizer taps at a window point, so the button's bounds are converted first; a null
  // target means the window.
  const ui::Rect at = page->exchangeButton().convertRectToView(page->exchangeButton().bounds(), nullptr);
  ui::EventSynthesizer::tap(*window, at.center());
  ui::EventSynthesizer::tap(*window, at.center());
  EXPECT_EQ(taps, 1) << "the second tap within 1 s is ignored";
  EXPECT_FALSE(page->exchangeButton().isEnabled());
  advanceSeconds(1);
  EXPECT_TRUE(page->exchangeButton().isEnabled());
  ui::EventSynthesizer::tap(*window, at.center());
  EXPECT_EQ(taps, 2);
  page->updateFooterInfo(std::string("每10个赞可兑换1台券"));
  EXPECT_GT(page->tableFooterView()->frame().size.height, 74);
  EXPECT_EQ(page->footerLabel()->text(), "每10个赞可兑换1台券");
}

// Each section's first value is red, the others grey.
TEST_F(WalletViewsTest, TheLikesPageShowsEachSectionsFirstValueInRed) {
  auto page = KWLPropertyLikeTableView::create();
  // Two sections, the second with two rows, tell the rule by place in the section from a rule by
  // place in the table: the row at (1, 0) is red and the one after it grey.
  page->setSections({{{"可兑换的赞", "146"}}, {{"今天收到的赞", "2"}, {"本月收到的赞", "3"}}});
  page->setFrame(window->bounds());
  window->addSubview(page);
  window->layoutIfNeeded();
  const ui::Color red = ui::Color::rgb255(251, 75, 101);
  EXPECT_EQ(page->ui::TableView::cellForRow(ui::IndexPath{0, 0})->detailTextLabel()->textColor(), red);
  EXPECT_EQ(page->ui::TableView::cellForRow(ui::IndexPath{1, 0})->detailTextLabel()->textColor(), red);
  EXPECT_EQ(page->ui::TableView::cellForRow(ui::IndexPath{1, 1})->detailTextLabel()->textColor(), ui::Color::grayColor());
}

// ---- Value slider

class FixedText : public NCValueTrackingSliderDataSource, public NCValueTrackingSliderDelegate {
 public:
  // Empty means that the source has no text for the value, and the slider falls back to its number
  // format.
  std::optional<std::string> text;
  int shown = 0, hidden = 0;
  std::optional<std::string> sliderStringForValue(NCValueTrackingSlider&, float) override { return text; }
  void sliderWillDisplayPopUpView(NCValueTrackingSlider&) override { ++shown; }
  void sliderDidHidePopUpView(NCValueTrackingSlider&) override { ++hidden; }
};

TEST_F(WalletViewsTest, TheBubbleShowsTheDataSourcesTextElseTheNumberFormat) {
  auto slider = std::make_shared<NCValueTrackingSlider>(ui::Rect{20, 300, 300, 31});
  auto source = std::make_shared<FixedText>();
  slider->setDataSource(source);
  slider->setMaximumValue(10);
  slider->showPopUpView();
  slider->setValue(1234.0 / 1000);
  EXPECT_EQ(slider->popUpView().text(), "1.23");  // two fraction digits at creation
  slider->setValue(2.345);
  EXPECT_EQ(slider->popUpView().text(), "2.35") << "halves go up";
  source->text = "七";
  slider->setValue(7);
  EXPECT_EQ(slider->popUpView().text(), "七");
  // The text is asked for when the value is set, so the source and the number of digits are
  // changed before the next setValue.
  slider->setMaxFractionDigitsDisplayed(0);
  source->text.reset();
  slider->setValue(7.4);
  EXPECT_EQ(slider->popUpView().text(), "7");
  // The bubble's size follows the text: at least 36 x 1.15 wide, 20 x 1.1 + 13 high.
  EXPECT_GE(slider->popUpView().frame().size.width, std::ceil(36 * 1.15));
  EXPECT_GE(slider->popUpView().frame().size.height, std::ceil(20 * 1.1 + 13));
}

TEST_F(WalletViewsTest, AtEitherEndTheBubbleStaysInsideAndItsArrowPointsAtTheThumb) {
  auto slider = std::make_shared<NCValueTrackingSlider>(ui::Rect{20, 300, 200, 31});
  slider->setMaximumValue(100000);
  slider->showPopUpView();
  // At either end a bubble centred over the thumb would stick out of the slider, so it is pushed
  // inside and its arrow moves the other way: at 0 the bubble goes right and the arrow's offset is
  // negative, at the far end it is the reverse, and in the middle the offset is 0.
  struct Row {
    double value;
    int offsetSign;
  } rows[] = {{0, -1}, {50000, 0}, {100000, 1}};
  for (const auto& row : rows) {
    slider->setValue(row.value);
    const ui::Rect bubble = slider->popUpView().frame();
    const ui::Rect b = slider->bounds();
    // Worked out from the slider's own bounds and the value just set, so thumb and bubble are
    // compared in the slider's coordinates.
    const ui::Rect thumb = slider->thumbRectForBounds(b, slider->trackRectForBounds(b), row.value);
    EXPECT_GE(bubble.minX(), 0) << row.value;
    EXPECT_LE(bubble.maxX(), b.width()) << row.value;
    EXPECT_NEAR(bubble.maxY(), thumb.minY(), 1) << "above the thumb";
    const double offset = slider->popUpView().arrowCenterOffset();
    EXPECT_EQ((offset > 0) - (offset < 0), row.offsetSign) << row.value;
    // Point 0 is the arrow's tip, measured inside the bubble; adding the bubble's left edge brings
    // it to the slider's coordinates.
    const double tip = bubble.minX() + slider->popUpView().arrowPoints()[0].x;
    EXPECT_NEAR(tip, thumb.midX(), 1.0) << row.value;
    // The arrow's corners stay within the box.
    for (const auto& p : slider->popUpView().arrowPoints()) {
      EXPECT_GE(p.x, 0);
      EXPECT_LE(p.x, bubble.width());
    }
  }
}

TEST_F(WalletViewsTest, ADragShowsTheBubbleAndItsEndHidesItUnlessAlwaysOn) {
  auto slider = std::make_shared<NCValueTrackingSlider>(ui::Rect{20, 300, 300, 31});
  auto delegate = std::make_shared<FixedText>();
  slider->setDelegate(delegate);
  slider->setMaximumValue(100);
  window->addSubview(slider);
  window->layoutIfNeeded();
  // The slider covers x 20 to 320 and y 300 to 331. The drag begins at the thumb's resting place
  // at value 0 and ends near the middle, so the value is about 50 of 100 and 40 is a cautious
  // bound.
  ui::EventSynthesizer::drag(*window, {22, 315}, {170, 315});
  EXPECT_EQ(delegate->shown, 1);
  EXPECT_GT(slider->value(), 40);
  advanceSeconds(1);
  EXPECT_EQ(slider->popUpView().alpha(), 0) << "hidden after the drag";
  EXPECT_EQ(delegate->hidden, 1);

  // Called from outside, showPopUpView keeps the bubble up: the next drag, begun where the last
  // one left the thumb, ends without hiding it, and hidePopUpView is what takes it away.
  slider->showPopUpView();
  advanceSeconds(1);
  ui::EventSynthesizer::drag(*window, {170, 315}, {300, 315});
  advanceSeconds(1);
  EXPECT_EQ(slider->popUpView().alpha(), 1) << "always on stays";
  const double x = slider->popUpView().frame().minX();
  slider->setValue(0);
  EXPECT_LT(slider->popUpView().frame().minX(), x) << "and follows setValue";
  slider->hidePopUpView();
  advanceSeconds(1);
  EXPECT_EQ(slider->popUpView().alpha(), 0);
}

TEST_F(WalletViewsTest, TheTrackFollowsTheBubbleColourUntilATrackColourIsSetFromOutside) {
  auto slider = std::make_shared<NCValueTrackingSlider>(ui::Rect{20, 300, 300, 31});
  slider->setMaximumValue(10);
  const ui::Color red = ui::Color::rgb255(255, 0, 0, 0.5), blue = ui::Color::rgb255(0, 0, 255);
  slider->setPopUpViewColor(red);
  EXPECT_EQ(slider->minimumTrackTintColor(), red.withAlpha(1));
  // One colour in a gradient is a single colour.
  slider->setPopUpViewAnimatedColors({blue});
  EXPECT_EQ(slider->popUpViewColor(), blue);
  EXPECT_FALSE(slider->popUpView().hasAnimatedColors());
  // Two colours: the colour at the value's place along the range.
  slider->setPopUpViewAnimatedColors({red, blue});
  // 5 of 10 is halfway between the two colours; the track gets the same mix, made opaque.
  slider->setValue(5);
  slider->showPopUpView();
  EXPECT_TRUE(slider->popUpViewColor().nearlyEquals(ui::Color::interpolate(red, blue, 0.5)));
  EXPECT_TRUE(slider->minimumTrackTintColor().nearlyEquals(ui::Color::interpolate(red, blue, 0.5).withAlpha(1)));
  // Positions are slider values, sorted.
  slider->setPopUpViewAnimatedColors({red, blue}, {10, 0});
  // The positions were given as 10, 0. They are sorted apart from the colours, so red belongs to
  // 0; kept in pairs, 0 would be blue.
  slider->setValue(0);
  EXPECT_TRUE(slider->popUpViewColor().nearlyEquals(red));

  const ui::Color green = ui::Color::rgb255(0, 200, 0);
  // Setting the track's colour by its own setter ends the following, which is why the red bubble
  // below leaves the track green.
  slider->setMinimumTrackTintColor(green);
  EXPECT_FALSE(slider->autoAdjustTrackColor());
  slider->setPopUpViewColor(red);
  EXPECT_EQ(slider->minimumTrackTintColor(), green);
}

TEST_F(WalletViewsTest, AnEmptyRangeIsAtItsStart) {
  auto slider = std::make_shared<NCValueTrackingSlider>(ui::Rect{0, 0, 200, 31});
  // With the maximum at 0 the range has no length, and the place along it would be 0 / 0, which is
  // not a number and would spoil the bubble's frame.
  slider->setMaximumValue(0);
  slider->showPopUpView();
  EXPECT_EQ(slider->currentValueOffset(), 0);
  EXPECT_FALSE(std::isnan(slider->popUpView().frame().minX()));
}

TEST_F(WalletViewsTest, DraggingTheCashOutSliderShowsTheNotesInTheBubbleAndTheYuanInTheRow) {
  // The slider counts notes and the row counts yuan: the full 12345 notes give the 1234 yuan the
  // model allows.
  KWLTaiNoteCashoutModel model;
  model.coAvailableCashoutNumber = 1234;
  model.coAvailableTaiNoteNumber = 12345;
  auto screen = std::make_shared<KWLTaiNotesCashoutController>(model);
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  window->layoutIfNeeded();
  EXPECT_FALSE(screen->wantCashoutNumber());
  auto& slider = screen->slider();
  const ui::Rect track = slider.convertRectToView(slider.bounds(), window.get());
  // A drag on the slider moves it, not the list it sits in.
  ui::EventSynthesizer::drag(*window, {track.minX() + 2, track.midY()}, {track.maxX() + 20, track.midY()});
  // The drag goes 20 points past the right edge, so the value is held at the maximum and can be
  // compared exactly.
  EXPECT_EQ(slider.value(), 12345);
  EXPECT_EQ(slider.popUpView().text(), "12,345");
  ASSERT_EQ(screen->wantCashoutNumber(), std::optional<std::int64_t>(1234));
  auto row = std::dynamic_pointer_cast<KWLTaiNoteCashoutCell>(screen->tableView().cellForRow({0, 0}));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->titleL().text(), "提现");
  EXPECT_EQ(row->subTitleL().text(), "¥1,234");
  slider.setValue(4000);
  slider.showPopUpView();
  advanceSeconds(1);
  keepScreenshot("wallet_cashout_slider.png");
}

// ---- Team member row

std::shared_ptr<KWLUser> member(const std::string& json) {
  // Text that does not parse gives an empty value instead of an error here, so a typo in a test's
  // literal shows up in its checks.
  return KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::parseJson(json).value_or(Value()));
}

TEST_F(WalletViewsTest, ARowShowsAFormerOrCurrentMemberAndIsReusedBetweenThem) {
  auto current = std::make_shared<KWLAgentCellViewModel>(member(
      R"({"id": 7, "username": "小明", "slug": "8001", "bio": "每晚八点", "avatar_url": "http://127.0.0.1:1/a.jpg",
          "agency_relation": {"station_notes": 1234.5}})"));
  current->setRankingTitle("4");
  current->setAttributedEarning(attribuedContribution(*current->user()));
  auto former = std::make_shared<KWLAgentCellViewModel>(member(R"({"id": 8, "username": "小红"})"));
  former->setIsShowCoverView(true);

  auto cell = std::make_shared<KWLAgentCell>(ui::TableViewCellStyle::Default, "row");
  cell->setFrame({0, 0, 375, 80});
  // The same cell shows the former member first, so the second half also proves that reuse takes
  // the cover away and fills in the ranking and the bio.
  cell->setViewModel(former);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->avatarImageView().frame().x(), 14);
  EXPECT_FALSE(cell->coverView().isHidden());
  EXPECT_FALSE(cell->rankingButton().titleForState(ui::ControlStates::Normal));
  // Tests for a prefix: without a bio the label may carry more after the name, while with one it
  // must be the name alone.
  EXPECT_EQ(cell->usernameLabel().text().rfind("小红", 0), 0u);
  EXPECT_TRUE(cell->bioLabel().text().empty());

  cell->setViewModel(current);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->avatarImageView().frame().x(), 44);
  EXPECT_TRUE(cell->coverView().isHidden());
  EXPECT_EQ(cell->rankingButton().titleForState(ui::ControlStates::Normal), std::optional<std::string>("4"));
  EXPECT_EQ(cell->usernameLabel().text(), "小明") << "with a bio, the plain name";
  EXPECT_EQ(cell->bioLabel().text().rfind("每晚八点", 0), 0u);
  EXPECT_NE(cell->slugLabel().text().find("8001"), std::string::npos);
  EXPECT_NE(cell->earningLabel().text().find("1,234.5"), std::string::npos) << cell->earningLabel().text();
  EXPECT_NE(cell->avatarImageView().imageURL().find("imageView2/1/w/120/h/120"), std::string::npos);
}

TEST_F(WalletViewsTest, TheRowHeightIsMeasuredOnceAndABioAddsItsLines) {
  auto withBio = std::make_shared<KWLAgentCellViewModel>(member(R"({"id": 1, "username": "甲", "bio": "一行"})"));
  auto withoutBio = std::make_shared<KWLAgentCellViewModel>(member(R"({"id": 2, "username": "乙", "bio": " \n "})"));
  auto longBio = std::make_shared<KWLAgentCellViewModel>(member(
      R"({"id": 3, "username": "丙", "bio": ")" + std::string(400, 'x') + R"("})"));
  EXPECT_FALSE(withoutBio->attributedBio()) << "a bio of blanks is no bio";
  EXPECT_TRUE(withoutBio->attributedUsername());
  const double a = KWLAgentCell::cellHeightWithViewModel(withBio);
  const double b = KWLAgentCell::cellHeightWithViewModel(withoutBio);
  const double c = KWLAgentCell::cellHeightWithViewModel(longBio);
  EXPECT_GT(a, b) << "the bio's line";
  EXPECT_GT(c, a) << "two lines of bio";
  // a - b is what one line of bio adds. Two lines add about twice that; three would reach the
  // bound. If a line added 18, c - b would be near 36 and has to stay under 54.
  EXPECT_LT(c - b, 3 * (a - b)) << "cut at the second line";
  EXPECT_EQ(withBio->cellHeight(), a);
  // The height is kept in the view model. A made-up 99 comes back unchanged, which a new
  // measurement would not give.
  withBio->setCellHeight(99);
  EXPECT_EQ(KWLAgentCell::cellHeightWithViewModel(withBio), 99) << "measured once";
}

// ---- Record models and rows

TEST_F(WalletViewsTest, RecordsAreReadIntoTheirModelsAndShownByTheirRows) {
  ui::TableView table({0, 0, 375, 600});
  auto deposit = KWLBaseModel::objectWithKeyValues<KWLDeposit>(*foundation::parseJson(
      R"({"user_id": 3, "source_type": "like", "station_note": 12.5, "extra": {"n_likes": 12345},
          "created_on": "2026-12-14T10:20:30.000+08:00", "source_type_description": "赞兑换", "unknown": [1]})"));
  // Taken from n_likes inside the nested extra object; the unknown key in the literal must not
  // disturb the reading.
  EXPECT_EQ(deposit->likeNumber(), std::optional<std::int64_t>(12345));
  EXPECT_EQ(deposit->stationNote(), std::optional<double>(12.5));
  auto likes = KWLPRLikesCell::cellForTableView(table);
  likes->setDeposit(deposit);
  EXPECT_EQ(likes->lWayLabel().text(), "赞兑换");
  EXPECT_EQ(likes->lNumLabel().text(), "12,345");
  // 19 characters is the length of a full date and time, such as 2026-12-14 10:20:30. Checking
  // just the year keeps the test independent of the machine's time zone, which can shift the hour
  // or the day.
  EXPECT_EQ(likes->lDateLabel().text().size(), 19u);
  EXPECT_EQ(likes->lDateLabel().text().substr(0, 4), "2026");

  // No "extra": an empty number; a date the server form does not parse: an empty date.
  auto bare = KWLBaseModel::objectWithKeyValues<KWLDeposit>(
      *foundation::parseJson(R"({"source_type_description": "赞兑换", "created_on": "yesterday"})"));
  // The same row is used again, so 12,345 and the old date have to be cleared, not left standing.
  likes->setDeposit(bare);
  EXPECT_EQ(likes->lNumLabel().text(), "");
  EXPECT_EQ(likes->lDateLabel().text(), "");

  auto record = KWLBaseModel::objectWithKeyValues<KWLPRTaiNoteRecord>(*foundation::parseJson(
      R"({"id": 9, "channel": "wechat", "channel_description": "微信提现", "status": "done",
          "station_note_amount": 2000, "created_on": "2026-12-14T10:20:30.000+08:00"})"));
  auto notes = KWLPRTaiNoteCell::cellForTableView(table);
  notes->setTaiNoteRecord(record);
  EXPECT_EQ(notes->tnWayLabel().text(), "微信提现");
  EXPECT_EQ(notes->tnNumLabel().text(), "2,000");

  auto purchase = KWLBaseModel::objectWithKeyValues<KWLBarPurchase>(*foundation::parseJson(
      R"({"user_id": 3, "n_bars": 1315, "cost": 128, "payment_method": "iap", "payment_method_description": "Apple Pay",
          "created_on": "2026-12-14T10:20:30.000+08:00", "bar_product": {"id": 4, "n_bars": 1200, "n_free_bars": 115}})"));
  ASSERT_TRUE(purchase->barProduct());
  // 1200 bought and 115 free make the 1315 of the record, which is the number the row shows.
  EXPECT_EQ(purchase->barProduct()->gbpFreeBarNumber(), std::optional<std::int64_t>(115));
  auto bars = KWLPRGoldBarPurchaseCell::cellForTableView(table);
  bars->setBarPurchase(purchase);
  EXPECT_EQ(bars->gbRecWayLabel().text(), "购置金条");
  EXPECT_EQ(bars->gbRecPayWayLabel().text(), "Apple Pay") << "the server's text, untranslated";
  EXPECT_EQ(bars->gbRecNumLabel().text(), "1,315");
  EXPECT_FALSE(bars->gbRecDateLabel().text().empty());
}

}  // namespace
}  // namespace kwltest
