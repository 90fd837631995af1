#include "player/KWLMediaPlayerView.h"

#include <cmath>

#include "platform/media/MediaPlayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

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
  // Runs on the player's video thread: the picture becomes this view's image there.
  player->setVideoFramePreparer([](const media::VideoFrame& frame) -> std::shared_ptr<const void> {
    return ui::Image::fromRGBA(frame.width, frame.height, frame.rgba.data());
  });
  updateOutputSize();
}

void KWLMediaPlayerView::boundsSizeDidChange(ui::Size oldSize) {
  ui::ImageView::boundsSizeDidChange(oldSize);
  updateOutputSize();
}

void KWLMediaPlayerView::updateOutputSize() {
  auto player = player_.lock();
  if (!player) return;
  const double scale = ui::Screen::main().scale();
  player->setVideoOutputPixelSize(int(std::lround(bounds().width() * scale)), int(std::lround(bounds().height() * scale)));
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
  if (auto image = std::static_pointer_cast<const ui::Image>(frame->prepared)) {
    setImage(std::move(image));
  } else {
    setImage(ui::Image::fromRGBA(frame->width, frame->height, frame->rgba.data()));
  }
  ++framesDrawn_;
}
