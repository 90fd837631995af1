/*
 * Moves comments from the waiting queue pending_ to the listed comments_, the array the table's
 * data source reads, measuring each on the way. appendComment starts that move and the table's own
 * draw keeps it going: measureWithinBudget asks for a redraw while lines wait, the draw calls
 * frameDrawn, and frameDrawn posts the next measuring turn. Appends and clears both go through the
 * main queue, so they take effect in the order they were called. The scroll callbacks and one
 * timer decide whether a new batch also scrolls the list to its end.
 */
#include "room/KWLCommentTableViewController.h"

#include <algorithm>
#include <limits>

#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "room/KWLBroadcastCommentCell.h"
#include "room/KWLCommentModel+KWLLine.h"

// The list's table: a frame it draws opens the next frame's measuring budget.
class KWLCommentTableViewController::Table : public ui::TableView {
 public:
  Table(const ui::Rect& frame, std::weak_ptr<KWLCommentTableViewController> owner)
      : ui::TableView(frame, ui::TableViewStyle::Plain), owner_(std::move(owner)) {}
  void draw(ui::GraphicsContext& context, const ui::Rect& rect) override {
    ui::TableView::draw(context, rect);
    if (auto owner = owner_.lock()) owner->frameDrawn();
  }

 private:
  std::weak_ptr<KWLCommentTableViewController> owner_;
};

namespace {

// What measuring a line will lay out, from its texts' lengths as the line bounds them (a
// break every 24 characters adds one in 24), laid out twice.
int measuringWork(const KWLCommentModel& comment) {
  auto characters = [](const std::optional<std::string>& text, int most) {
    if (!text) return 0;
    // The length is capped at four times the bound before the cast, so a huge text cannot overflow
    // int. A body of 2,000 counts 2000 * 25 / 24 = 2083 and a name of 64 counts 66.
    const int length = static_cast<int>(std::min<std::size_t>(foundation::utf16Length(*text), std::size_t(most) * 4));
    return std::min(most, length) * 25 / 24;
  };
  const auto& user = comment.commentUser();
  // With those two texts the estimate is 2 * (8 + 66 + 2083) = 4314, inside the budget of 5000.
  return 2 * (8 + characters(user ? user->commentUserName() : std::nullopt, 64) + characters(comment.commentBody(), 2000));
}

}  // namespace

KWLCommentTableViewController::KWLCommentTableViewController() = default;

KWLCommentTableViewController::~KWLCommentTableViewController() {
  if (enableTimer_) enableTimer_->invalidate();
}

void KWLCommentTableViewController::loadView() {
  setView(std::make_shared<Table>(ui::Screen::main().bounds(), weakAs<KWLCommentTableViewController>()));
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
  std::weak_ptr<KWLCommentTableViewController> weak = weakAs<KWLCommentTableViewController>();
  foundation::mainQueue().async([weak, comment] {
    auto self = weak.lock();
    if (!self) return;
    self->pending_.push_back(comment);
    // More waiting than the list holds would only be trimmed from it.
    while (self->pending_.size() > kMaxLines) self->pending_.pop_front();
    self->measureWithinBudget();
  });
}

void KWLCommentTableViewController::measureWithinBudget() {
  // Appends that arrive between two draws share one budget; the count starts again only after a
  // draw.
  if (drawnSinceMeasuring_) {
    workThisFrame_ = 0;
    drawnSinceMeasuring_ = false;
  }
  // The width the rows' labels draw at: their layouts are made with the measuring, so the
  // frame that shows a line only draws it.
  const double rowWidth = isViewLoaded() ? tableView()->bounds().width() : 0;
  std::size_t measured = 0;
  while (!pending_.empty()) {
    auto comment = pending_.front();
    // After a line that cost 4314, 686 is left: a short one estimated at 46 still goes in, another
    // long one waits. The test on workThisFrame_ lets a line over the whole budget through when it
    // is the first of its frame; without it that line would block the queue for good.
    const int left = kMeasuringWorkPerFrame - workThisFrame_;
    // Until the table's first frame nothing shows it, and nothing opens a next budget.
    if (everDrawn_ && (left <= 0 || (measuringWork(*comment) > left && workThisFrame_ > 0))) break;
    const std::uint64_t before = ui::TextLayout::charactersLaidOut();
    kwl_calculateHeight(*comment);
    // Types with no styled line skip the probe but are still listed, with the height
    // kwl_calculateHeight gave them.
    if (const auto& line = comment->commentAttributedString(); line && rowWidth > 0) {
      ui::Label probe;
      probe.setNumberOfLines(0);
      probe.setTextAlignment(ui::TextAlignment::Left);
      probe.setAttributedText(*line);
      probe.sizeThatFits({rowWidth, std::numeric_limits<float>::max()});
    }
    // The budget is charged with what was really laid out, not the estimate, and with at least 1,
    // so a line that needed no new layout still counts.
    workThisFrame_ += std::max<int>(1, static_cast<int>(ui::TextLayout::charactersLaidOut() - before));
    pending_.pop_front();
    comments_.push_back(std::move(comment));
    ++measured;
  }
  if (measured > 0) {
    if (comments_.size() > kMaxLines) {
      // Whole hundreds of the oldest, as many as bring the list back within its cap.
      const std::size_t over = comments_.size() - kMaxLines;
      // 201 lines drop 100 and leave 101; 305 lines are 105 over, so they drop 200 and leave 105.
      const std::size_t drop = std::min(comments_.size(), (over + kTrimLines - 1) / kTrimLines * kTrimLines);
      comments_.erase(comments_.begin(), comments_.begin() + static_cast<long>(drop));
    }
    // The reload comes before the scroll, which checks the table's row count and could find the
    // new last row missing.
    reloadComment();
    if (isScrollToEnd_) tableViewScrollCurrentIndexPathWithAnimation(true);
  }
  // Lines that wait are measured in the next frame's turn; a frame comes when the table is
  // drawn (the task posted then runs in the turn after it).
  if (!pending_.empty() && isViewLoaded()) tableView()->setNeedsDisplay();
}

// Runs inside the table's draw, so it posts the measuring instead of reloading the table from
// there. nextFramePosted_ keeps a single task outstanding however many draws come before it runs.
void KWLCommentTableViewController::frameDrawn() {
  drawnSinceMeasuring_ = true;
  everDrawn_ = true;
  if (pending_.empty() || nextFramePosted_) return;
  nextFramePosted_ = true;
  std::weak_ptr<KWLCommentTableViewController> weak = weakAs<KWLCommentTableViewController>();
  foundation::mainQueue().async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->nextFramePosted_ = false;
    self->measureWithinBudget();
  });
}

void KWLCommentTableViewController::clearComment() {
  std::weak_ptr<KWLCommentTableViewController> weak = weakAs<KWLCommentTableViewController>();
  foundation::mainQueue().async([weak] {
    auto self = weak.lock();
    if (!self) return;
    // Waiting lines go too, or those appended before the clear would still show up after it.
    self->comments_.clear();
    self->pending_.clear();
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
  // Worked out before the line was listed, so asking for heights lays out no text here.
  return comments_[path.row]->commentHeight();
}

void KWLCommentTableViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Scrolls made by the code itself also arrive here; without this test the auto-scroll would
  // switch itself off. A new drag also cancels a resume still waiting.
  if (!scrollView.isDragging()) return;
  stopTask();
  isScrollToEnd_ = false;
}

void KWLCommentTableViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) { scheduleEnableScroll(); }

void KWLCommentTableViewController::scrollViewDidEndDecelerating(ui::ScrollView&) { scheduleEnableScroll(); }

// A drag that goes on to decelerate calls this twice; the second call replaces a timer still
// waiting, so one wait runs at a time.
void KWLCommentTableViewController::scheduleEnableScroll() {
  stopTask();
  isTasking_ = true;
  std::weak_ptr<KWLCommentTableViewController> weak = weakAs<KWLCommentTableViewController>();
  enableTimer_ = foundation::afterSeconds(kScrollResumeSeconds, [weak] {
    if (auto self = weak.lock()) self->tableEnableScroll();
  });
}

// Lifts the pause without moving the list; the next batch measured scrolls to the end.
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
