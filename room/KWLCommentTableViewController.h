#pragma once
// The scrolling list of a room's comments, oldest first. It keeps itself at the newest line
// unless the user is reading older ones (a drag pauses the auto-scroll; it resumes 1.5 s
// after the drag or its deceleration ends), and holds at most 200 lines, dropping the oldest
// 100 when it passes that. Heights are measured once per line before it is queued.
// Main queue only.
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

  void viewDidLoad() override;

  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  void scheduleEnableScroll();
  void tableEnableScroll();
  void stopTask();

  std::vector<std::shared_ptr<KWLCommentModel>> comments_;
  bool isScrollToEnd_ = true;
  bool isTasking_ = false;
  std::shared_ptr<foundation::Timer> enableTimer_;
  std::weak_ptr<KWLBroadcastCommentCellDelegate> cellDelegate_;
};
