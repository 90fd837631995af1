#pragma once
// The common base of a live feed's rows: the broadcast a row stands for (none for the
// label and "back to hot" rows) and its pop-in state, which belongs to the row, not to the
// cell that shows it. Main queue only.
#include <memory>

#include "platform/rx/ViewModel.h"

class KWLBroadcast;

class KWLLiveFeedRowViewModel : public rx::ViewModel {
 public:
  const std::shared_ptr<KWLBroadcast>& live() const { return live_; }

  bool isAppearAnimationFinished() const { return appearAnimationFinished_; }
  void setAppearAnimationFinished(bool finished) { appearAnimationFinished_ = finished; }
  bool isAppearAnimationRunning() const { return appearAnimationRunning_; }
  void setAppearAnimationRunning(bool running) { appearAnimationRunning_ = running; }

 protected:
  std::shared_ptr<KWLBroadcast> live_;

 private:
  bool appearAnimationFinished_ = false;
  bool appearAnimationRunning_ = false;
};
