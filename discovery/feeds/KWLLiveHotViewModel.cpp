/*
 * Feeds the base view model by overriding its fetch and row-building hooks. The two hot requests
 * answer with different page types, and each is mapped to KWLLivePage so the rest of the list
 * handles one shape. Broadcast rows and label rows are both built by KWLLiveCardCellViewModel,
 * which the cast in the section lookup relies on.
 */
#include "discovery/feeds/KWLLiveHotViewModel.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLAppKey.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"

std::shared_ptr<KWLLiveHotViewModel> KWLLiveHotViewModel::create() {
  std::shared_ptr<KWLLiveHotViewModel> model(new KWLLiveHotViewModel());
  // Initialisation runs only once the shared_ptr owns the object, so a model is ready for use when
  // create() returns it.
  model->kwl_liveViewModelInit();
  return model;
}

std::shared_ptr<KWLLiveCardCellViewModel> KWLLiveHotViewModel::liveCellViewModelForPrimaryAtSection(long section) const {
  return std::dynamic_pointer_cast<KWLLiveCardCellViewModel>(liveCellViewModelAtIndex(section));
}

rx::Signal<KWLLivePage> KWLLiveHotViewModel::fetchLivesSignalRefresh(bool) {
  // The refresh flag is not read here; the page fetched depends on nextURLPath() alone.
  return KWLNetworkingManagerBroadcast::fetchHotLivesSignalWithNextURLPath(nextURLPath()).map(
      [](const KWLLiveFeedPage& page) { return KWLLivePage::from(page); });
}

std::optional<rx::Signal<KWLLivePage>> KWLLiveHotViewModel::fetchLivesPopularSignalRefresh(bool refresh) {
  return fetchLivesSignalRefresh(refresh);
}

std::optional<rx::Signal<KWLLivePage>> KWLLiveHotViewModel::fetchLivesRecommendSignalRefresh(bool) {
  return KWLNetworkingManagerBroadcast::fetchHotLivesRecommendedSignalWithNextURLPath(nextURLPath())
      .map([](const KWLRecommendedFeedPage& page) { return KWLLivePage::from(page); });
}

std::shared_ptr<KWLLiveFeedRowViewModel> KWLLiveHotViewModel::liveCellViewModelWithLive(
    std::shared_ptr<KWLBroadcast> live) {
  return KWLLiveCardCellViewModel::initWithLive(std::move(live));
}

std::shared_ptr<KWLLiveFeedRowViewModel> KWLLiveHotViewModel::labelCellViewModelWithArray(
    const std::vector<std::shared_ptr<KWLTag>>& labels) {
  return KWLLiveCardCellViewModel::initWithArray(labels);
}

bool KWLLiveHotViewModel::plainPagesShowLabels() const { return KWLAppKey::isPrimary() || KWLAppKey::isFourth(); }
