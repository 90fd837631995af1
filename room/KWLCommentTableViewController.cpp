#include "room/KWLCommentTableViewController.h"

#include "models/room/KWLCommentModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "room/KWLBroadcastCommentCell.h"
#include "room/KWLCommentModel+KWLLine.h"

KWLCommentTableViewController::KWLCommentTableViewController() = default;

KWLCommentTableViewController::~KWLCommentTableViewController() {
  if (enableTimer_) enableTimer_->invalidate();
}

void KWLCommentTableViewController::viewDidLoad() {
  KWLBaseTableViewController::viewDidLoad();
  auto table = tableView();
  table->setBackgroundColor(ui::Color::clearColor());
  table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  table->setShowsVerticalScrollIndicator(false);
  table->registerCell(KWLBroadcastCommentCell::kReuseIdentifier,
                      [](const std::string&) { return std::make_shared<KWLBroadcastCommentCell>(); });
  table->setDataSource(weakAs<ui::TableViewDataSource>());
  table->setDelegate(weakAs<ui::TableViewDelegate>());
}

void KWLCommentTableViewController::appendComment(const std::shared_ptr<KWLCommentModel>& comment) {
  if (!comment || comment->commentType() == KWLCommentTypeSponsor) return;
  kwl_calculateHeight(*comment);
  std::weak_ptr<KWLCommentTableViewController> weak = weakAs<KWLCommentTableViewController>();
  foundation::mainQueue().async([weak, comment] {
    auto self = weak.lock();
    if (!self) return;
    self->comments_.push_back(comment);
    if (self->comments_.size() > kMaxLines) {
      self->comments_.erase(self->comments_.begin(), self->comments_.begin() + kTrimLines);
    }
    self->reloadComment();
    if (self->isScrollToEnd_) self->tableViewScrollCurrentIndexPathWithAnimation(true);
  });
}

void KWLCommentTableViewController::clearComment() {
  std::weak_ptr<KWLCommentTableViewController> weak = weakAs<KWLCommentTableViewController>();
  foundation::mainQueue().async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->comments_.clear();
    self->reloadComment();
  });
}

void KWLCommentTableViewController::reloadComment() {
  if (isViewLoaded()) tableView()->reloadData();
}

void KWLCommentTableViewController::tableViewScrollCurrentIndexPathWithAnimation(bool animated) {
  if (comments_.empty() || !isViewLoaded()) return;
  auto table = tableView();
  const long last = static_cast<long>(comments_.size()) - 1;
  if (table->numberOfSections() > 0 && table->numberOfRows(0) > last) {
    table->scrollToRow(ui::IndexPath{0, last}, ui::TableViewScrollPosition::Bottom, animated);
  }
}

long KWLCommentTableViewController::numberOfRows(ui::TableView&, long) { return static_cast<long>(comments_.size()); }

std::shared_ptr<ui::TableViewCell> KWLCommentTableViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLBroadcastCommentCell>(
      table.dequeueReusableCell(KWLBroadcastCommentCell::kReuseIdentifier, path));
  if (path.row >= 0 && path.row < static_cast<long>(comments_.size())) cell->displayComment(comments_[path.row]);
  cell->setCommentDelegate(cellDelegate_);
  return cell;
}

std::optional<double> KWLCommentTableViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  if (path.row < 0 || path.row >= static_cast<long>(comments_.size())) return 0.0;
  return comments_[path.row]->commentHeight();
}

void KWLCommentTableViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  if (!scrollView.isDragging()) return;
  stopTask();
  isScrollToEnd_ = false;
}

void KWLCommentTableViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) { scheduleEnableScroll(); }

void KWLCommentTableViewController::scrollViewDidEndDecelerating(ui::ScrollView&) { scheduleEnableScroll(); }

void KWLCommentTableViewController::scheduleEnableScroll() {
  stopTask();
  isTasking_ = true;
  std::weak_ptr<KWLCommentTableViewController> weak = weakAs<KWLCommentTableViewController>();
  enableTimer_ = foundation::afterSeconds(kScrollResumeSeconds, [weak] {
    if (auto self = weak.lock()) self->tableEnableScroll();
  });
}

void KWLCommentTableViewController::tableEnableScroll() {
  isTasking_ = false;
  isScrollToEnd_ = true;
}

void KWLCommentTableViewController::stopTask() {
  if (!isTasking_) return;
  if (enableTimer_) enableTimer_->invalidate();
  enableTimer_.reset();
  isTasking_ = false;
}
