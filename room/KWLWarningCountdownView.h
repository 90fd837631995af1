#pragma once
// A warning notice that covers a room and counts down "N秒后直播恢复" once a second from the
// moment it shows; at zero it fades out and runs its completion once. The view stays in
// its superview; removing it is the owner's business. Each kind of notice gives its own
// look, its fade time and the rule that turns a given duration into whole seconds.
// Main queue only.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace foundation {
class Timer;
}
namespace ui {
class Label;
}

class KWLWarningCountdownView : public ui::View {
 public:
  ~KWLWarningCountdownView() override;

  // Covers `view` edge to edge above its other subviews and starts counting.
  void showInView(ui::View& view, double seconds, std::function<void()> completion);
  void startTimer();
  void stopTimer();
  // Fades out, then runs the completion.
  void hideSelf();

  ui::Label& timeLabel() { return *timeLabel_; }
  double duration() const { return duration_; }
  bool isCounting() const { return timer_ != nullptr; }

 protected:
  explicit KWLWarningCountdownView(double fadeSeconds);
  // The whole seconds that a given duration counts.
  virtual double wholeSeconds(double seconds) const = 0;
  // A centred, wrapping label in the medium theme font, added as a subview.
  std::shared_ptr<ui::Label> addCentredLabel(double size, ui::Color color);

  std::shared_ptr<ui::Label> timeLabel_;

 private:
  void tick();

  double fadeSeconds_;
  double duration_ = 0;
  std::shared_ptr<foundation::Timer> timer_;
  std::function<void()> completion_;
};
