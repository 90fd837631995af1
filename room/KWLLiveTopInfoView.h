#pragma once
// Short status texts shown one after another in a small bordered tag at the top-left
// corner: each tag fades in (1.5 s), stays (3 s) and drops away (0.8 s); tag i of a cycle
// starts at i x 4.5 s and the cycle repeats every n x 4.65 s. A single text fades in and
// stays. The cycle timer and the waits run on the main run loop, where every view change
// happens anyway, so no state is shared across threads. Main queue only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace foundation {
class Timer;
}

// One tag of the strip.
class KWLLiveTopInfoViewLabel : public ui::Label {
 public:
  explicit KWLLiveTopInfoViewLabel(const std::string& text);
};

class KWLLiveTopInfoView : public ui::View {
 public:
  static constexpr double kTagSeconds = 4.5;
  static constexpr double kCycleSecondsPerItem = 4.65;
  static constexpr double kMaxTextWidth = 290;

  KWLLiveTopInfoView(const ui::Rect& frame, unsigned long type, std::vector<std::string> infoArray);
  ~KWLLiveTopInfoView() override;

  void setInfoArray(std::vector<std::string> infoArray) { infoArray_ = std::move(infoArray); }
  const std::vector<std::string>& infoArray() const { return infoArray_; }
  void start();
  void stop();
  bool stopAnimation() const { return stopAnimation_; }
  unsigned long type() const { return type_; }

 private:
  void runCycle(const std::vector<std::string>& items);
  void updateViewPositionWithTitle(const std::string& title, std::size_t count);

  std::vector<std::string> infoArray_;
  unsigned long type_ = 0;
  bool stopAnimation_ = true;
  std::shared_ptr<foundation::Timer> timer_;
};
