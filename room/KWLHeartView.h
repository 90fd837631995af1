#pragma once
// A 35 x 30-point heart in one of twelve colours, chosen by a like's colour number. Main
// queue only.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ui/View.h"

class KWLHeartView : public ui::View {
 public:
  static constexpr double kWidth = 35;
  static constexpr double kHeight = 30;

  explicit KWLHeartView(std::optional<std::int64_t> colorNumber);
  static std::shared_ptr<KWLHeartView> heartViewColorNumber(std::optional<std::int64_t> colorNumber);

  // The palette index of a colour number: its signed remainder by 12; a negative remainder
  // gives 1; no number gives 0.
  static int paletteIndex(std::optional<std::int64_t> colorNumber);
  static ui::Color paletteColor(int index);

  const ui::Color& indexColor() const { return indexColor_; }
  void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

 private:
  ui::Color indexColor_;
};
