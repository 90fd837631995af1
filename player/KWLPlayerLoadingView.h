#pragma once
// The view over the picture while the stream loads or waits: a light blur over everything
// and either a text or the animated loading picture in the middle. Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Label;
class ImageView;
class VisualEffectView;
}  // namespace ui

class KWLPlayerLoadingView : public ui::View {
 public:
  explicit KWLPlayerLoadingView(const ui::Rect& frame = {});

  // With a text the label shows it instead of the animation; without, the animation shows.
  void showText(const std::optional<std::string>& text);

  const std::shared_ptr<ui::VisualEffectView>& glassView();
  const std::shared_ptr<ui::Label>& infoLabel();
  const std::shared_ptr<ui::ImageView>& gifView();

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::VisualEffectView> glassView_;
  std::shared_ptr<ui::Label> infoLabel_;
  std::shared_ptr<ui::ImageView> gifView_;
};
