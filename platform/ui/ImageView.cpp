#include "platform/ui/ImageView.h"

#include <cmath>

#include "platform/ui/Cancellable.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/RemoteImage.h"

namespace ui {

ImageView::ImageView() {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

ImageView::ImageView(const Rect& frame) : ImageView() { setFrame(frame); }

ImageView::ImageView(std::shared_ptr<const Image> image) : ImageView() {
  if (image) setFrame({{0, 0}, image->size()});
  setImage(std::move(image));
}

ImageView::~ImageView() {
  if (load_) load_->cancel();
}

void ImageView::setImage(std::shared_ptr<const Image> image) { setImage(std::move(image), {}); }

void ImageView::setImage(std::shared_ptr<const Image> image, std::vector<std::shared_ptr<const Image>> drawingCopies) {
  drawingCopies_.clear();
  if (image) {
    for (auto& copy : drawingCopies) {
      if (copy && copy->pixelWidth() > 0 && copy->pixelHeight() > 0) drawingCopies_.push_back(std::move(copy));
    }
  }
  const bool sizeChanged = !image_ || !image || image_->size() != image->size();
  image_ = std::move(image);
  if (image_ && !image_->frames().empty()) animationStart_ = foundation::Clock::current().now();
  if (sizeChanged) invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<const Image>> images) {
  animationImages_ = std::move(images);
  if (animationImages_.empty()) animating_ = false;
}

void ImageView::startAnimating() {
  if (animationImages_.empty()) return;
  animating_ = true;
  animationStart_ = foundation::Clock::current().now();
}

void ImageView::stopAnimating() { animating_ = false; }

bool ImageView::isAnimating() const {
  if (!animating_) return false;
  if (repeatCount_ <= 0) return true;
  const double duration = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
  const double elapsed = foundation::toSeconds(foundation::Clock::current().now() - animationStart_);
  return elapsed < duration * repeatCount_;
}

std::shared_ptr<const Image> ImageView::displayedImage() const {
  if (isAnimating()) {
    const double duration = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    const double elapsed = foundation::toSeconds(foundation::Clock::current().now() - animationStart_);
    const double phase = duration > 0 ? std::fmod(elapsed, duration) / duration : 0;
    const std::size_t n = animationImages_.size();
    return animationImages_[std::min(n - 1, std::size_t(phase * n))];
  }
  auto shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  if (shown && shown->frames().size() > 1 && shown->duration() > 0) {
    const double elapsed = foundation::toSeconds(foundation::Clock::current().now() - animationStart_);
    const double phase = std::fmod(elapsed, shown->duration()) / shown->duration();
    const std::size_t n = shown->frames().size();
    return shown->frames()[std::min(n - 1, std::size_t(phase * n))];
  }
  return shown;
}

void ImageView::setImageWithURL(const std::string& url, std::shared_ptr<const Image> placeholder,
                                ImageCompletion completion) {
  cancelImageLoad();
  url_ = url;
  setImage(std::move(placeholder));
  if (url.empty()) {
    if (completion) completion(foundation::Error{"ui.image", 5, "empty image URL"});
    return;
  }
  std::weak_ptr<ImageView> weak = weakAs<ImageView>();
  load_ = RemoteImage::load(url, [weak, url, completion](foundation::Result<std::shared_ptr<const Image>> result) {
    auto self = weak.lock();
    if (!self || self->url_ != url) return;  // gone, or given another URL since
    self->load_.reset();
    if (result.ok()) self->setImage(result.value());
    if (completion) completion(std::move(result));
  });
}

void ImageView::cancelImageLoad() {
  if (load_) load_->cancel();
  load_.reset();
}

Size ImageView::intrinsicContentSize() const {
  if (!image_) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
  return image_->size();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{0, 0}; }

std::shared_ptr<const Image> ImageView::imageForDrawing(Size drawnPixels) const {
  if (!image_ || drawingCopies_.empty() || drawnPixels.width <= 0 || drawnPixels.height <= 0) return image_;
  // The nearest in scale either way: how many times larger or smaller than the pixels drawn.
  const auto distance = [&](const Image& image) {
    const double ratio = std::sqrt(double(image.pixelWidth()) * image.pixelHeight() / (drawnPixels.width * drawnPixels.height));
    return ratio >= 1 ? ratio : 1 / ratio;
  };
  auto best = image_;
  double bestDistance = image_->pixelWidth() > 0 ? distance(*image_) : HUGE_VAL;
  for (const auto& copy : drawingCopies_) {
    const double d = distance(*copy);
    if (d < bestDistance) best = copy, bestDistance = d;
  }
  return best;
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
  auto img = displayedImage();
  if (!img) return;
  if (img != image_ || drawingCopies_.empty()) {
    ctx.drawImage(*img, bounds(), contentMode());
    return;
  }
  // The copies have the image's proportions: the rectangle the image fills says how many
  // pixels are drawn.
  const Rect r = contentModeRect(contentMode(), img->size(), bounds());
  const auto drawn = imageForDrawing({r.width() * ctx.scale(), r.height() * ctx.scale()});
  const InterpolationQuality saved = ctx.interpolationQuality();
  ctx.setInterpolationQuality(InterpolationQuality::Low);
  ctx.drawImage(*drawn, r);
  ctx.setInterpolationQuality(saved);
}

}  // namespace ui
