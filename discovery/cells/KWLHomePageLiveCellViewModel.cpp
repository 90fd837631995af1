/*
 * Copies a broadcast's fields into plain values for the row, with empty text for missing names and
 * 0 for a missing viewer count.
 */
#include "discovery/cells/KWLHomePageLiveCellViewModel.h"

#include "app/core/KWLBroadcast+KWLAdditions.h"
#include "discovery/cells/KWLBroadcast+KWLDisplay.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"

KWLHomePageLiveCellViewModel::KWLHomePageLiveCellViewModel(std::shared_ptr<KWLBroadcast> live) { setLive(std::move(live)); }

void KWLHomePageLiveCellViewModel::setLive(std::shared_ptr<KWLBroadcast> live) {
  live_ = std::move(live);
  // Null leaves the previous texts and height in place.
  if (!live_) return;
  attributedLiveInfoText = kwl_attributedLiveInfo(*live_).value_or(ui::AttributedString());
  coverURL = kwl_thumbnailURL(*live_);
  username = live_->user() ? live_->user()->userName().value_or("") : "";
  time = live_->typeNum() == 2 ? kwl_formatSharedOnTime(live_) : kwl_formatStartedOnTime(live_);
  broadcastDetail = live_->broadcastName().value_or("");
  watchingNumberString = std::to_string(live_->watching().value_or(0));
  // New texts may need another height, so the next cellHeightWithViewModel call measures again.
  cellHeight = 0;
}
