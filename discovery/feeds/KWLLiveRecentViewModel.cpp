/*
 * Fills in the parts of the base live view model that are specific to the recent feed: a page
 * fetched from the next URL path and mapped to KWLLivePage, and a row view model built from a
 * broadcast.
 */
#include "discovery/feeds/KWLLiveRecentViewModel.h"

#include "platform/foundation/Json.h"

#include "discovery/cells/KWLLiveRecentCellViewModel.h"

std::shared_ptr<KWLLiveRecentViewModel> KWLLiveRecentViewModel::create() {
  std::shared_ptr<KWLLiveRecentViewModel> model(new KWLLiveRecentViewModel());
  model->kwl_liveViewModelInit();
  return model;
}

rx::Signal<KWLLivePage> KWLLiveRecentViewModel::fetchLivesSignalRefresh(bool) {
  // The refresh flag is ignored: which page is fetched depends on nextURLPath() alone.
  return KWLNetworkingManagerBroadcast::fetchRecentLivesSignalWithNextURLPath(nextURLPath())
      .map([](const KWLLiveFeedPage& page) { return KWLLivePage::from(page); });
}

std::shared_ptr<KWLLiveFeedRowViewModel> KWLLiveRecentViewModel::liveCellViewModelWithLive(
    std::shared_ptr<KWLBroadcast> live) {
  return KWLLiveRecentCellViewModel::initWithLive(std::move(live));
}
