#pragma once
// The recent feed's list: "/api/v4/getRecentBroadcasts" pages through the plain command;
// every broadcast becomes a grid row. Main queue only.
#include <memory>

#include "discovery/feeds/KWLLiveBaseViewModel.h"

class KWLLiveRecentViewModel : public KWLLiveBaseViewModel {
 public:
  static std::shared_ptr<KWLLiveRecentViewModel> create();

 protected:
  KWLLiveRecentViewModel() = default;
  rx::Signal<KWLLivePage> fetchLivesSignalRefresh(bool refresh) override;
  std::shared_ptr<KWLLiveFeedRowViewModel> liveCellViewModelWithLive(std::shared_ptr<KWLBroadcast> live) override;
};
