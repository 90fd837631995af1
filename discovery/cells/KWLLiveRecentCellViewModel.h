#pragma once
// The row of the recent feed's grid: the broadcast's cover at the grid cell's size and its
// place as a small white line (none without a place). Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "discovery/cells/KWLLiveFeedRowViewModel.h"
#include "platform/ui/AttributedString.h"

class KWLLiveRecentCellViewModel : public KWLLiveFeedRowViewModel {
 public:
  explicit KWLLiveRecentCellViewModel(std::shared_ptr<KWLBroadcast> live);
  static std::shared_ptr<KWLLiveRecentCellViewModel> initWithLive(std::shared_ptr<KWLBroadcast> live) {
    return std::make_shared<KWLLiveRecentCellViewModel>(std::move(live));
  }

  void setLive(std::shared_ptr<KWLBroadcast> live);

  const std::optional<std::string>& coverURL() const { return coverURL_; }
  const std::optional<ui::AttributedString>& attributedLocationText() const { return attributedLocationText_; }
  double coverWidth() const { return coverWidth_; }
  double coverHeight() const { return coverHeight_; }

 private:
  std::optional<std::string> coverURL_;
  std::optional<ui::AttributedString> attributedLocationText_;
  double coverWidth_ = 0;
  double coverHeight_ = 0;
};
