/*
 * Takes comments from a waiting queue and sends them across the band. Adding a comment or freeing
 * a line schedules a delayed attempt, which starts at most one bubble. An attempt that finds no
 * free line just ends, since the timer that frees a line schedules the next one. Delayed blocks
 * hold the controller weakly, so pending ones do nothing once it is gone.
 */
#include "room/KWLAdvancedDumakuController.h"

#include <algorithm>

#include "models/room/KWLCommentModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "room/KWLAdvancedDanmakuView.h"

namespace {

// The controller's view: touches on the band reach the controller.
class BandView : public ui::View {
 public:
  BandView(const ui::Rect& frame, std::weak_ptr<KWLAdvancedDumakuController> owner)
      : ui::View(frame), owner_(std::move(owner)) {}
  void touchesBegan(const ui::TouchSet& touches) override {
    auto owner = owner_.lock();
    if (!owner || touches.empty()) return;
    owner->handleTap(touches.front()->locationInView(this));
  }

 private:
  // Weak because the controller holds this view, and a strong pointer back would keep both alive.
  std::weak_ptr<KWLAdvancedDumakuController> owner_;
};

}  // namespace

KWLAdvancedDumakuController::KWLAdvancedDumakuController() = default;
KWLAdvancedDumakuController::~KWLAdvancedDumakuController() = default;

void KWLAdvancedDumakuController::loadView() {
  auto view = std::make_shared<BandView>(ui::Rect{0, 0, ui::Screen::main().bounds().width(), 80},
                                         weakAs<KWLAdvancedDumakuController>());
  view->setBackgroundColor(ui::Color::clearColor());
  setView(view);
}

// A 375-point screen at speed 100 gives 3.75 s. Speed 5 would give 75 s and is cut to 30, and
// speed 0 divides to infinity, which is cut to 30 as well.
double KWLAdvancedDumakuController::animationDurationFromComment(const KWLCommentModel& comment) {
  const double width = ui::Screen::main().bounds().width();
  return std::min(width / static_cast<float>(comment.commentSpeed()), kMaxDurationSeconds);
}

void KWLAdvancedDumakuController::addDanmakuWithComment(const std::shared_ptr<KWLCommentModel>& comment) {
  if (!comment) return;
  // Undoes the hiding done by clearDanmaku.
  view()->setHidden(false);
  commentArray_.push_back(comment);
  loadCommentTask();
}

// The line flags are not reset here; timers already running still free their lines.
void KWLAdvancedDumakuController::clearDanmaku() {
  commentArray_.clear();
  cellArray_.clear();
  view()->setHidden(true);
}

void KWLAdvancedDumakuController::setLine_0_free(bool free) { setLineFree(0, free); }
void KWLAdvancedDumakuController::setLine_1_free(bool free) { setLineFree(1, free); }

void KWLAdvancedDumakuController::setLineFree(int line, bool free) {
  (line == 0 ? line0Free_ : line1Free_) = free;
  if (free) loadCommentTask();
}

int KWLAdvancedDumakuController::lineCoordinator() const {
  if (line0Free_) return 0;
  if (line1Free_) return 1;
  return -1;
}

void KWLAdvancedDumakuController::loadCommentTask() {
  const int r = static_cast<int>(random_() % 10);
  std::weak_ptr<KWLAdvancedDumakuController> weak = weakAs<KWLAdvancedDumakuController>();
  foundation::afterSeconds(r * 0.1f, [weak] {
    auto self = weak.lock();
    if (!self) return;
    const int line = self->lineCoordinator();
    // Lines and queue are read after the delay, because other attempts may have run in the
    // meantime.
    if (line < 0 || self->commentArray_.empty()) return;
    auto comment = self->commentArray_.front();
    self->addCommentTask(comment, line);
    // Removes the comment only if it is still at the front, so a queue changed during the call
    // does not lose another one.
    if (!self->commentArray_.empty() && self->commentArray_.front() == comment) {
      self->commentArray_.erase(self->commentArray_.begin());
    }
  });
}

void KWLAdvancedDumakuController::addCommentTask(const std::shared_ptr<KWLCommentModel>& comment, int line) {
  (line == 0 ? line0Free_ : line1Free_) = false;
  const double duration = animationDurationFromComment(*comment);
  auto bubble = std::make_shared<KWLAdvancedDanmakuView>(comment);
  // Lets touches reach the band, where handleTap looks up the bubble itself.
  bubble->setUserInteractionEnabled(false);
  const double width = view()->bounds().width();
  bubble->setFrame({width, line == 0 ? kLine0Y : kLine1Y, bubble->needWidth(), KWLAdvancedDanmakuView::kHeight});
  view()->addSubview(bubble);
  cellArray_.push_back(bubble);
  std::weak_ptr<KWLAdvancedDumakuController> weak = weakAs<KWLAdvancedDumakuController>();
  // With a band of 375 and a bubble of 157.5 the path is 532.5, which ends with the bubble just
  // past the left edge.
  const double distance = width + bubble->needWidth();
  ui::View::animate(
      duration, 0, ui::AnimationOption::CurveLinear,
      [bubble, distance] { bubble->setTransform(ui::AffineTransform::translation(-distance, 0)); },
      [weak, bubble](bool) {
        bubble->removeFromSuperview();
        if (auto self = weak.lock()) std::erase(self->cellArray_, bubble);
      });
  // Frees the line well before the bubble has left: a 10 s crossing holds it for 3 s.
  foundation::afterSeconds(duration * 0.3f, [weak, line] {
    if (auto self = weak.lock()) self->setLineFree(line, true);
  });
}

void KWLAdvancedDumakuController::handleTap(ui::Point point) {
  // Works on a copy, since the callback may change cellArray_, for example through clearDanmaku.
  const auto cells = cellArray_;
  for (const auto& cell : cells) {
    // The moving position has to come from the presentation, as the view's own transform is
    // already set to the end of the path.
    if (!cell->presentation().frame().contains(point)) continue;
    if (danmakuClicked_) {
      if (auto user = cell->user()) danmakuClicked_(user);
    }
    return;
  }
}
