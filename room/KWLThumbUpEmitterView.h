#pragma once
// A column of floating hearts: each call pops a sprite in at the bottom centre and sends it
// up a swaying, paced path of three quadratic curves (rising 162 to 240 points) while it
// fades over 3, 4 or 5 s. At most kMaxSprites are in flight; a new one past that ends the
// oldest, so a burst of likes cannot pile up views. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>

#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

class KWLThumbUpEmitterView : public ui::View {
 public:
  static constexpr std::size_t kMaxSprites = 60;

  explicit KWLThumbUpEmitterView(const ui::Rect& frame);

  void emitHeartWithColor(std::optional<std::int64_t> colorNumber, double initialScale);
  void emitSprite(const std::shared_ptr<ui::View>& sprite, double initialScale = 1.0);
  // The upward path from the origin of `frame` (whole points), paced, over 1 s.
  ui::LayerAnimation createAnimation(const ui::Rect& frame);
  void clearHearts();

  // The random source (tests seed it).
  void seed(std::uint32_t value) { random_.seed(value); }

 private:
  unsigned next() { return static_cast<unsigned>(random_()); }
  std::mt19937 random_{std::random_device{}()};
};
