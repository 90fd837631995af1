/*
 * Stacks comment cells from a fixed spot near the bottom of the screen: a new cell enters there
 * and lifts the cells already in the lane, and one that rises past the lane's middle is taken out.
 * A cell that stays is faded by its own timer. visible_ holds the cells in order of arrival,
 * newest last, and its last cell decides whether a join notice replaces its predecessor. Hearts do
 * not touch that list; each rises in a short-lived column of its own.
 */
#include "room/KWLDanmakuView.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "room/KWLBroadcastChatCell.h"
#include "room/KWLHeartView.h"
#include "room/KWLThumbUpEmitterView.h"

KWLDanmakuView::KWLDanmakuView(const ui::Rect& frame) : ui::View(frame) { setBackgroundColor(ui::Color::clearColor()); }

void KWLDanmakuView::addDanmakuWithComment(const std::shared_ptr<KWLCommentModel>& comment) {
  if (!comment) return;
  const double H = ui::Screen::main().bounds().height();
  auto cell = std::make_shared<KWLBroadcastChatCell>(ui::Rect{}, comment);
  const auto size = cell->needSize();
  if (cell->isJoin() && !visible_.empty() && visible_.back()->isJoin()) {
    auto old = visible_.back();
    // The place a cell reaches after its rise, so the swap needs no animation: with H 667 and a
    // height of 30, a cell enters at 607, rises 34 and rests at 573, and the replacement is put at
    // 573 directly.
    cell->setFrame({10, H - 60 - size.height - 4, size.width, size.height});
    old->removeFromSuperview();
    visible_.pop_back();
    visible_.push_back(cell);
    addSubview(cell);
  } else {
    cell->setFrame({10, H - 60, size.width, size.height});
    visible_.push_back(cell);
    addSubview(cell);
    // A copy that includes the new cell, so the rise and the check after it deal with the cells of
    // this moment, whatever visible_ holds by then.
    const auto snapshot = visible_;
    const double rise = size.height + 4;
    std::weak_ptr<KWLDanmakuView> weak = weakAs<KWLDanmakuView>();
    ui::View::animate(
        0.3,
        [snapshot, rise] {
          for (const auto& c : snapshot) c->setTransform(ui::AffineTransform::translation(0, -rise).concat(c->transform()));
        },
        [weak, snapshot](bool) {
          auto self = weak.lock();
          if (!self) return;
          const double half = self->bounds().height() / 2;
          for (const auto& c : snapshot) {
            if (c->frame().y() < half) {
              std::erase(self->visible_, c);
              c->removeFromSuperview();
            }
          }
        });
  }
  std::weak_ptr<KWLDanmakuView> weak = weakAs<KWLDanmakuView>();
  std::weak_ptr<KWLBroadcastChatCell> weakCell = cell;
  // A cell replaced or pushed out before its time has no superview, and is left alone.
  foundation::afterSeconds(kCellSeconds, [weak, weakCell] {
    auto self = weak.lock();
    auto c = weakCell.lock();
    if (self && c && c->superview() && c->alpha() > 0) self->fadeCell(c);
  });
}

// The cell stays in visible_ during the fade, so later arrivals still lift it and a join notice
// can still replace it.
void KWLDanmakuView::fadeCell(const std::shared_ptr<KWLBroadcastChatCell>& cell) {
  std::weak_ptr<KWLDanmakuView> weak = weakAs<KWLDanmakuView>();
  ui::View::animate(kFadeSeconds, [cell] { cell->setAlpha(0); }, [weak, cell](bool) {
    if (auto self = weak.lock()) std::erase(self->visible_, cell);
    cell->removeFromSuperview();
  });
}

void KWLDanmakuView::willAddHeartView(std::optional<std::int64_t> colorNumber, bool currentUserTap,
                                      std::function<void()> willAdd, std::function<void()> completion) {
  const double S = ui::Screen::main().bounds().width();
  auto heart = KWLHeartView::heartViewColorNumber(colorNumber);
  std::weak_ptr<KWLDanmakuView> weak = weakAs<KWLDanmakuView>();
  // Drawn at the call rather than in the posted task, so after seed() a run of hearts gets the
  // same numbers in the same order.
  const unsigned seed = static_cast<unsigned>(random_());
  foundation::mainQueue().async([weak, heart, currentUserTap, willAdd, completion, S, seed] {
    auto self = weak.lock();
    // If the lane is gone by now, neither callback runs.
    if (!self) return;
    if (willAdd) willAdd();
    // The rising path and pop-in follow the floating hearts' rule, placed on the lane's right.
    auto column = std::make_shared<KWLThumbUpEmitterView>(
        ui::Rect{S - 40, self->bounds().height() - 110 + KWLHeartView::kHeight - 1, KWLHeartView::kWidth, 1});
    column->seed(seed);
    self->addSubview(column);
    column->emitSprite(heart, currentUserTap ? 1.1 : 1.0);
    std::weak_ptr<ui::View> weakColumn = column;
    foundation::afterSeconds(5.0, [weakColumn, completion] {
      if (auto c = weakColumn.lock()) c->removeFromSuperview();
      if (completion) completion();
    });
  });
}
