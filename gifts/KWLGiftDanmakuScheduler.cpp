/*
 * Queues gift tasks on two lines and decides when each is shown. addNewTask picks a line and
 * queues the task, and autoLoadTaskAtLine takes the oldest one when the lane reports the line
 * free. lineDone and animationDone drive the queues onward, so each showing has to be reported
 * back as ended.
 */
#include "gifts/KWLGiftDanmakuScheduler.h"

#include <algorithm>

#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"

namespace {

std::optional<std::int64_t> senderOf(const KWLGiftComboTask& task) {
  return task.giftSender() ? task.giftSender()->userID() : std::nullopt;
}

}  // namespace

bool KWLGiftDanmakuScheduler::isPrecious(const KWLGiftComboTask& task) {
  if (!task.gift() || !task.gift()->giftAnimationName()) return false;
  const std::string& code = *task.gift()->giftAnimationName();
  return code == "aircraft" || code == "castle" || code == "sea_island" || code == "ship";
}

int KWLGiftDanmakuScheduler::lineFor(std::optional<std::int64_t> senderID) const {
  // A known sender keeps their line however long its queue is; the counts decide only for the
  // others.
  if (senderID) {
    if (lane_.lineSenderID(0) == senderID) return 0;
    if (lane_.lineSenderID(1) == senderID) return 1;
  }
  return comboCount_[0] > comboCount_[1] ? 1 : 0;
}

void KWLGiftDanmakuScheduler::addNewTask(const std::shared_ptr<KWLGiftComboTask>& task) {
  if (!task || !task->gift() || !task->giftSender()) return;
  lane_.setHidden(false);
  addTask(task, lineFor(senderOf(*task)));
}

void KWLGiftDanmakuScheduler::addTask(const std::shared_ptr<KWLGiftComboTask>& task, int line) {
  auto& queue = queues_[static_cast<std::size_t>(line)];
  auto& count = comboCount_[static_cast<std::size_t>(line)];
  queue.push_back(task);
  count += task->comboCount();
  while (queue.size() > kMaxWaitingPerLine) {
    count = std::max<std::int64_t>(count - queue.front()->comboCount(), 0);
    queue.pop_front();
  }
  autoLoadTask();
}

void KWLGiftDanmakuScheduler::autoLoadTask() {
  autoLoadTaskAtLine(0);
  autoLoadTaskAtLine(1);
}

void KWLGiftDanmakuScheduler::autoLoadTaskAtLine(int line) {
  auto& queue = queues_[static_cast<std::size_t>(line)];
  if (!lane_.isLineFree(line) || queue.empty()) return;
  const auto task = queue.front();
  queue.pop_front();
  if (!isPrecious(*task)) {
    lane_.showTask(task, line);
    return;
  }
  // A precious gift is shown once per piece: with a count of 3 and nothing playing, the first
  // piece starts and two wait. A count below 1 still gives one showing.
  const std::int64_t showings = std::max<std::int64_t>(task->comboCount(), 1);
  task->resetComboCount(1);
  for (std::int64_t i = 0; i < showings; ++i) {
    if (showingPrecious_) {
      if (preciousQueue_.size() >= kMaxPreciousWaiting) preciousQueue_.pop_front();
      preciousQueue_.push_back(task);
      continue;
    }
    showingPrecious_ = true;
    shouldPause_ = true;
    lane_.showTask(task, line);
    currentPreciousTask_ = task;
    precious_.startAnimation(*task->gift()->giftAnimationName(), task);
  }
}

void KWLGiftDanmakuScheduler::lineDone(int line, const std::shared_ptr<KWLGiftComboTask>& task) {
  if (line != 0 && line != 1) return;
  auto& count = comboCount_[static_cast<std::size_t>(line)];
  // Held at zero because a card still running when clearDanmaku resets the counts reports its end
  // later.
  count = std::max<std::int64_t>(count - (task ? task->comboCount() : 0), 0);
  if (!shouldPause_) autoLoadTaskAtLine(line);
}

void KWLGiftDanmakuScheduler::animationDone() {
  showingPrecious_ = false;
  std::deque<std::shared_ptr<KWLGiftComboTask>> waiting;
  // Emptied by the swap before the loop, since addNewTask can put tasks back into preciousQueue_.
  waiting.swap(preciousQueue_);
  for (const auto& task : waiting) addNewTask(task);
  shouldPause_ = false;
  lane_.enableCombo();
  autoLoadTask();
}

void KWLGiftDanmakuScheduler::clearDanmaku() {
  // Stops the counting of cards already on screen; the next animationDone lifts that stop.
  lane_.disableCombo();
  for (auto& queue : queues_) queue.clear();
  comboCount_ = {0, 0};
  preciousQueue_.clear();
  lane_.setHidden(true);
}
