#pragma once
// The row model of one followed user's live broadcast in the lives-and-photos grid: the
// cover (a live-cell square), the feed-type text at 11 points, and the once-only appear
// animation's state, which stays with the model whichever cell shows it. Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "platform/rx/ViewModel.h"
#include "platform/ui/AttributedString.h"

class KWLBroadcast;

class KWLLiveFollowingCellViewModel : public rx::ViewModel {
 public:
  explicit KWLLiveFollowingCellViewModel(std::shared_ptr<KWLBroadcast> live);
  static std::shared_ptr<KWLLiveFollowingCellViewModel> initWithLive(std::shared_ptr<KWLBroadcast> live) {
    return std::make_shared<KWLLiveFollowingCellViewModel>(std::move(live));
  }

  const std::shared_ptr<KWLBroadcast>& live() const { return live_; }
  // A non-null broadcast also sets the cover and the feed-type text again.
  void setLive(std::shared_ptr<KWLBroadcast> live);
  const std::optional<std::string>& coverURL() const { return coverURL_; }
  const ui::AttributedString& attributedLiveTypeText() const { return attributedLiveTypeText_; }
  double coverWidth() const { return coverWidth_; }
  double coverHeight() const { return coverHeight_; }

  bool isAppearAnimationRunning() const { return appearAnimationRunning_; }
  void setAppearAnimationRunning(bool running) { appearAnimationRunning_ = running; }
  bool isAppearAnimationFinished() const { return appearAnimationFinished_; }
  void setAppearAnimationFinished(bool finished) { appearAnimationFinished_ = finished; }

 private:
  std::shared_ptr<KWLBroadcast> live_;
  std::optional<std::string> coverURL_;
  ui::AttributedString attributedLiveTypeText_;
  double coverWidth_ = 0;
  double coverHeight_ = 0;
  bool appearAnimationRunning_ = false;
  bool appearAnimationFinished_ = false;
};
