#pragma once
// Which gift line shows which gift when: two line queues, a running combo count per line,
// a sender kept to the line that showed them last, and the queue of precious gifts whose
// full-screen animations play one after another while the lines pause. The lane (the two
// cards) and the full-screen layer are reached through the two small interfaces below, so
// the order of showings can be followed without views. Main queue only.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class KWLGiftComboTask;

class KWLGiftDanmakuScheduler {
 public:
  // Bounds on what waits, whatever the server sends over any number of replies: beyond them
  // the oldest waiting showing is dropped (its count leaves the line's running count).
  static constexpr std::size_t kMaxWaitingPerLine = 100;
  static constexpr std::size_t kMaxPreciousWaiting = 50;

  // The two cards: line 0 is the lower one.
  class Lane {
   public:
    virtual ~Lane() = default;
    virtual bool isLineFree(int line) const = 0;
    // The sender of the task the line showed last, kept after its card has left.
    virtual std::optional<std::int64_t> lineSenderID(int line) const = 0;
    virtual void showTask(const std::shared_ptr<KWLGiftComboTask>& task, int line) = 0;
    virtual void enableCombo() = 0;
    virtual void disableCombo() = 0;
    virtual void setHidden(bool hidden) = 0;
  };
  // The full-screen layer; it reports the end of each animation with animationDone().
  class PreciousLayer {
   public:
    virtual ~PreciousLayer() = default;
    virtual void startAnimation(const std::string& code, const std::shared_ptr<KWLGiftComboTask>& task) = 0;
  };

  KWLGiftDanmakuScheduler(Lane& lane, PreciousLayer& precious) : lane_(lane), precious_(precious) {}

  // The codes that have a full-screen animation: "aircraft", "castle", "sea_island", "ship".
  static bool isPrecious(const KWLGiftComboTask& task);

  // Shows one gift event; the task needs a gift and a sender.
  void addNewTask(const std::shared_ptr<KWLGiftComboTask>& task);
  // The line's card has left (and its pause after): take off its count, load the next task.
  void lineDone(int line, const std::shared_ptr<KWLGiftComboTask>& task);
  // The playing full-screen animation has ended.
  void animationDone();
  // Leaving the room: the lines stop and empty, the lane hides, and the precious gifts still
  // waiting are dropped so that none plays in the next room. A playing animation runs out.
  void clearDanmaku();

  int lineFor(std::optional<std::int64_t> senderID) const;
  std::int64_t lineComboCount(int line) const { return comboCount_.at(static_cast<std::size_t>(line)); }
  std::size_t queuedOnLine(int line) const { return queues_.at(static_cast<std::size_t>(line)).size(); }
  std::size_t preciousWaiting() const { return preciousQueue_.size(); }
  bool showingPrecious() const { return showingPrecious_; }

 private:
  void addTask(const std::shared_ptr<KWLGiftComboTask>& task, int line);
  void autoLoadTask();
  void autoLoadTaskAtLine(int line);

  Lane& lane_;
  PreciousLayer& precious_;
  std::array<std::deque<std::shared_ptr<KWLGiftComboTask>>, 2> queues_;
  std::array<std::int64_t, 2> comboCount_{0, 0};
  std::deque<std::shared_ptr<KWLGiftComboTask>> preciousQueue_;
  bool showingPrecious_ = false;
  bool shouldPause_ = false;
  std::shared_ptr<KWLGiftComboTask> currentPreciousTask_;
};
