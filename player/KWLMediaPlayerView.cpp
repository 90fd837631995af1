#include "player/KWLMediaPlayerView.h"

#include "platform/media/MediaPlayer.h"
#include "platform/ui/Image.h"

namespace {
ui::ContentMode contentModeFor(media::MediaScalingMode mode) {
  switch (mode) {
    case media::MediaScalingMode::None: return ui::ContentMode::Center;
    case media::MediaScalingMode::AspectFill: return ui::ContentMode::ScaleAspectFill;
    case media::MediaScalingMode::Fill: return ui::ContentMode::ScaleToFill;
    case media::MediaScalingMode::AspectFit:
    default: return ui::ContentMode::ScaleAspectFit;
  }
}
}  // namespace

KWLMediaPlayerView::KWLMediaPlayerView(const std::shared_ptr<media::MediaPlayer>& player) : player_(player) {
  setBackgroundColor(ui::Color::blackColor());
  setClipsToBounds(true);
  setUserInteractionEnabled(false);
}

void KWLMediaPlayerView::refresh() {
  auto player = player_.lock();
  if (!player) return;
  setContentMode(contentModeFor(player->scalingMode()));
  auto frame = player->currentVideoFrame();
  if (!frame || frame->serial == lastSerial_ || frame->rgba.size() < std::size_t(frame->width) * frame->height * 4) {
    return;
  }
  lastSerial_ = frame->serial;
  setImage(ui::Image::fromRGBA(frame->width, frame->height, frame->rgba.data()));
  ++framesDrawn_;
}
