#pragma once
// The hot feed's list: "/api/v4/getPopularBroadcasts" for the plain and popular commands,
// "/api/v4/getRecommendedBroadcasts" for the recommended one; broadcast rows are live
// cards, and the labels become a label row (on plain pages only in the main and Marvesk
// variants). Main queue only.
#include <memory>

#include "discovery/feeds/KWLLiveBaseViewModel.h"

class KWLLiveCardCellViewModel;

class KWLLiveHotViewModel : public KWLLiveBaseViewModel {
 public:
  static std::shared_ptr<KWLLiveHotViewModel> create();

  long numberOfSections() const { return 1; }
  long numberOfItemsAtInSection(long) const { return numberOfLives(); }
  // The list-style screen shows one row per section: the row of `section`, null outside.
  std::shared_ptr<KWLLiveCardCellViewModel> liveCellViewModelForPrimaryAtSection(long section) const;

 protected:
  KWLLiveHotViewModel() = default;
  rx::Signal<KWLLivePage> fetchLivesSignalRefresh(bool refresh) override;
  std::optional<rx::Signal<KWLLivePage>> fetchLivesPopularSignalRefresh(bool refresh) override;
  std::optional<rx::Signal<KWLLivePage>> fetchLivesRecommendSignalRefresh(bool refresh) override;
  std::shared_ptr<KWLLiveFeedRowViewModel> liveCellViewModelWithLive(std::shared_ptr<KWLBroadcast> live) override;
  std::shared_ptr<KWLLiveFeedRowViewModel> labelCellViewModelWithArray(
      const std::vector<std::shared_ptr<KWLTag>>& labels) override;
  bool plainPagesShowLabels() const override;
};
