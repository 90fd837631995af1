// The four precious-gift runs on the manual clock: what is on screen at each step of each
// kind's timeline, its sound at its moment (only with the sound switch on), the screenshot
// notice at the end of the hold, and the next precious piece starting when a run ends.
// With KWL_SCREENSHOT_DIR set, the screen at the peak of each run is kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "gifts/KWLGiftDanmakuController.h"
#include "gifts/KWLGiftPreciousView.h"
#include "gifts/KWLPlayGiftAudio.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/SoundPlayer.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

// Feeds gift tasks to a danmaku controller placed in the test window and advances the clock in
// small steps, reading back the precious layer's state, the sounds recorded, the notices posted
// and the pixels drawn. A run begins only after the adding call has returned, so the tests first
// let a moment pass. Times within a run therefore count from about the moment the task was added.
// The sound player's record, the sound switch and the device orientation are shared by the whole
// process, so what one test leaves there can reach the next.
class PreciousAnimationTest : public AppUiTest {
 protected:
  // The code serves as description too, so the same word chooses the animation and ends the top
  // text. The sound field holds a path that no expected file name contains, which would show up if
  // it were ever used. Each piece of the count gets a run of its own: 2 means two runs in a row.
  std::shared_ptr<KWLGiftComboTask> task(const std::string& code, std::int64_t count) {
    auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(
        foundation::Value{{"id", 5}, {"description", code}, {"animation_code", code}, {"sound", "../../etc/passwd"}});
    auto user = std::make_shared<KWLUser>();
    user->setUserID(7);
    user->setUserName("amy");
    return std::make_shared<KWLGiftComboTask>(gift, user, nullptr, count, "");
  }
  // Keeps the order of playing and drops the directories. The record grows until
  // clearPlayedSounds, so a test that checks it clears it beforehand.
  std::vector<std::string> soundsPlayed() {
    std::vector<std::string> out;
    for (const auto& s : media::SoundPlayer::shared().playedSounds()) {
      out.push_back(std::filesystem::path(s.path).filename().string());
    }
    return out;
  }
};

TEST_F(PreciousAnimationTest, EachKindRunsOnItsTimeline) {
  foundation::UserDefaults::standard().setBool("KWLGiftSoundOnKey", true);
  // Sounds are still recorded with the output off, which is what lets these checks work in
  // silence.
  media::SoundPlayer::shared().setOutputEnabled(false);
  // All three are seconds into the run. Between holdEndsAt and length the picture leaves: the
  // castle holds until 3.5 and is over at 4.0.
  struct Row {
    std::string code;
    double soundAt, holdEndsAt, length;
  };
  const Row rows[] = {{"aircraft", 0.5, 5.6, 6.6}, {"castle", 0.5, 3.5, 4.0}, {"sea_island", 1.55, 8.0, 8.5},
                      {"ship", 1.0, 5.5, 6.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    // Without this the previous kind's sound would still be listed and the check just before
    // soundAt would fail.
    media::SoundPlayer::shared().clearPlayedSounds();
    auto lines = std::make_shared<KWLGiftDanmakuController>();
    window->addSubview(lines->view());
    int notices = 0;
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        KWLBegainAutoScreenShotsNotification, [&](const foundation::Notification&) { ++notices; });
    lines->addNewTask(task(row.code, 2));
    const auto& layer = lines->preciousView();
    double now = 0;
    // Takes a time since the task was added, not a step, so calls must come in rising order. After
    // at(0.001), at(0.49) advances the clock by 0.489.
    auto at = [&](double t) {
      advanceSeconds(t - now);
      now = t;
    };
    at(0.001);  // the run starts once the adding call has returned
    ASSERT_TRUE(layer->isAnimating());
    EXPECT_EQ(layer->topText(), "amy 送" + row.code);
    EXPECT_TRUE(layer->isUserInteractionEnabled());
    at(row.soundAt - 0.01);
    EXPECT_TRUE(soundsPlayed().empty());
    at(row.soundAt + 0.01);
    EXPECT_EQ(soundsPlayed(), std::vector<std::string>{"gift_" + row.code + "_sound.wav"})
        << "our own sound by the kind, never the server's name";

    at(row.holdEndsAt - 0.01);  // the peak: the picture and the top text in full
    EXPECT_EQ(layer->pictureView()->alpha(), 1);
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    // Reads every fourth pixel both ways, one in sixteen, and keeps the distinct colours; a blank
    // screen would give just one.
    std::set<std::uint32_t> colours;
    for (int y = 0; y < renderer.pixelHeight(); y += 4) {
      for (int x = 0; x < renderer.pixelWidth(); x += 4) colours.insert(renderer.pixelAt(x, y));
    }
    EXPECT_GT(colours.size(), 4u) << "the picture is drawn";
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      // Does nothing when the folder is already there, so all the kinds can share it.
      std::filesystem::create_directories(keep);
      EXPECT_TRUE(renderer.writePng(std::string(keep) + "/precious_" + row.code + ".png").ok());
    }
    EXPECT_EQ(notices, 0);
    at(row.holdEndsAt + 0.01);
    EXPECT_EQ(notices, 1);
    at(row.length - 0.01);
    EXPECT_TRUE(layer->isAnimating());
    at(row.length + 0.01);
    EXPECT_TRUE(layer->isAnimating()) << "the second piece runs at once";
    // Tells the second run from a first one that overran: isAnimating would be true in both cases,
    // but only a started second piece leaves the queue empty.
    EXPECT_EQ(lines->scheduler().preciousWaiting(), 0u);
    // For the castle this is 8.02, just after two runs of 4.0. A pause of more than 0.02 s between
    // the pieces would leave the second still running here.
    at(2 * row.length + 0.02);
    EXPECT_FALSE(layer->isAnimating());
    EXPECT_FALSE(layer->isUserInteractionEnabled());
    EXPECT_EQ(notices, 2);
    lines->view()->removeFromSuperview();
  }
}

// The process's gift sound plays its one file once per call.
TEST_F(PreciousAnimationTest, TheGiftSoundPlaysItsFileOncePerCall) {
  media::SoundPlayer::shared().setOutputEnabled(false);
  media::SoundPlayer::shared().clearPlayedSounds();
  auto& audio = KWLPlayGiftAudio::shareInstance();
  const auto first = audio.playAudioFile();
  ASSERT_TRUE(first);
  EXPECT_EQ(audio.player(), first);
  EXPECT_EQ(soundsPlayed(), (std::vector<std::string>{"1.wav"}));
  // A second call hands out a new player instead of restarting the first one.
  EXPECT_NE(audio.playAudioFile(), first);
  EXPECT_EQ(soundsPlayed().size(), 2u);
}

TEST_F(PreciousAnimationTest, WithTheSoundSwitchOffNothingIsHeard) {
  media::SoundPlayer::shared().setOutputEnabled(false);
  media::SoundPlayer::shared().clearPlayedSounds();
  auto lines = std::make_shared<KWLGiftDanmakuController>();
  window->addSubview(lines->view());
  lines->addNewTask(task("castle", 1));
  // Past the castle's sound at 0.5 and its end at 4.0, so an empty record can't mean that the
  // moment had not come yet.
  advanceSeconds(4.1);
  EXPECT_TRUE(soundsPlayed().empty());
  EXPECT_FALSE(lines->preciousView()->isAnimating());
}

// What the moving picture of each kind shows at the ends of its phases, on the manual clock
// (W = 375): the aircraft's crossings and flips, the ship rising from its bottom edge, the
// island's drop and bounce, and the resting state the next run starts from.
TEST_F(PreciousAnimationTest, EachKindMovesThroughItsKeyframes) {
  using T = ui::AffineTransform;
  struct Step {
    double at;
    T transform;
    double alpha;
  };
  struct Row {
    std::string code;
    std::vector<Step> steps;
  };
  const double w = 375;
  // The ship's offsets follow from scaling about the bottom edge: at scale s the centre moves down
  // by 100 * (1 - s), giving 100 at 0 and 50 at 0.5. The aircraft's pairs, such as 2.099 and
  // 2.102, stand on both sides of a phase change; there a changes sign while d stays positive, a
  // mirror image left to right. The island's bounce times are fractions of a 1.5 s phase starting
  // at 0.5, so 0.78 falls at 1.67. The last step of each kind lies after its run has ended.
  const Row rows[] = {
      {"aircraft",
       {{0.2, {0.1, 0, 0, 0.1, w / 2, -200}, 0},
        {2.099, {0.4, 0, 0, 0.4, -w / 2 - 100, -130}, 1},
        {2.102, {-0.4, 0, 0, 0.4, -w / 2 - 100, -130}, 1},  // flipped at once
        {3.099, {-0.8, 0, 0, 0.8, w / 2 + 100, -50}, 1},
        {3.102, {0.8, 0, 0, 0.8, w / 2 + 100, -50}, 1},
        {5.5, T::identity(), 1},
        {6.09, T::translation(-(375 / 2.0 + 150), 0), 1},  // flown out past the left edge
        {6.7, {0.1, 0, 0, 0.1, w / 2, -200}, 0}}},
      {"castle", {{0.49, T::identity(), 0.98}, {3.4, T::identity(), 1}, {4.1, T::identity(), 0}}},
      {"ship",
       {{0.99, {0, 0, 0, 0, 0, 100}, 0},  // scaled to nothing about its bottom edge
        {2.0, {0.5, 0, 0, 0.5, 0, 50}, 1},
        {5.4, T::identity(), 1},
        {6.1, {0, 0, 0, 0, 0, 100}, 0}}},
      {"sea_island",
       {{0.49, {0.1, 0, 0, 0.1, 0, -(667 * 0.45 + 100)}, 0},
        {1.55, T::identity(), 1},                                  // landed
        {0.5 + 1.5 * 0.78, {1.2f, 0, 0, 0.8f, 0, 0}, 1},           // squashed
        {0.5 + 1.5 * 0.86, {0.8f, 0, 0, 1.2f, 0, -10}, 1},         // stretched
        {2.01, T::identity(), 1},
        {8.6, {0.1, 0, 0, 0.1, 0, -(667 * 0.45 + 100)}, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    auto lines = std::make_shared<KWLGiftDanmakuController>();
    window->addSubview(lines->view());
    lines->addNewTask(task(row.code, 1));
    advanceSeconds(0.001);
    // Fetched once and kept, because the last step is read after the stage has left the layer.
    const auto picture = lines->preciousView()->pictureView();
    ASSERT_TRUE(picture);
    double now = 0;
    for (const Step& step : row.steps) {
      SCOPED_TRACE(step.at);
      advanceSeconds(step.at - now);
      now = step.at;
      // The presentation holds the values in mid-animation; the view's own properties may already
      // hold those the phase is heading for.
      const auto shown = picture->presentation();
      const auto& t = shown.transform;
      const auto& e = step.transform;
      // Sampled a moment from a phase's end: near, not exact.
      const bool near = std::abs(t.a - e.a) < 0.03 && std::abs(t.b - e.b) < 0.03 && std::abs(t.c - e.c) < 0.03 &&
                        std::abs(t.d - e.d) < 0.05 && std::abs(t.tx - e.tx) < 4 && std::abs(t.ty - e.ty) < 4;
      // Prints neither b nor c, which are 0 in every expected step.
      EXPECT_TRUE(near) << shown.transform.a << " " << shown.transform.d << " " << shown.transform.tx << " " << shown.transform.ty;
      EXPECT_NEAR(shown.alpha, step.alpha, 0.05);
    }
    EXPECT_FALSE(lines->preciousView()->isAnimating());
    EXPECT_TRUE(lines->preciousView()->subviews().empty()) << "the stage leaves the layer after its run";
    lines->view()->removeFromSuperview();
  }
}

TEST_F(PreciousAnimationTest, InLandscapeTheRunsGoOnUnseen) {
  auto lines = std::make_shared<KWLGiftDanmakuController>();
  window->addSubview(lines->view());
  ui::Device::current().setOrientation(ui::InterfaceOrientation::LandscapeLeft);
  // Layout is what takes the layer out of its superview or puts it back, so it is forced here
  // before the task is added.
  lines->view()->setNeedsLayout();
  lines->view()->layoutIfNeeded();
  lines->addNewTask(task("castle", 2));
  advanceSeconds(0.001);
  EXPECT_EQ(lines->preciousView()->superview(), nullptr) << "not shown in landscape";
  EXPECT_TRUE(lines->preciousView()->isAnimating());
  // Now at 4.001, just past the first castle run; the next 4.0 s lead just past the second. Runs
  // that paused while hidden would fail one of these checks.
  advanceSeconds(4.0);
  EXPECT_TRUE(lines->preciousView()->isAnimating()) << "the second piece follows unseen";
  advanceSeconds(4.0);
  EXPECT_FALSE(lines->preciousView()->isAnimating());
  // The device is shared, so later tests would otherwise start in landscape.
  ui::Device::current().setOrientation(ui::InterfaceOrientation::Portrait);
  lines->view()->setNeedsLayout();
  lines->view()->layoutIfNeeded();
  EXPECT_NE(lines->preciousView()->superview(), nullptr);
  lines->view()->removeFromSuperview();
}

// During a run touches stop at the layer and the top text opens the sender; between runs
// every touch goes through to the room below.
TEST_F(PreciousAnimationTest, TheTopTextOfARunTellsItsSender) {
  // Added before the controller's view, so it lies beneath and gets only the touches that nothing
  // above takes.
  auto room = std::make_shared<ui::View>(window->bounds());
  window->addSubview(room);
  auto lines = std::make_shared<KWLGiftDanmakuController>();
  lines->view()->setFrame({0, 400, 240, 150});
  window->addSubview(lines->view());
  std::vector<std::int64_t> touched;
  lines->setUserTouched([&](const std::shared_ptr<KWLUser>& user) { touched.push_back(user->userID().value_or(0)); });
  // Outside the controller's own frame, which ends at x 240 and y 550, so a touch kept from the
  // room here shows that the layer reaches beyond that frame.
  const ui::Point elsewhere{300, 600};
  EXPECT_EQ(ui::EventSynthesizer::tap(*window, elsewhere), room.get()) << "no run: the room takes it";

  lines->addNewTask(task("castle", 1));
  // Well inside the castle's hold, which lasts until 3.5.
  advanceSeconds(1);
  window->layoutIfNeeded();
  ASSERT_TRUE(lines->preciousView()->isAnimating());
  const auto button = lines->preciousView()->topInfoButton();
  ASSERT_TRUE(button);
  // A null target converts to window coordinates, which the tap needs.
  const ui::Point onText = button->convertPointToView(button->bounds().center(), nullptr);
  ui::EventSynthesizer::tap(*window, onText);
  EXPECT_EQ(touched, std::vector<std::int64_t>{7});
  EXPECT_NE(ui::EventSynthesizer::tap(*window, elsewhere), room.get()) << "the run keeps touches from the room";

  // Brings the run to 4.5 s, past the castle's end at 4.0.
  advanceSeconds(3.5);
  EXPECT_FALSE(lines->preciousView()->isAnimating());
  EXPECT_EQ(ui::EventSynthesizer::tap(*window, elsewhere), room.get());
  EXPECT_EQ(lines->currentPreciousTask()->giftSender()->userID(), 7) << "kept after the run";
  lines->view()->removeFromSuperview();
  room->removeFromSuperview();
}

}  // namespace
}  // namespace kwltest
