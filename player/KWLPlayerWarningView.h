#pragma once
// The notice viewers see while the broadcaster is warned: a title, a description and
// "N秒后直播恢复" counting down once a second, then a 0.3 s fade and the completion. A
// duration that is not a positive number shows for 5 s and a longer one than kMaxSeconds for
// kMaxSeconds, so a bad value cannot leave the notice up for ever. Main queue only.
#include <memory>

#include "room/KWLWarningCountdownView.h"

class KWLPlayerWarningView : public KWLWarningCountdownView {
 public:
  static constexpr double kDefaultSeconds = 5;
  static constexpr double kMaxSeconds = 600;
  static constexpr double kFadeSeconds = 0.3;

  static std::shared_ptr<KWLPlayerWarningView> make();

  ui::Label& titleLabel() { return *titleLabel_; }
  void layoutSubviews() override;

 private:
  KWLPlayerWarningView();
  double wholeSeconds(double seconds) const override;

  std::shared_ptr<ui::Label> titleLabel_, descriptionLabel_;
};
