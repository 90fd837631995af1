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
  // Runs on the player's video thread: the decoder's picture is converted and scaled
  // straight into one of a few images this view shows in turn, so a picture costs no
  // allocation and no second pass over its pixels.
  player->setVideoFrameWriter([pool = std::make_shared<ImagePool>()](int width, int height) {
    return pool->take(width, height);
  });
  updateOutputSize();
}

media::VideoFrameBuffer KWLMediaPlayerView::ImagePool::take(int width, int height) {
  std::shared_ptr<ui::Image>* found = nullptr;
  for (auto& image : images_) {
    if (!image || image.use_count() != 1) continue;  // on screen, or waiting to be
    if (image->pixelWidth() != width || image->pixelHeight() != height) image.reset();
    found = &image;
    break;
  }
  if (!found) {
    if (images_.size() >= kMaxImages) return {};
    found = &images_.emplace_back();
  }
  if (!*found) *found = ui::Image::makeWritable(width, height);
  if (!*found) return {};
  const auto& image = *found;
  // No one else holds it: nothing can have drawn from it since, so marking it changed
  // before the writing is as good as after.
  image->pixelsDidChange();
  return {image->pixels(), image->bytesPerRow(), std::shared_ptr<const ui::Image>(image)};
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
