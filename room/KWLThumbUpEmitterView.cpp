/*
 * Runs each sprite through an entrance and then a climb along a random path, while a fade that
 * starts with the entrance decides how long it lives. The subview list itself is the queue of
 * sprites in flight, oldest first, so there is no separate bookkeeping. Completions hold the
 * sprite weakly, since it can be evicted or cleared before they run.
 */
#include "room/KWLThumbUpEmitterView.h"

#include <cmath>

#include "platform/ui/Layer.h"
#include "room/KWLHeartView.h"

KWLThumbUpEmitterView::KWLThumbUpEmitterView(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  setUserInteractionEnabled(false);
}

void KWLThumbUpEmitterView::emitHeartWithColor(std::optional<std::int64_t> colorNumber, double initialScale) {
  emitSprite(KWLHeartView::heartViewColorNumber(colorNumber), initialScale);
}

ui::LayerAnimation KWLThumbUpEmitterView::createAnimation(const ui::Rect& frame) {
  const double x = std::trunc(frame.x());
  const double y = std::trunc(frame.y());
  // Half the climb, 81 to 120 points. With y 300 and a 100 the curves end at 200, 100 and 100
  // again: the last one only swings out, up to 75, and comes back. The draws come in a fixed
  // order, so reordering them changes what a given seed produces.
  const double a = 120.0 - (next() % 40);
  const double side = (next() & 1) == 0 ? 1 : -1;
  const double o1 = next() % 50, o2 = next() % 50, o3 = next() % 50;
  ui::Path path;
  path.moveTo({x, y});
  path.quadCurveTo({x + side * o1, y - a / 2}, {x, y - a});
  path.quadCurveTo({x - side * o2, y - a - a / 2}, {x, y - 2 * a});
  path.quadCurveTo({x + side * o3, y - 2 * a - a / 2}, {x, y - 2 * a});
  return ui::LayerAnimation::alongPath(std::move(path), 1.0);
}

void KWLThumbUpEmitterView::emitSprite(const std::shared_ptr<ui::View>& sprite, double initialScale) {
  if (!sprite) return;
  if (subviews().size() >= kMaxSprites) subviews().front()->removeFromSuperview();
  const auto size = sprite->bounds().size;
  sprite->setFrame({(bounds().width() - size.width) / 2, bounds().height() - size.height, size.width, size.height});
  addSubview(sprite);
  sprite->setTransform(ui::AffineTransform::scale(0, 0));

  const double duration = 3.0 + next() % 3;
  const auto center = sprite->center();
  auto path = createAnimation(ui::Rect{center.x, center.y, 0, 0});
  path.duration = duration;
  const double tilt = (next() % 10) * 0.01 - 0.05;
  std::weak_ptr<ui::View> weak = sprite;
  auto startPath = [weak, path](bool) {
    if (auto s = weak.lock(); s && s->superview()) s->layer().addAnimation(path, "position");
  };
  // initialScale only chooses the entrance: above 1 the sprite overshoots to 1.3 and then settles,
  // otherwise it grows straight to full size. Either way the climb starts when the first step
  // ends.
  if (initialScale > 1) {
    ui::View::animate(0.15, [sprite] { sprite->setTransform(ui::AffineTransform::scale(1.3, 1.3)); },
                      [weak, startPath, tilt](bool finished) {
                        auto s = weak.lock();
                        if (!s || !s->superview()) return;
                        startPath(finished);
                        ui::View::animate(0.1, [s, tilt] { s->setTransform(ui::AffineTransform::rotation(tilt)); });
                      });
  } else {
    ui::View::animate(0.25, [sprite, tilt] { sprite->setTransform(ui::AffineTransform::rotation(tilt)); }, startPath);
  }
  ui::View::animate(duration, [sprite] { sprite->setAlpha(0); }, [weak](bool) {
    if (auto s = weak.lock()) s->removeFromSuperview();
  });
}

void KWLThumbUpEmitterView::clearHearts() {
  while (!subviews().empty()) subviews().back()->removeFromSuperview();
}
