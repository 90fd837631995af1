// The four precious-gift runs on the manual clock: what is on screen at each step of each
// kind's timeline, its sound at its moment (only with the sound switch on), the screenshot
// notice at the end of the hold, and the next precious piece starting when a run ends.
// With KWL_SCREENSHOT_DIR set, the screen at the peak of each run is kept as a PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/modelbase/KWLBaseModel.h"
#include "app/models/KWLUser.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "gifts/KWLGiftPreciousView.h"
#include "gifts/models/KWLGift.h"
#include "gifts/models/KWLGiftComboTask.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/SoundPlayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

class PreciousAnimationTest : public AppUiTest {
 protected:
  std::shared_ptr<KWLGiftComboTask> task(const std::string& code, std::int64_t count) {
    auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(
        foundation::Value{{"id", 5}, {"description", code}, {"animation_code", code}, {"sound", "../../etc/passwd"}});
    auto user = std::make_shared<KWLUser>();
    user->setUserID(7);
    user->setUserName("amy");
    return std::make_shared<KWLGiftComboTask>(gift, user, nullptr, count, "");
  }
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
  media::SoundPlayer::shared().setOutputEnabled(false);
  struct Row {
    std::string code;
    double soundAt, holdEndsAt, length;
  };
  const Row rows[] = {{"aircraft", 0.5, 5.6, 6.6}, {"castle", 0.5, 3.5, 4.0}, {"sea_island", 1.55, 8.0, 8.5},
                      {"ship", 1.0, 5.5, 6.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    media::SoundPlayer::shared().clearPlayedSounds();
    auto lines = std::make_shared<KWLGiftDanmakuController>();
    window->addSubview(lines->view());
    int notices = 0;
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        KWLBegainAutoScreenShotsNotification, [&](const foundation::Notification&) { ++notices; });
    lines->addNewTask(task(row.code, 2));
    const auto& layer = lines->preciousView();
    double now = 0;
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
    std::set<std::uint32_t> colours;
    for (int y = 0; y < renderer.pixelHeight(); y += 4) {
      for (int x = 0; x < renderer.pixelWidth(); x += 4) colours.insert(renderer.pixelAt(x, y));
    }
    EXPECT_GT(colours.size(), 4u) << "the picture is drawn";
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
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
    EXPECT_EQ(lines->scheduler().preciousWaiting(), 0u);
    at(2 * row.length + 0.02);
    EXPECT_FALSE(layer->isAnimating());
    EXPECT_FALSE(layer->isUserInteractionEnabled());
    EXPECT_EQ(notices, 2);
    lines->view()->removeFromSuperview();
  }
}

TEST_F(PreciousAnimationTest, WithTheSoundSwitchOffNothingIsHeard) {
  media::SoundPlayer::shared().setOutputEnabled(false);
  media::SoundPlayer::shared().clearPlayedSounds();
  auto lines = std::make_shared<KWLGiftDanmakuController>();
  window->addSubview(lines->view());
  lines->addNewTask(task("castle", 1));
  advanceSeconds(4.1);
  EXPECT_TRUE(soundsPlayed().empty());
  EXPECT_FALSE(lines->preciousView()->isAnimating());
}

}  // namespace
}  // namespace kwltest
