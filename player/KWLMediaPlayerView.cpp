#include "player/KWLMediaPlayerView.h"

#include <cmath>

#include "platform/media/MediaPlayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePixels.h"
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
  // Runs on the player's video thread: the decoder's picture is converted and scaled
  // straight into one of a few images this view shows in turn, so a picture costs no
  // allocation and no second pass over its pixels.
  player->setVideoFrameWriter([pool = std::make_shared<ImagePool>()](int width, int height) {
    return pool->take(width, height);
  });
  updateOutputSize();
}

media::VideoFrameBuffer KWLMediaPlayerView::ImagePool::take(int width, int height) {
  std::shared_ptr<const ui::Image> image;
  std::size_t slot = 0;
  {
    std::lock_guard lock(mutex_);
    for (slot = 0; slot < slots_.size() && slots_[slot].lent; ++slot) {
    }
    if (slot == slots_.size()) {
      if (slots_.size() >= kMaxImages) return {};  // every image on screen or on its way
      slots_.emplace_back();
    }
    Slot& free = slots_[slot];
    if (!free.image || free.image->pixelWidth() != width || free.image->pixelHeight() != height) {
      free.image = ui::makeWritableImage(width, height);
      if (!free.image) return {};
    }
    free.lent = true;
    image = free.image;
  }
  const ui::ImagePixels pixels = ui::pixelsForWriting(*image);
  // The image comes back to the pool when the last holder lets it go (the main thread
  // once it has shown the next one), through the pool's lock.
  std::shared_ptr<const void> lease(image.get(), [pool = shared_from_this(), slot](const void*) {
    std::lock_guard lock(pool->mutex_);
    pool->slots_[slot].lent = false;
  });
  return {pixels.pixels, pixels.bytesPerRow, std::shared_ptr<const ui::Image>(lease, image.get())};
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
  if (!frame || frame->serial == lastSerial_) return;
  if (auto image = std::static_pointer_cast<const ui::Image>(frame->prepared)) {
    setImage(std::move(image));
  } else if (frame->rgba.size() >= std::size_t(frame->width) * frame->height * 4) {
    setImage(ui::Image::fromRGBA(frame->width, frame->height, frame->rgba.data()));
  } else {
    return;
  }
  lastSerial_ = frame->serial;
  ++framesDrawn_;
}
