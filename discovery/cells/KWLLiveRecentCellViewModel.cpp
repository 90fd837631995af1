/*
 * Derives what a grid cell shows from a broadcast: a cover URL and a styled place line. The
 * constructor reads the cell size before it calls setLive, which builds the size into the URL.
 */
#include "discovery/cells/KWLLiveRecentCellViewModel.h"

#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLMedia.h"

KWLLiveRecentCellViewModel::KWLLiveRecentCellViewModel(std::shared_ptr<KWLBroadcast> live) {
  const ui::Size size = KWLLivePhotoFollowingUIMark::liveCellSize();
  coverWidth_ = size.width;
  coverHeight_ = size.height;
  setLive(std::move(live));
}

void KWLLiveRecentCellViewModel::setLive(std::shared_ptr<KWLBroadcast> live) {
  if (!live) return;
  live_ = std::move(live);
  // Cleared first, so a broadcast without a cover can't keep the previous one's URL.
  coverURL_.reset();
  if (live_->coverMedia() && live_->coverMedia()->imageURL()) {
    // Asks for twice the cell's size, cut to whole numbers: a side of 187.5 gives 375.
    coverURL_ = KWLUtility::imageURL(*live_->coverMedia()->imageURL(), 1, static_cast<int>(2 * coverWidth_),
                                     static_cast<int>(2 * coverHeight_), "jpg");
  }
  attributedLocationText_.reset();
  if (live_->locationText() && !live_->locationText()->empty()) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::whiteColor();
    attributes.font = KWLConfig::baseFontWithSize(11, KWLConfig::fontWeight("Medium"));
    attributedLocationText_ = ui::AttributedString(*live_->locationText(), attributes);
  }
}
