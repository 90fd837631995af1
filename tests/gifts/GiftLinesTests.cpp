// Gift lines on the manual clock: what a card shows at each moment of its combo timeline,
// and when its line takes the next gift of the same sender.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/modelbase/KWLBaseModel.h"
#include "app/models/KWLUser.h"
#include "gifts/KWLGiftDanmakuCell.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "gifts/models/KWLGift.h"
#include "gifts/models/KWLGiftComboTask.h"
#include "platform/foundation/Json.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

class GiftLinesTest : public AppUiTest {
 protected:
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
    auto at = [&](double t) {
      advanceSeconds(t - now);
      now = t;
    };
    for (std::size_t k = 0; k < row.steps.size(); ++k) {
      at(row.steps[k] - 0.01);
      EXPECT_EQ(card->comboText(), k == 0 ? "" : "X " + std::to_string(k));
      at(row.steps[k] + 0.01);
      EXPECT_EQ(card->comboText(), "X " + std::to_string(k + 1));
    }
    at(row.emptied - 0.01);
    EXPECT_EQ(card->comboText(), "X " + std::to_string(row.steps.size()));
    EXPECT_TRUE(card->animatingCombo());
    at(row.emptied + 0.01);
    EXPECT_EQ(card->comboText(), "");
    at(row.emptied + KWLGiftDanmakuCell::kSlideOutSeconds + 0.01);
    EXPECT_FALSE(card->animatingCombo());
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
  EXPECT_EQ(shown.size(), 2u);
  advanceSeconds(0.02);
  EXPECT_EQ(shown.back(), "user1:2");
  EXPECT_EQ(c->cell(0)->giftText(), "heart");
}

TEST_F(GiftLinesTest, LeavingTheRoomStopsTheCountAndHidesTheLines) {
  auto c = lines();
  c->addNewTask(task(1, 50, {{"full_description", "rose"}}));
  advanceSeconds(0.71);
  EXPECT_EQ(c->cell(0)->comboText(), "X 1");
  c->clearDanmaku();
  EXPECT_TRUE(c->view()->isHidden());
  advanceSeconds(1.1);
  EXPECT_EQ(c->cell(0)->comboText(), "X 1") << "no further step";
  c->addNewTask(task(2, 1, {{"full_description", "star"}}));
  EXPECT_FALSE(c->view()->isHidden());
}

}  // namespace
}  // namespace kwltest
