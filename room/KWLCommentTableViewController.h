#pragma once
// The scrolling list of a room's comments, oldest first. It keeps itself at the newest line
// unless the user is reading older ones (a drag pauses the auto-scroll; it resumes 1.5 s
// after the drag or its deceleration ends), and holds at most 200 lines, dropping the oldest
// 100 when it passes that. A line is built and measured once, within a budget of measuring
// work for each frame the table draws (kMeasuringWorkPerFrame characters laid out): lines
// arrive in the list in their order as they are measured, so a burst of long lines settles
// over a few frames instead of holding one (before the table's first frame, lines are
// measured as they come). At most kMaxLines lines wait to be measured (the oldest go first).
// Main queue only.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "app/ui/KWLBaseTableViewController.h"
#include "platform/ui/TableView.h"

class KWLCommentModel;
class KWLBroadcastCommentCellDelegate;

namespace foundation {
class Timer;
}

class KWLCommentTableViewController : public KWLBaseTableViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
 public:
  static constexpr std::size_t kMaxLines = 200;
  static constexpr std::size_t kTrimLines = 100;
  static constexpr double kScrollResumeSeconds = 1.5;
  // Measuring work in one frame, in characters laid out (some 1.5 us each): a line of the
  // server's 2,000 characters, laid out for measuring and for its row's label, fits; a second
  // waits for the next frame, and a line dearer than the whole budget goes alone in its frame.
  static constexpr int kMeasuringWorkPerFrame = 5000;

  KWLCommentTableViewController();
  ~KWLCommentTableViewController() override;

  // Queues a line (a gift event, type 1, is never listed).
  void appendComment(const std::shared_ptr<KWLCommentModel>& comment);
  // Removes every line, queued behind earlier appends.
  void clearComment();
  void reloadComment();
  void setCommentTableCellDelegate(std::weak_ptr<KWLBroadcastCommentCellDelegate> d) { cellDelegate_ = std::move(d); }
  void tableViewScrollCurrentIndexPathWithAnimation(bool animated);

  const std::vector<std::shared_ptr<KWLCommentModel>>& commentMutArray() const { return comments_; }
  bool isScrollToEnd() const { return isScrollToEnd_; }
  bool isTasking() const { return isTasking_; }
  // Lines received and not yet measured (not listed yet).
  std::size_t linesToMeasure() const { return pending_.size(); }

  void loadView() override;
  void viewDidLoad() override;

  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  class Table;
  // Measures waiting lines within what is left of this frame's budget and lists those
  // measured; the next frame's turn goes on while some wait.
  void measureWithinBudget();
  void frameDrawn();
  void scheduleEnableScroll();
  void tableEnableScroll();
  void stopTask();

  std::vector<std::shared_ptr<KWLCommentModel>> comments_;
  std::deque<std::shared_ptr<KWLCommentModel>> pending_;
  int workThisFrame_ = 0;  // measuring work since the last frame drawn
  bool drawnSinceMeasuring_ = false;
  bool nextFramePosted_ = false;
  bool everDrawn_ = false;
  bool isScrollToEnd_ = true;
  bool isTasking_ = false;
  std::shared_ptr<foundation::Timer> enableTimer_;
  std::weak_ptr<KWLBroadcastCommentCellDelegate> cellDelegate_;
};
