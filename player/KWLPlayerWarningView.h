#pragma once
// The notice viewers see while the broadcaster is warned: a title, a description and
// "N秒后直播恢复" counting down once a second, then a 0.3 s fade and the completion. A
// duration that is not a positive number shows for 5 s, so a bad value cannot leave the
// notice up for ever. Main queue only.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace foundation {
class Timer;
}
namespace ui {
class Label;
}

class KWLPlayerWarningView : public ui::View {
 public:
  static constexpr double kDefaultSeconds = 5;

  static std::shared_ptr<KWLPlayerWarningView> make();
  ~KWLPlayerWarningView() override;

  void showInView(ui::View& view, double seconds, std::function<void()> completion);
  void startTimer();
  void stopTimer();
  void hideSelf();
  ui::Label& titleLabel() { return *titleLabel_; }
  ui::Label& timeLabel() { return *timeLabel_; }
  double duration() const { return duration_; }
  void layoutSubviews() override;

 private:
  KWLPlayerWarningView();
  void tick();

  std::shared_ptr<ui::Label> titleLabel_, descriptionLabel_, timeLabel_;
  double duration_ = 0;
  std::shared_ptr<foundation::Timer> timer_;
  std::function<void()> completion_;
};
