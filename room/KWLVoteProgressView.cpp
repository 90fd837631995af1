/*
 * Nests the fill inside the track, so the fill's frame is measured from the track's own corner.
 * animating_ gates setProgressPercent: it goes up before the move and comes down in the
 * completion, and calls in between change nothing, not even the stored share.
 */
#include "room/KWLVoteProgressView.h"

#include <algorithm>

#include "platform/ui/Image.h"

namespace {

std::shared_ptr<ui::ImageView> barImageView(const char* name) {
  auto v = std::make_shared<ui::ImageView>(ui::Image::named(name)->resizable({8, 0.5, 8, 0.5}));
  v->layer().setCornerRadius(4);
  v->setClipsToBounds(true);
  return v;
}

}  // namespace

KWLVoteProgressView::KWLVoteProgressView()
    : backgroundView_(barImageView("vote_progress_bg")), progressView_(barImageView("vote_progress")) {
  setBackgroundColor(ui::Color::clearColor());
  addSubview(backgroundView_);
  backgroundView_->addSubview(progressView_);
}

void KWLVoteProgressView::layoutSubviews() {
  ui::View::layoutSubviews();
  backgroundView_->setFrame(bounds());
}

void KWLVoteProgressView::setProgressPercent(double percent) {
  if (animating_) return;
  progressPercent_ = std::clamp(percent, 0.0, 1.0);
  const ui::Size track = backgroundView_->bounds().size;
  // The first fill starts with zero width at the left edge, so it grows only sideways.
  if (progressView_->frame() == ui::Rect{}) progressView_->setFrame({0.5, 0.5, 0, track.height - 1});
  animating_ = true;
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // Leaves half a point clear at each end: on a track 100 wide a share of 0.5 gives 49 and 1 gives
  // 99, while 0 would give -1 and is held at 0.
  const double width = std::max(track.width * progressPercent_ - 1, 0.0);
  ui::View::animate(
      kMoveSeconds, [this, track, width] { progressView_->setFrame({0.5, 0.5, width, track.height - 1}); },
      [this, weak](bool) {
        if (weak.lock()) animating_ = false;
      });
}

void KWLVoteProgressView::setInactive(bool inactive) {
  inactive_ = inactive;
  progressView_->setImage(ui::Image::named("vote_progress")->resizable({8, 0.5, 8, 0.5}));
}
