#pragma once
// A list row of one live broadcast for the following feed's plain row style: the
// broadcaster's name, the broadcast's information line, its start (or share) time, its
// title, its viewer count and its cover, read from the broadcast whenever it is set.
// Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/rx/ViewModel.h"
#include "platform/ui/AttributedString.h"

class KWLBroadcast;

class KWLHomePageLiveCellViewModel : public rx::ViewModel {
 public:
  explicit KWLHomePageLiveCellViewModel(std::shared_ptr<KWLBroadcast> live);

  const std::shared_ptr<KWLBroadcast>& live() const { return live_; }
  void setLive(std::shared_ptr<KWLBroadcast> live);

  ui::AttributedString attributedLiveInfoText;
  std::optional<std::string> coverURL;
  std::string username;
  std::string time;  // the share time for a shared broadcast, else the start time
  std::string broadcastDetail;
  std::string watchingNumberString;
  double cellHeight = 0;  // 0 until measured

 private:
  std::shared_ptr<KWLBroadcast> live_;
};
