// Gift lines on the manual clock: what a card shows at each moment of its combo timeline,
// and when its line takes the next gift of the same sender.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/KWLUtility.h"
#include "gifts/KWLGiftDanmakuCell.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "models/room/KWLVoteOption.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

// Drives gift cards on a clock that the tests advance by hand, often checking 0.01 s on either
// side of an expected change. Some tests go through a controller, which picks a line for a task
// and reports it into shown; others call show() on a card directly with an empty completion,
// leaving line choice out. A card slides in for 0.7 s, pops for 0.6 s at a step, pauses between
// steps, then holds and slides out in 0.25 s. The language lives in shared user defaults, so it is
// stored before show() and removed at the end of a test.
class GiftLinesTest : public AppUiTest {
 protected:
  // The gift JSON is taken by value, so stamping the id leaves the caller's table row untouched.
  // The name follows the sender id, so sender 1 with a count of 2 is recorded as "user1:2".
  std::shared_ptr<KWLGiftComboTask> task(std::int64_t sender, std::int64_t count, foundation::Value gift) {
    gift["id"] = 3;
    auto user = std::make_shared<KWLUser>();
    user->setUserID(sender);
    user->setUserName("user" + std::to_string(sender));
    return std::make_shared<KWLGiftComboTask>(KWLBaseModel::objectWithKeyValues<KWLGift>(gift), user, nullptr, count,
                                              "");
  }
  std::shared_ptr<KWLGiftDanmakuController> lines() {
    auto c = std::make_shared<KWLGiftDanmakuController>();
    window->addSubview(c->view());
    // The callback writes to the fixture, so tasks appear in shown in the order they reach a card,
    // not the order they were added.
    c->setTaskShown([this](const std::shared_ptr<KWLGiftComboTask>& t) {
      shown.push_back(t->giftSender()->userName().value_or("") + ":" + std::to_string(t->comboCount()));
    });
    return c;
  }
  std::vector<std::string> shown;
};

TEST_F(GiftLinesTest, TheCounterStepsOnTheGiftsTimeline) {
  struct Row {
    const char* why;
    foundation::Value gift;
    std::int64_t count;
    std::vector<double> steps;  // when "X k" appears
    double emptied;              // when the counter empties after the hold
  };
  // Steps lie one pop plus one pause apart: 0.7 + 0.6 + 0.5 = 1.8 by default, and 0.7 + 0.6 + 0.3
  // = 1.6 with the gift's own pause. No pause follows the last step; the hold starts when its pop
  // ends, so the second row empties at 2.5 + 0.6 + 2 = 5.1.
  const Row rows[] = {
      {"defaults: 0.5 s pause, 1.5 s hold", {{"full_description", "rose"}}, 2, {0.7, 1.8}, 1.8 + 0.6 + 1.5},
      {"the gift's own pause and hold", {{"animation_duration", 0.3}, {"post_animation_duration", 2}}, 3,
       {0.7, 1.6, 2.5}, 2.5 + 0.6 + 2},
      {"a count of 0 still shows one step", {{"full_description", "x"}}, 0, {0.7}, 0.7 + 0.6 + 1.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto c = lines();
    c->addNewTask(task(1, row.count, row.gift));
    const auto& card = c->cell(0);
    double now = 0;
    // Takes an absolute time on this row's timeline and advances by the difference, so the calls
    // must come in rising order.
    auto at = [&](double t) {
      advanceSeconds(t - now);
      now = t;
    };
    for (std::size_t k = 0; k < row.steps.size(); ++k) {
      at(row.steps[k] - 0.01);
      // The index starts at 0 and the counter at 1, so just before steps[1] the text is still "X
      // 1", and before steps[0] it is empty.
      EXPECT_EQ(card->comboText(), k == 0 ? "" : "X " + std::to_string(k));
      at(row.steps[k] + 0.01);
      EXPECT_EQ(card->comboText(), "X " + std::to_string(k + 1));
    }
    at(row.emptied - 0.01);
    EXPECT_EQ(card->comboText(), "X " + std::to_string(row.steps.size()));
    EXPECT_TRUE(card->animatingCombo());
    at(row.emptied + 0.01);
    EXPECT_EQ(card->comboText(), "");
    // An empty counter does not yet mean a free card: it counts as animating until the slide out
    // is over.
    at(row.emptied + KWLGiftDanmakuCell::kSlideOutSeconds + 0.01);
    EXPECT_FALSE(card->animatingCombo());
    // The window would otherwise keep this row's lane while the next row adds its own.
    c->view()->removeFromSuperview();
  }
}

TEST_F(GiftLinesTest, TheSameSendersNextGiftWaitsForTheLineToBeReportedDone) {
  auto c = lines();
  c->addNewTask(task(1, 1, {{"full_description", "rose"}}));
  c->addNewTask(task(1, 2, {{"full_description", "heart"}}));
  c->addNewTask(task(2, 1, {{"full_description", "star"}}));
  EXPECT_EQ(shown, (std::vector<std::string>{"user1:1", "user2:1"})) << "user2 takes the free line 1";
  EXPECT_EQ(c->cell(1)->senderText(), "user2");
  // The first card is free after 0.7 + 0.6 + 1.5 + 0.25 s and reported done 0.8 s later.
  advanceSeconds(3.05 + 0.79);
  // At 3.84 s the first card has been free for 0.79 s and the heart still waits: the report at
  // 3.85 s starts the next task, not the card becoming free.
  EXPECT_EQ(shown.size(), 2u);
  advanceSeconds(0.02);
  EXPECT_EQ(shown.back(), "user1:2");
  EXPECT_EQ(c->cell(0)->giftText(), "heart");
}

TEST_F(GiftLinesTest, LeavingTheRoomStopsTheCountAndHidesTheLines) {
  auto c = lines();
  // A count of 50 leaves plenty of steps to come, so a counter that stands still can only have
  // been stopped.
  c->addNewTask(task(1, 50, {{"full_description", "rose"}}));
  advanceSeconds(0.71);
  EXPECT_EQ(c->cell(0)->comboText(), "X 1");
  c->clearDanmaku();
  EXPECT_TRUE(c->view()->isHidden());
  // This reaches 1.81 s, just past the 1.8 s at which "X 2" would appear. The text is still there
  // because stopping does not empty the counter at once.
  advanceSeconds(1.1);
  EXPECT_EQ(c->cell(0)->comboText(), "X 1") << "no further step";
  // Adding a task is enough to bring the hidden lane back.
  c->addNewTask(task(2, 1, {{"full_description", "star"}}));
  EXPECT_FALSE(c->view()->isHidden());
}

// One card shows task after task: every row also checks that nothing of the row before it
// stays on the card.
TEST_F(GiftLinesTest, TheCardMarksCustomGiftsNotesAndVoteOptions) {
  struct Row {
    const char* why;
    bool custom;
    const char* note;
    int option;  // -1: no vote option
    const char* language;
    const char* badge;  // image of the vote badge, "" when hidden
  };
  // Only zh-Hans gets the plain badge names; English, Traditional Chinese and an empty setting get
  // the "_en" ones. The rows are ordered so that the custom mark, the note and the badge each go
  // from shown to hidden at least once, which exposes leftovers.
  const Row rows[] = {
      {"custom gift with note and option A", true, "生日快乐", 0, "zh-Hans", "vote_A"},
      {"plain gift, nothing else", false, "", -1, "zh-Hans", ""},
      {"option B in Simplified Chinese", false, "", 1, "zh-Hans", "vote_B"},
      {"option A in English", false, "", 0, "en", "vote_A_en"},
      {"option B in Traditional Chinese", true, "", 1, "zh-Hant", "vote_B_en"},
      {"a one-character note", true, "爱", -1, "en", ""},
      {"a note on a plain gift, no language chosen", false, "hi", 1, "", "vote_B_en"},
      {"custom gift without note or option", true, "", -1, "zh-Hans", ""},
  };
  auto card = std::make_shared<KWLGiftDanmakuCell>(ui::Rect{0, 0, 235, 66});
  window->addSubview(card);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Stored before show(), since the one card must follow a language that changed after its
    // previous task.
    foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, row.language);
    foundation::Value gift = {{"id", 3}, {"full_description", "rose"}, {"type", row.custom ? "user" : "system"}};
    auto option = row.option < 0 ? nullptr
                                 : KWLBaseModel::objectWithKeyValues<KWLVoteOption>(
                                       foundation::Value{{"id", 40 + row.option}, {"order_no", row.option}});
    auto sender = std::make_shared<KWLUser>();
    sender->setUserID(1);
    card->show(std::make_shared<KWLGiftComboTask>(KWLBaseModel::objectWithKeyValues<KWLGift>(gift), sender, option,
                                                  1, row.note),
               [] {});
    // No avatar and no picture name: the placeholders show.
    ASSERT_TRUE(card->userIconImageView().image());
    EXPECT_EQ(card->userIconImageView().image()->name(), "default_user_icon");
    ASSERT_TRUE(card->giftImageView().image());
    EXPECT_EQ(card->giftImageView().image()->name(), "gift_holder");
    EXPECT_EQ(card->customGiftLogo().isHidden(), !row.custom);
    EXPECT_EQ(card->customGiftNote().isHidden(), std::string(row.note).empty());
    // On rows without a note this expects an empty title, so an earlier note has to be cleared and
    // not merely hidden.
    EXPECT_EQ(card->customGiftNote().currentTitle(), row.note);
    EXPECT_EQ(card->voteButton().isHidden(), std::string(row.badge).empty());
    // Looks at the first character: an empty name means the button is hidden and there is no badge
    // image to check.
    if (*row.badge) {
      const auto image = card->voteButton().currentImage();
      ASSERT_TRUE(image);
      EXPECT_EQ(image->name(), row.badge);
      EXPECT_FALSE(image->isPlaceholder()) << "the drawing exists";
    }
    // Even a full run with a count of 1 takes 0.7 + 0.6 + 1.5 + 0.25 = 3.05 s, so 5 s is enough
    // for the card to leave.
    card->setStopCombo(true);
    advanceSeconds(5);  // the card has left before the next row
    EXPECT_FALSE(card->animatingCombo());
  }
  EXPECT_FALSE(card->customGiftLogo().image()->isPlaceholder());
  // The defaults outlive this test, so the key is removed to keep the last language from reaching
  // another one.
  foundation::UserDefaults::standard().remove(KWLLanguageSettingsKey);
}

// With KWL_SCREENSHOT_DIR set, two cards with the custom-gift mark, a note and a vote badge
// (option A in Simplified Chinese above, option B in English below) are kept as a PNG.
TEST_F(GiftLinesTest, CardsWithAllTheirMarksDraw) {
  // Sized for two cards with 10 points around them: 10 + 235 + 10 = 255 wide and 10 + 66 + 10 + 66
  // + 10 = 162 high.
  auto backdrop = std::make_shared<ui::View>(ui::Rect{0, 0, 255, 162});
  backdrop->setBackgroundColor(ui::Color::rgb255(70, 90, 110));
  window->addSubview(backdrop);
  struct Card {
    const char* language;
    int option;
    const char* note;
  };
  const Card cards[] = {{"zh-Hans", 0, "生日快乐"}, {"en", 1, "Happy birthday, and many happy returns of the day"}};
  // Hides the fixture's member of the same name. Its size also places the next card, at 10 and
  // then 86 points from the top.
  std::vector<std::shared_ptr<KWLGiftDanmakuCell>> shown;
  for (const Card& c : cards) {
    foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, c.language);
    // Resting left of the backdrop, the card slides in onto it.
    auto card = std::make_shared<KWLGiftDanmakuCell>(ui::Rect{10 - 235, 10 + 76.0 * shown.size(), 235, 66});
    backdrop->addSubview(card);
    auto sender = std::make_shared<KWLUser>();
    sender->setUserName("Mira");
    auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(
        foundation::Value{{"id", 9}, {"type", "user"}, {"url", "gift_heart"}, {"full_description", "送了定制礼物"}});
    auto option =
        KWLBaseModel::objectWithKeyValues<KWLVoteOption>(foundation::Value{{"id", 41}, {"order_no", c.option}});
    card->show(std::make_shared<KWLGiftComboTask>(gift, sender, option, 2, c.note), [] {});
    shown.push_back(card);
  }
  // At 1.31 s the first pop, from 0.7 to 1.3 s, has ended and the second step at 1.8 s has not
  // begun, so the picture catches the counter at rest.
  advanceSeconds(0.7 + 0.61);  // slid in, the first pop over
  ASSERT_EQ(shown[1]->comboText(), "X 1");
  ASSERT_TRUE(shown[1]->giftImageView().image());
  EXPECT_EQ(shown[1]->giftImageView().image()->name(), "gift_heart") << "our catalogue's picture names are pictures of the application";
  ui::Renderer renderer(2);
  renderer.render(*backdrop);
  // Written to the data directory on every run, so the size check does not depend on the
  // environment variable.
  const std::string png = dataRoot().path() + "/gift_line_marks.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 4000u) << "more than blank cards";
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    std::filesystem::create_directories(keep);
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/gift_line_marks.png").ok());
  }
  foundation::UserDefaults::standard().remove(KWLLanguageSettingsKey);
}

}  // namespace
}  // namespace kwltest
