#pragma once
// The gift lines of a live room: two cards at the lower left (line 0 the lower one) that
// show each gift with its sender and count its combo, and the order of showings kept by the
// scheduler (a sender on one line, precious gifts one animation per piece). Each gift shown
// on a line is handed to the owner's block, which puts it in the room's list. A card reports
// its line done 0.8 s after it has slid out. The cards (235 x 66) rest with their right edge
// on the view's left edge and slide in over it; line 0's card has its bottom on the view's
// bottom, line 1's its bottom 10 points above line 0's card. Main queue only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gifts/KWLGiftDanmakuScheduler.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ViewController.h"

class KWLGiftComboTask;
class KWLGiftDanmakuCell;
class KWLGiftPreciousView;
class KWLUser;

class KWLGiftDanmakuController : public ui::ViewController,
                                 public KWLGiftDanmakuScheduler::Lane,
                                 public KWLGiftDanmakuScheduler::PreciousLayer {
 public:
  static constexpr double kLineDoneDelaySeconds = 0.8;
  static constexpr double kLineGap = 10;

  KWLGiftDanmakuController();
  ~KWLGiftDanmakuController() override;
  void loadView() override;
  void viewDidLayoutSubviews() override;

  void addNewTask(const std::shared_ptr<KWLGiftComboTask>& task);
  void clearDanmaku();
  // Called for each gift shown on a line, with its task (the list line of the room).
  void setTaskShown(std::function<void(const std::shared_ptr<KWLGiftComboTask>&)> block) {
    taskShown_ = std::move(block);
  }
  // Called with the sender when a card's sender or the top text of a precious gift's run is
  // touched (the owner opens the sender's profile card).
  void setUserTouched(std::function<void(const std::shared_ptr<KWLUser>&)> block) { userTouched_ = std::move(block); }
  // The task whose run started last; kept after the run.
  const std::shared_ptr<KWLGiftComboTask>& currentPreciousTask() const { return currentPreciousTask_; }
  // The full-screen layer of precious gifts, laid over the whole screen.
  const std::shared_ptr<KWLGiftPreciousView>& preciousView() const { return preciousView_; }
  // "<sender> 送<gift>", the precious layer's top text: the name gold, the gift part white,
  // over a dark shadow.
  static ui::AttributedString preciousTopInfo(const KWLGiftComboTask& task);

  const KWLGiftDanmakuScheduler& scheduler() const { return scheduler_; }
  const std::shared_ptr<KWLGiftDanmakuCell>& cell(int line) const { return cells_.at(static_cast<std::size_t>(line)); }

  // The lane, for the scheduler.
  bool isLineFree(int line) const override;
  std::optional<std::int64_t> lineSenderID(int line) const override;
  void showTask(const std::shared_ptr<KWLGiftComboTask>& task, int line) override;
  void enableCombo() override;
  void disableCombo() override;
  void setHidden(bool hidden) override;
  void startAnimation(const std::string& code, const std::shared_ptr<KWLGiftComboTask>& task) override;

 private:
  void ensureCells();
  void hidePreciousViewIfNeeded();

  KWLGiftDanmakuScheduler scheduler_{*this, *this};
  std::array<std::shared_ptr<KWLGiftDanmakuCell>, 2> cells_;
  std::array<std::optional<std::int64_t>, 2> senders_;
  std::function<void(const std::shared_ptr<KWLGiftComboTask>&)> taskShown_;
  std::shared_ptr<KWLGiftPreciousView> preciousView_;
  std::shared_ptr<KWLGiftComboTask> currentPreciousTask_;
  std::function<void(const std::shared_ptr<KWLUser>&)> userTouched_;
};
