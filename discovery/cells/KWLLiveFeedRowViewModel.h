#pragma once
// The common base of a live feed's rows: the broadcast a row stands for (none for the
// label and "back to hot" rows) and its pop-in state, which belongs to the row, not to the
// cell that shows it. Main queue only.
#include <memory>

#include "platform/rx/ViewModel.h"

class KWLBroadcast;
namespace ui {
class View;
}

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

// The pop-in of a cell showing `row`: unless the row has run it or runs it now, the cell is
// scaled to 0.5 and animated back over 0.25 s, and the row is marked running, then finished,
// so each row pops in once whatever cell shows it.
void kwl_startAppearAnimationIfNeeded(ui::View& cell, const std::shared_ptr<KWLLiveFeedRowViewModel>& row);
