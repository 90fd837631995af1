// The danmaku lane and its chat cells (sizes by type, lines stacking up and fading, the
// gift sound) and room sounds: only plain names play, and each play is recorded with its
// time.
#include <gtest/gtest.h>

#include "models/room/KWLCommentModel.h"
#include "platform/media/SoundPlayer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "room/KWLBroadcastChatCell.h"
#include "room/KWLDanmakuView.h"
#include "room/KWLRoomSound.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

using LaneTest = RoomTest;

// Checks which sound names reach the player, then how chat cells size themselves and how the lane
// stacks and removes them. A gift cell plays its sound while it is being built, so the player's
// shared list of played sounds serves as evidence in both sound tests. The lane builds its own
// cells from comments and moves them as the clock advances.
TEST_F(LaneTest, OnlyPlainSoundNamesPlayAndEachPlayIsRecorded) {
  struct Row {
    const char* name;
    bool played;
  };
  // The refused names cover a relative path, an absolute path, a plain name with no sound behind
  // it, a leading dot and an empty string.
  for (const Row& row : {Row{"gift_chime", true}, Row{"../sounds/gift_chime", false}, Row{"/etc/passwd", false},
                         Row{"missing_sound", false}, Row{".hidden", false}, Row{"", false}}) {
    SCOPED_TRACE(row.name);
    // The list is shared and keeps growing, so it is emptied for each row to count only that row's
    // play.
    media::SoundPlayer::shared().clearPlayedSounds();
    EXPECT_EQ(kwl_playRoomSound(row.name).has_value(), row.played);
    const auto played = media::SoundPlayer::shared().playedSounds();
    ASSERT_EQ(played.size(), row.played ? 1u : 0u);
    if (row.played) {
      EXPECT_EQ(played[0].path, sourceDir() + "/resources/sounds/gift_chime.wav");
      EXPECT_EQ(played[0].time, foundation::Clock::current().now());
    }
  }
}

TEST_F(LaneTest, CellsSizeByTypeAndAGiftCellPlaysItsSound) {
  const double S = ui::Screen::main().bounds().width();
  auto gift = comment(R"({"type": "sponsor_broadcast", "user": {"id": 3, "username": "amy"},
      "extra": {"sponsor_product": {"short_description": "火箭", "n_bars": 10, "sound": "gift_chime"}}})");
  KWLBroadcastChatCell giftCell({}, gift);
  EXPECT_EQ(giftCell.needSize().height, 46);
  // The bound comes to S - 70, or 305 points on a 375-point screen.
  EXPECT_LE(giftCell.needSize().width, S - 185 + 115);
  EXPECT_EQ(giftCell.avatarHeight(), 40);
  EXPECT_TRUE(giftCell.soundID());
  EXPECT_EQ(media::SoundPlayer::shared().playedSounds().size(), 1u);
  ASSERT_TRUE(giftCell.chatAttributedString());
  // Finding the text at position 0 makes this a prefix check, so what follows the gift's name is
  // left open.
  EXPECT_EQ(giftCell.chatAttributedString()->text().rfind("送火箭 ", 0), 0u);

  auto hostile = comment(R"({"type": "sponsor_broadcast", "user": {"id": 3, "username": "amy"},
      "extra": {"sponsor_product": {"sound": "../../../../tmp/x"}}})");
  KWLBroadcastChatCell hostileCell({}, hostile);
  EXPECT_FALSE(hostileCell.soundID());
  // Still the one play from the first gift cell: the refused name added none.
  EXPECT_EQ(media::SoundPlayer::shared().playedSounds().size(), 1u);

  KWLBroadcastChatCell text({}, comment(R"({"type": "text", "body": "hi", "user": {"username": "amy"}})"));
  // The cell was given an empty frame and took its needed size by itself.
  EXPECT_EQ(text.frame().size, text.needSize());
  EXPECT_GT(text.needSize().width, 60);
  EXPECT_EQ(text.needSize().height, 18 + 10);
}

TEST_F(LaneTest, LinesStackUpFromTheBottomAndFade) {
  auto lane = std::make_shared<KWLDanmakuView>(window->bounds());
  window->addSubview(lane);
  auto line = [this](const std::string& body) {
    return comment(R"({"type": "text", "body": ")" + body + R"(", "user": {"username": "amy"}})");
  };
  lane->addDanmakuWithComment(line("one"));
  // Lets the first line settle before the second arrives and pushes it up.
  advanceSeconds(0.3);
  lane->addDanmakuWithComment(line("two"));
  advanceSeconds(0.3);
  ASSERT_EQ(lane->visibleDanmakuArray().size(), 2u);
  // Both references point into the lane's array, so they are used only before the clock runs on
  // and the lines leave it.
  const auto& first = lane->visibleDanmakuArray()[0];
  const auto& second = lane->visibleDanmakuArray()[1];
  const double H = ui::Screen::main().bounds().height();
  // With a height of 667 and cells of 28, the newest line sits at 667 - 60 - 32 = 575 and the
  // older one at 575 - 32 = 543.
  EXPECT_DOUBLE_EQ(second->frame().y(), H - 60 - (second->needSize().height + 4));
  EXPECT_DOUBLE_EQ(first->frame().y(), second->frame().y() - (first->needSize().height + 4));
  // The newer line was already 0.3 s old, so 10 more seconds take both past the end of their fade.
  advanceSeconds(6 + 4);
  EXPECT_TRUE(lane->visibleDanmakuArray().empty()) << "lines fade after 6 s over 4 s";
  EXPECT_TRUE(lane->subviews().empty());
}

}  // namespace
}  // namespace kwltest
