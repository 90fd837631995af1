/*
 * Turns a broadcast into the values its card shows, taking the size once and the text and cover
 * URL whenever a broadcast is set.
 */
#include "discovery/following/KWLLiveFollowingCellViewModel.h"

#include "app/core/KWLBroadcast+KWLAdditions.h"
#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "discovery/cells/KWLBroadcast+KWLDisplay.h"
#include "models/app/KWLBroadcast.h"

KWLLiveFollowingCellViewModel::KWLLiveFollowingCellViewModel(std::shared_ptr<KWLBroadcast> live) {
  const ui::Size size = KWLLivePhotoFollowingUIMark::liveCellSize();
  coverWidth_ = size.width;
  coverHeight_ = size.height;
  setLive(std::move(live));
}

// The appear-animation flags are left alone, so a replaced broadcast does not pop in again.
void KWLLiveFollowingCellViewModel::setLive(std::shared_ptr<KWLBroadcast> live) {
  live_ = std::move(live);
  if (!live_) return;
  attributedLiveTypeText_ = kwl_attributedLiveTypeWithFontSize(*live_, 11, 0);
  coverURL_ = kwl_thumbnailURL(*live_);
}
