// The room's comment list: the 200-line cap, gift events left out, the auto-scroll pause
// while the user drags, clearing, taps on lines, and bursts of long lines measured within
// each frame's budget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "room/KWLBroadcastCommentCell.h"
#include "room/KWLBroadcastCommentCellDelegate.h"
#include "room/KWLCommentTableViewController.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

class TapRecorder : public KWLBroadcastCommentCellDelegate {
 public:
  void commentCellShowCard(const std::shared_ptr<KWLUser>& user) override {
    taps.push_back("card:" + std::to_string(user->userID().value_or(-1)));
  }
  void commentCellSkipURL(const std::string& url) override { taps.push_back("url:" + url); }
  std::vector<std::string> taps;
};

class CommentListTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    list = std::make_shared<KWLCommentTableViewController>();
    window->setRootViewController(list);
    list->loadViewIfNeeded();
    list->view()->setFrame({0, 400, 285, 200});
    list->setCommentTableCellDelegate(taps);
  }
  void append(const std::string& body, const std::string& type = "text") {
    list->appendComment(comment(R"({"type": ")" + type + R"(", "body": ")" + body +
                                R"(", "user": {"id": 7, "username": "amy"}})"));
  }
  std::vector<std::string> bodies() {
    std::vector<std::string> out;
    for (const auto& c : list->commentMutArray()) out.push_back(c->commentBody().value_or(""));
    return out;
  }
  double bottomGap() {
    auto table = list->tableView();
    return table->contentSize().height - (table->contentOffset().y + table->bounds().height());
  }

  std::shared_ptr<KWLCommentTableViewController> list;
  std::shared_ptr<TapRecorder> taps = std::make_shared<TapRecorder>();
};

TEST_F(CommentListTest, HoldsAtMostTwoHundredLinesAndNeverGiftEvents) {
  struct Row {
    int appended;
    std::size_t kept;
    const char* oldest;
  };
  for (const Row& row : {Row{200, 200, "0"}, Row{201, 101, "100"}, Row{301, 201 - 100, "200"}}) {
    list->clearComment();
    for (int i = 0; i < row.appended; ++i) append(std::to_string(i));
    drainMainQueue();
    ASSERT_EQ(list->commentMutArray().size(), row.kept) << row.appended;
    EXPECT_EQ(bodies().front(), row.oldest);
    EXPECT_EQ(bodies().back(), std::to_string(row.appended - 1));
  }
  list->clearComment();
  append("gift event", "sponsor_broadcast");
  append("gift line", "sponsor_broadcast_clicent");
  drainMainQueue();
  EXPECT_EQ(bodies(), std::vector<std::string>{"gift line"});
  EXPECT_EQ(list->tableView()->numberOfRows(0), 1);
}

TEST_F(CommentListTest, ClearThenAppendShowsOnlyTheNewLine) {
  append("old");
  list->clearComment();
  append("new");
  drainMainQueue();
  EXPECT_EQ(bodies(), std::vector<std::string>{"new"});
}

TEST_F(CommentListTest, DraggingPausesAutoScrollUntilOneAndAHalfSecondsAfterIt) {
  for (int i = 0; i < 30; ++i) append("line " + std::to_string(i));
  drainMainQueue();
  advanceSeconds(1);  // the scroll animation ends
  EXPECT_NEAR(bottomGap(), 0, 1);

  // A slow drag: the list stops where the finger leaves it.
  ui::EventSynthesizer::drag(*window, {100, 450}, {100, 570}, 30, 1.5);
  EXPECT_FALSE(list->isScrollToEnd());
  EXPECT_TRUE(list->isTasking());
  advanceSeconds(0.2);
  EXPECT_FALSE(list->isScrollToEnd());
  append("while reading");
  drainMainQueue();
  advanceSeconds(0.5);
  EXPECT_GT(bottomGap(), 50) << "a new line does not take the reader to the end";

  // A new drag within the 1.5 s cancels the pending re-enable (the first drag's would have
  // come during this one); the re-enable follows 1.5 s after the drag or its deceleration.
  ui::EventSynthesizer::drag(*window, {100, 450}, {100, 520}, 30, 1.5);
  advanceSeconds(1.4);
  EXPECT_FALSE(list->isScrollToEnd());
  for (int i = 0; i < 50 && !list->isScrollToEnd(); ++i) advanceSeconds(0.1);
  EXPECT_TRUE(list->isScrollToEnd());
  append("after reading");
  drainMainQueue();
  advanceSeconds(1);
  EXPECT_NEAR(bottomGap(), 0, 1) << "the next line scrolls to the end";
}

TEST_F(CommentListTest, TapsReportSendersAndLinks) {
  list->appendComment(comment(R"({"type": "system", "body": "no link"})"));
  list->appendComment(comment(R"({"type": "system", "body": "link", "extra": {"url": "https://example.org"}})"));
  list->appendComment(comment(R"({"type": "text", "body": "anonymous", "user": {"username": "x"}})"));
  list->appendComment(comment(R"({"type": "text", "body": "amy", "user": {"id": 7, "username": "amy"}})"));
  drainMainQueue();
  advanceSeconds(1);
  for (long row = 0; row < 4; ++row) {
    auto cell = std::dynamic_pointer_cast<KWLBroadcastCommentCell>(list->tableView()->cellForRow({0, row}));
    ASSERT_TRUE(cell) << row;
    cell->coverBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  }
  EXPECT_EQ(taps->taps, (std::vector<std::string>{"url:https://example.org", "card:7"}));
}

// A busy room: 20 senders' lines of the server's 2,000 characters arrive in one turn. No frame
// lays out more than the budget's characters, and every line is listed, in order, and shown.
TEST_F(CommentListTest, BurstOfLongLinesIsMeasuredWithinEachFramesBudget) {
  struct Case {
    const char* name;
    std::string body;
  };
  std::string cjk;
  for (int i = 0; i < 1995; ++i) cjk += "\xe5\xad\x97";
  std::string words;
  for (int i = 0; i < 398; ++i) words += "word ";
  for (const Case& c : {Case{"letters", std::string(1995, 'x')}, Case{"words", words}, Case{"CJK", cjk}}) {
    SCOPED_TRACE(c.name);
    ui::TextLayout::clearCache();
    list->clearComment();
    drainMainQueue();
    ui::Renderer frames(1);
    window->layoutIfNeeded();
    frames.render(*window);
    // A turn: what arrived, the ready tasks, then the frame.
    auto turn = [&](const std::function<void()>& arrive) {
      const std::uint64_t before = ui::TextLayout::charactersLaidOut();
      if (arrive) arrive();
      drainMainQueue();
      window->layoutIfNeeded();
      frames.render(*window);
      return ui::TextLayout::charactersLaidOut() - before;
    };
    std::uint64_t most = turn([&] {
      for (int i = 0; i < 20; ++i) {
        list->appendComment(comment(R"({"type": "text", "body": ")" + std::to_string(10 + i) + c.body +
                                    R"(", "user": {"id": )" + std::to_string(100 + i) + R"(, "username": "sender)" +
                                    std::to_string(i) + R"("}})"));
      }
    });
    int turns = 1;
    for (; turns < 200 && list->linesToMeasure() > 0; ++turns) most = std::max(most, turn(nullptr));
    EXPECT_LE(most, std::uint64_t(KWLCommentTableViewController::kMeasuringWorkPerFrame));
    EXPECT_GE(turns, 5) << "the burst is spread over frames";
    ASSERT_EQ(list->linesToMeasure(), 0u);
    ASSERT_EQ(bodies().size(), 20u);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(bodies()[std::size_t(i)].substr(0, 2), std::to_string(10 + i));
      EXPECT_GT(list->commentMutArray()[std::size_t(i)]->commentHeight(), 10 * 18) << i;
      EXPECT_TRUE(list->commentMutArray()[std::size_t(i)]->commentAttributedString()) << i;
    }
    // The list follows the newest line, whose row shows its text.
    advanceSeconds(1);
    turn(nullptr);
    EXPECT_NEAR(bottomGap(), 0, 1);
    auto last = std::dynamic_pointer_cast<KWLBroadcastCommentCell>(list->tableView()->cellForRow({0, 19}));
    ASSERT_TRUE(last);
    EXPECT_NE(last->chatLabel().text().find("sender19"), std::string::npos);
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR"); keep && c.name == std::string("letters")) {
      // The lines are white over the room's picture: a dark window stands in for it.
      window->setBackgroundColor(ui::Color::rgb255(40, 44, 52));
      ui::Renderer shot(2);
      shot.render(*window);
      ASSERT_TRUE(shot.writePng(std::string(keep) + "/room-comment-burst.png").ok());
    }
  }
}

}  // namespace
}  // namespace kwltest
