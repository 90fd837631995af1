#pragma once
// The notice that covers the broadcaster's room overlay while the broadcast is warned: a
// logo, "您的直播涉嫌违规 / 本次为警告 / 再次违规将被停播" and "N秒后直播恢复" counting
// down once a second from the moment it shows; at zero it fades out over 0.25 s and runs
// its completion once. The view stays in its superview; removing it is the owner's
// business. A duration is rounded to whole seconds, one that is not positive (or not a
// number) counts kDefaultSeconds and one past kMaxSeconds counts kMaxSeconds, so every
// warning ends. Main queue only.
#include <memory>

#include "room/KWLWarningCountdownView.h"

namespace ui {
class ImageView;
}

class KWLBroadcastWarningView : public KWLWarningCountdownView {
 public:
  static constexpr double kDefaultSeconds = 5;
  static constexpr double kFadeSeconds = 0.25;
  // The longest count: a server value past it is taken as this.
  static constexpr double kMaxSeconds = 3600;

  // A new view, as the overlay makes one per warning.
  static std::shared_ptr<KWLBroadcastWarningView> make();

  // The seconds a shown duration counts: rounded, kDefaultSeconds when not positive, at
  // most kMaxSeconds.
  static double countedSeconds(double seconds);

  ui::ImageView& logo() { return *logo_; }
  ui::Label& descriptionLabel() { return *descriptionLabel_; }
  void layoutSubviews() override;

 private:
  KWLBroadcastWarningView();
  double wholeSeconds(double seconds) const override { return countedSeconds(seconds); }

  std::shared_ptr<ui::ImageView> logo_;
  std::shared_ptr<ui::Label> descriptionLabel_;
};
