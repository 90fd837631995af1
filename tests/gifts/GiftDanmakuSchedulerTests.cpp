// The order in which gift lines and precious animations are shown: line choice by sender
// and running counts, a sender kept to one line, precious gifts of several pieces played one
// after another, and nothing of one room's precious queue played in the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gifts/KWLGiftDanmakuScheduler.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "platform/foundation/Json.h"

namespace {

// Two cards that stay busy until the test lets them go.
class RecordingLane : public KWLGiftDanmakuScheduler::Lane {
 public:
  bool isLineFree(int line) const override { return !busy[line]; }
  std::optional<std::int64_t> lineSenderID(int line) const override { return sender[line]; }
  void showTask(const std::shared_ptr<KWLGiftComboTask>& task, int line) override {
    busy[line] = true;
    sender[line] = task->giftSender()->userID();
    shown.push_back(std::to_string(line) + ":" + *task->gift()->giftDescription());
  }
  void enableCombo() override {}
  void disableCombo() override {}
  void setHidden(bool h) override { hidden = h; }

  bool busy[2] = {false, false};
  std::optional<std::int64_t> sender[2];
  std::vector<std::string> shown;
  bool hidden = true;
};

class RecordingLayer : public KWLGiftDanmakuScheduler::PreciousLayer {
 public:
  void startAnimation(const std::string& code, const std::shared_ptr<KWLGiftComboTask>&) override {
    started.push_back(code);
  }
  std::vector<std::string> started;
};

std::shared_ptr<KWLGiftComboTask> task(std::int64_t sender, const std::string& name, std::int64_t count,
                                       const std::string& code = "") {
  auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(
      foundation::Value{{"id", 1}, {"description", name}, {"animation_code", code}});
  auto user = std::make_shared<KWLUser>();
  user->setUserID(sender);
  return std::make_shared<KWLGiftComboTask>(gift, user, nullptr, count, "");
}

struct Fixture {
  RecordingLane lane;
  RecordingLayer layer;
  KWLGiftDanmakuScheduler scheduler{lane, layer};
  // The card of `line` leaves and the line reports it done.
  void finish(int line, const std::shared_ptr<KWLGiftComboTask>& t) {
    lane.busy[line] = false;
    scheduler.lineDone(line, t);
  }
};

TEST(GiftDanmakuScheduler, ANewSenderTakesTheLineWithTheSmallerRunningCount) {
  struct Row {
    std::int64_t line0;
    std::int64_t line1;
    int expected;
  };
  for (const Row& row : {Row{3, 3, 0}, Row{4, 3, 1}, Row{2, 3, 0}}) {
    Fixture f;
    f.lane.busy[0] = f.lane.busy[1] = true;  // keep the counts queued
    f.scheduler.addNewTask(task(1, "a", row.line0));
    f.lane.sender[0] = 1;
    f.lane.sender[1] = 2;
    f.scheduler.addNewTask(task(2, "b", row.line1));
    EXPECT_EQ(f.scheduler.lineFor(99), row.expected) << row.line0 << " vs " << row.line1;
  }
}

TEST(GiftDanmakuScheduler, ASenderKeepsToTheLineThatShowedThemLast) {
  Fixture f;
  const auto first = task(7, "rose", 3);
  f.scheduler.addNewTask(first);
  f.scheduler.addNewTask(task(7, "heart", 1));
  EXPECT_EQ(f.lane.shown, std::vector<std::string>{"0:rose"}) << "the second waits although line 1 is free";
  EXPECT_EQ(f.scheduler.queuedOnLine(0), 1u);
  f.finish(0, first);
  EXPECT_EQ(f.lane.shown, (std::vector<std::string>{"0:rose", "0:heart"}));
  EXPECT_EQ(f.scheduler.lineComboCount(0), 1);
  EXPECT_FALSE(f.lane.hidden);
}

TEST(GiftDanmakuScheduler, APreciousGiftOfSeveralPiecesPlaysOnceForEach) {
  Fixture f;
  const auto castle = task(5, "castle", 3, "castle");
  f.scheduler.addNewTask(castle);
  EXPECT_EQ(f.layer.started, std::vector<std::string>{"castle"});
  EXPECT_EQ(f.scheduler.preciousWaiting(), 2u);
  for (int played = 2; played <= 3; ++played) {
    f.finish(0, castle);  // paused: the line takes nothing while the animation plays
    f.scheduler.animationDone();
    EXPECT_EQ(f.layer.started.size(), static_cast<std::size_t>(played));
  }
  f.finish(0, castle);
  f.scheduler.animationDone();
  EXPECT_FALSE(f.scheduler.showingPrecious());
  EXPECT_EQ(f.lane.shown, (std::vector<std::string>{"0:castle", "0:castle", "0:castle"}));
  EXPECT_EQ(castle->comboCount(), 1);
}

TEST(GiftDanmakuScheduler, AnOrdinaryCodeIsAnOrdinaryLine) {
  Fixture f;
  f.scheduler.addNewTask(task(5, "balloon", 2, "balloon"));
  EXPECT_TRUE(f.layer.started.empty());
  EXPECT_EQ(f.lane.shown, std::vector<std::string>{"0:balloon"});
}

TEST(GiftDanmakuScheduler, LeavingTheRoomDropsThePreciousGiftsStillWaiting) {
  Fixture f;
  const auto ship = task(5, "ship", 3, "ship");
  f.scheduler.addNewTask(ship);
  ASSERT_EQ(f.scheduler.preciousWaiting(), 2u);
  f.scheduler.clearDanmaku();
  EXPECT_TRUE(f.lane.hidden);
  f.lane.busy[0] = false;
  f.scheduler.animationDone();  // the animation that was playing runs out
  EXPECT_EQ(f.layer.started.size(), 1u) << "nothing of the last room plays in the next";
  EXPECT_EQ(f.lane.shown.size(), 1u);
  EXPECT_TRUE(f.lane.hidden);
}

TEST(GiftDanmakuScheduler, WhatWaitsIsBoundedAcrossReplies) {
  // A server that keeps sending: twenty replies of fifty events while both cards stay up,
  // and precious gifts of 999 pieces while an animation plays.
  Fixture f;
  f.lane.busy[0] = f.lane.busy[1] = true;
  for (int reply = 0; reply < 20; ++reply) {
    for (int event = 0; event < 50; ++event) f.scheduler.addNewTask(task(1000 + event, "rose", 999));
  }
  for (int line : {0, 1}) {
    EXPECT_LE(f.scheduler.queuedOnLine(line), KWLGiftDanmakuScheduler::kMaxWaitingPerLine);
    EXPECT_EQ(f.scheduler.lineComboCount(line), static_cast<std::int64_t>(f.scheduler.queuedOnLine(line)) * 999)
        << "the running count is what waits";
  }
  EXPECT_EQ(f.scheduler.queuedOnLine(0) + f.scheduler.queuedOnLine(1), 2 * KWLGiftDanmakuScheduler::kMaxWaitingPerLine);

  Fixture g;
  for (int reply = 0; reply < 3; ++reply) g.scheduler.addNewTask(task(5, "castle", 999, "castle"));
  g.lane.busy[0] = false;
  g.scheduler.lineDone(0, nullptr);
  g.lane.busy[1] = false;
  g.scheduler.lineDone(1, nullptr);
  EXPECT_LE(g.scheduler.preciousWaiting(), KWLGiftDanmakuScheduler::kMaxPreciousWaiting);
  // Each end of an animation plays the next and keeps the bound.
  for (int played = 0; played < 5; ++played) {
    g.lane.busy[0] = g.lane.busy[1] = false;
    g.scheduler.animationDone();
    EXPECT_LE(g.scheduler.preciousWaiting(), KWLGiftDanmakuScheduler::kMaxPreciousWaiting);
    for (int line : {0, 1}) EXPECT_LE(g.scheduler.queuedOnLine(line), KWLGiftDanmakuScheduler::kMaxWaitingPerLine);
  }
  EXPECT_EQ(g.layer.started.size(), 6u);
}

}  // namespace
