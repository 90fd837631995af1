// The small views and texts of the feeds: a broadcast's type label and information line by
// its type, the card grid's label buttons (heights, reuse, the tapped label), the following
// feed's footer row whose rank button acts once per tap however often the row is reused,
// the live card's taps that belong to its item, and the recent feed's blank view.
#include <gtest/gtest.h>

#include <optional>

#include "discovery/cells/KWLBroadcast+KWLDisplay.h"
#include "discovery/cells/KWLHomePageLiveFooterCell.h"
#include "discovery/cells/KWLLiveCardCell.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/feeds/KWLBlankView.h"
#include "discovery/labels/KWLLiveTagCell.h"
#include "models/app/KWLBroadcast.h"
#include "models/discovery/KWLTag.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "tests/discovery/FeedTestSupport.h"

namespace kwltest {
namespace {

// Decodes broadcasts and labels from JSON, hands them to the feeds' small views and text helpers,
// and compares the texts, frames and callbacks that come out. The reuse tests configure one object
// several times before acting on it, so that anything left from an earlier use would show in the
// result. The live card test also needs the fixture's window, clock and main queue, because its
// pop-in runs over time and its state is read from the item's view model.
std::shared_ptr<KWLBroadcast> broadcast(const std::string& json) {
  return KWLBaseModel::objectWithKeyValues<KWLBroadcast>(foundation::parseJson(json).value());
}

// Ids and names count from 1, so labels(3) carries ids 1, 2 and 3 and the button at index 2 stands
// for id 3. A count of 0 gives an empty list.
std::vector<std::shared_ptr<KWLTag>> labels(int count) {
  std::vector<std::shared_ptr<KWLTag>> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(KWLBaseModel::objectWithKeyValues<KWLTag>(
        foundation::Value{{"id", i + 1}, {"name", "label " + std::to_string(i + 1)}}));
  }
  return out;
}

class FeedCellTest : public FeedTest {};

TEST_F(FeedCellTest, TheTypeLabelAndTheInformationLineFollowTheBroadcastsType) {
  struct Row {
    const char* json;
    unsigned long style;
    const char* typeLabel;
    // No value means that no line at all is expected, which is a different result from a line with
    // empty text.
    std::optional<std::string> info;
  };
  // Ids 3 and 4 hold the same data and differ only in style: style 1 puts the distance in the
  // label, style 0 the word 附近. An empty distance and a missing one both give 附近 in the label, but
  // in the information line the empty one leaves just the space while the missing one gives the
  // word.
  const Row rows[] = {
      {R"({"id": 1, "type": "public"})", 1, "关注", std::nullopt},
      {R"({"id": 2, "type": "conversation", "conversation": {"name": "夜聊群"}})", 1, "群播", " 夜聊群"},
      {R"({"id": 3, "type": "nearby", "display_distance": "2.4km"})", 1, "2.4km", " 2.4km"},
      {R"({"id": 4, "type": "nearby", "display_distance": "2.4km"})", 0, "附近", " 2.4km"},
      {R"({"id": 5, "type": "nearby", "display_distance": ""})", 1, "附近", " "},
      {R"({"id": 6, "type": "nearby"})", 1, "附近", " 附近"},
      {R"({"id": 7, "type": "nearby"})", 2, "", " 附近"},
      {R"({"id": 8, "type": "shared", "shared_by_user": {"id": 9, "username": "阿杰"}})", 1, "", "阿杰分享了直播"},
      {R"({"id": 9, "type": "something new"})", 1, "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    const auto live = broadcast(row.json);
    EXPECT_EQ(kwl_attributedLiveTypeWithFontSize(*live, 12, row.style).text(), row.typeLabel);
    const auto info = kwl_attributedLiveInfo(*live);
    // This has to stop the row on a mismatch, because the check below reads row.info, which must
    // then hold a text.
    ASSERT_EQ(info.has_value(), row.info.has_value());
    // Nearby and group lines start with their icon (an attachment, not text).
    if (info) {
      EXPECT_NE(info->text().find(*row.info), std::string::npos) << info->text();
    }
  }
  EXPECT_EQ(kwl_broadcastTypeStringForType(0), "public");
  EXPECT_EQ(kwl_broadcastTypeStringForType(1), "conversation");
  EXPECT_EQ(kwl_broadcastTypeStringForType(2), std::nullopt);
}

TEST_F(FeedCellTest, LabelButtonsComeInRowsOfTwoAreReplacedOnReuseAndRunTheActionWithTheirLabel) {
  // Rows are 44 high with 5 between them, so n rows take 44n + 5(n - 1). Five labels make 3 rows,
  // 132 + 10 = 142; eleven make 6 rows, 264 + 25 = 289. An empty list gives a tiny height instead
  // of 0.
  const std::pair<int, double> heights[] = {{0, 0.0001}, {1, 44}, {2, 44}, {3, 93}, {4, 93}, {5, 142}, {11, 289}};
  for (const auto& [count, height] : heights) {
    EXPECT_DOUBLE_EQ(KWLLiveTagCell::cellHeightWithArray(labels(count)), height) << count << " labels";
  }
  auto cell = std::make_shared<KWLLiveTagCell>();
  std::vector<std::int64_t> tapped;
  const auto action = [&](const std::shared_ptr<KWLTag>& tag) { tapped.push_back(tag->tagID().value_or(0)); };
  cell->updateWithArray(labels(5), action);
  cell->updateWithArray(labels(3), action);  // the same cell shown for another item
  ASSERT_EQ(cell->buttons().size(), 3u);
  std::size_t shown = 0;
  // Counts the views really in the cell, one level below the content view's own subviews. Buttons
  // left from the first update would raise the sum to 8 even if buttons() listed just the new
  // three.
  for (const auto& view : cell->contentView().subviews()) shown += view->subviews().size();
  EXPECT_EQ(shown, 3u) << "the earlier buttons are gone";
  // Index 2 begins the second row: y is one row and one gap, 44 + 5 = 49, and the width is what
  // three gaps of 5 leave for two buttons, (375 - 15) / 2 = 180.
  EXPECT_EQ(cell->buttons()[2]->frame(), (ui::Rect{5, 49, (375 - 15) / 2.0, 44}));
  cell->buttons()[2]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(tapped, (std::vector<std::int64_t>{3}));
}

TEST_F(FeedCellTest, AReusedFooterRowsRankButtonActsOncePerTap) {
  KWLHomePageLiveFooterCell footer("KWLHomePageLiveFooterCell");
  EXPECT_EQ(footer.rankButton().titleForState(ui::ControlStates::Normal), "去排行榜发现更多用户 »");
  int pushes = 0;
  for (int shown = 0; shown < 3; ++shown) {
    // Reuse has to drop the actions added before it. Three rounds add three actions, and without
    // this step one tap would push three times; callers therefore add their action after this
    // call.
    footer.prepareForReuse();
    footer.rankButton().addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++pushes; });
  }
  footer.rankButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(pushes, 1);
}

TEST_F(FeedCellTest, ACardCarriesTheTapsOfTheItemItShowsAndPopsInOncePerItem) {
  auto first = KWLLiveCardCellViewModel::initWithLive(broadcast(broadcastJson(1)));
  auto second = KWLLiveCardCellViewModel::initWithLive(broadcast(broadcastJson(2)));
  auto label = KWLLiveCardCellViewModel::initWithArray(labels(2));
  EXPECT_FALSE(label->tapUsername()) << "a label item has no broadcaster to tap";
  ASSERT_TRUE(first->tapUsername() && first->tapUserAvatar());
  // Each item has a recognizer of its own, so comparing pointers below tells whose taps the card
  // carries.
  EXPECT_NE(first->tapUsername(), second->tapUsername());

  auto card = std::make_shared<KWLLiveCardCell>();
  window->addSubview(card);
  card->addTapUsernameGesture(first->tapUsername());
  card->addTapUserAvatarGesture(first->tapUserAvatar());
  card->setViewModel(first);
  card->addTapUsernameGesture(second->tapUsername());  // reused for the second item
  card->addTapUserAvatarGesture(second->tapUserAvatar());
  card->setViewModel(second);
  EXPECT_EQ(card->tapUsername(), second->tapUsername());
  EXPECT_EQ(card->tapUserAvatar(), second->tapUserAvatar());

  card->startAppearAnimationIfNeeded();
  // The running and finished flags live in the item's view model and not in the card, so a reused
  // card starts the pop-in for the item it shows now and leaves the earlier item untouched.
  EXPECT_TRUE(second->isAppearAnimationRunning());
  EXPECT_FALSE(first->isAppearAnimationRunning());
  // Moves the clock past the animation and then drains the main queue, so that its completion has
  // run before the flags are read.
  advanceSeconds(0.3);
  drainMainQueue();
  EXPECT_TRUE(second->isAppearAnimationFinished());
  EXPECT_FALSE(second->isAppearAnimationRunning());
  EXPECT_DOUBLE_EQ(card->transform().a, 1);
  card->startAppearAnimationIfNeeded();
  EXPECT_FALSE(second->isAppearAnimationRunning()) << "an item pops in once";
}

TEST_F(FeedCellTest, TheRecentFeedsBlankViewIsThePictureWithItsPromptBoxHidden) {
  KWLBlankView blank({0, 0, 375, 300});
  // The view is in no window here, so layout is run by hand before the picture's frame is read.
  blank.layoutIfNeeded();
  EXPECT_TRUE(blank.buttonView().isHidden());
  EXPECT_TRUE(blank.descriptionLabel().text().empty());
  EXPECT_EQ(blank.promptLabel().text(), "关注的人都没有在直播");
  EXPECT_EQ(blank.hotButton().titleForState(ui::ControlStates::Normal), "查看最热直播");
  EXPECT_EQ(blank.backgroundImageView().frame().height(), 210);
  int shown = 0;
  blank.showHot();  // no block: nothing
  blank.setShowHotBlock([&] { ++shown; });
  // This button answers to TouchDown, unlike the other buttons in these tests. The earlier
  // showHot() call had no block to run, so the count of 1 comes from this press alone.
  blank.hotButton().sendActionsForControlEvents(ui::ControlEvent::TouchDown);
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace kwltest
