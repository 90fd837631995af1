#include "platform/ui/ImageView.h"

#include <cmath>
#include <map>
#include <tuple>

#include "platform/foundation/DispatchQueue.h"

#include "platform/ui/Cancellable.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureFile.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Screen.h"

namespace ui {
namespace {

// The copies at a shown size, one per picture and pixel size, shared by every view that
// shows it while any holds it. Main thread only.
using CopyKey = std::tuple<const Image*, int, int>;
struct ShownCopy {
  std::weak_ptr<const Image> source;
  std::weak_ptr<const Image> copy;
  std::vector<std::function<void(std::shared_ptr<const Image>)>> waiting;  // not empty while it is made
};
std::map<CopyKey, ShownCopy>& shownCopies() {
  static auto* all = new std::map<CopyKey, ShownCopy>;
  return *all;
}
std::uint64_t copiesMade = 0;

bool scalesToFit(ContentMode mode) {
  return mode == ContentMode::ScaleToFill || mode == ContentMode::ScaleAspectFit || mode == ContentMode::ScaleAspectFill;
}

}  // namespace

void ImageView::copyAtPixelSize(const std::shared_ptr<const Image>& image, int w, int h,
                                std::function<void(std::shared_ptr<const Image>)> done) {
  auto& all = shownCopies();
  if (all.size() > 256) {
    std::erase_if(all, [](const auto& entry) { return entry.second.waiting.empty() && entry.second.copy.expired(); });
  }
  const CopyKey key{image.get(), w, h};
  if (auto it = all.find(key); it != all.end()) {
    if (it->second.source.lock() == image) {
      if (auto copy = it->second.copy.lock()) {
        done(copy);
        return;
      }
      if (!it->second.waiting.empty()) {
        it->second.waiting.push_back(std::move(done));
        return;
      }
    } else if (!it->second.waiting.empty()) {
      done(nullptr);  // an earlier picture at the same address is still being copied
      return;
    }
  }
  ShownCopy& entry = all[key];
  entry.source = image;
  entry.copy.reset();
  entry.waiting.push_back(std::move(done));
  ++copiesMade;
  foundation::globalQueue().async([image, key, w, h] {
    auto copy = scaledImage(*image, w, h);
    if (copy && image->size().width > 0) copy = copy->withScale(double(w) / image->size().width);
    foundation::mainQueue().async([image, key, copy = std::move(copy)] {
      auto it = shownCopies().find(key);
      if (it == shownCopies().end()) return;
      auto waiting = std::move(it->second.waiting);
      it->second.waiting.clear();
      it->second.copy = copy;
      for (auto& w : waiting) w(copy);
    });
  });
}

std::uint64_t ImageView::shownSizeCopiesMade() { return copiesMade; }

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
  given_.reset();
  if (image != image_) copyAsked_ = {};
  copiesAtShownSize_ = false;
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

Size ImageView::pixelsShown(double scale) const {
  if (!scalesToFit(contentMode())) return {0, 0};
  return {std::ceil(bounds().width() * scale - 1e-6), std::ceil(bounds().height() * scale - 1e-6)};
}

void ImageView::setImageWithURL(const std::string& url, std::shared_ptr<const Image> placeholder,
                                ImageCompletion completion) {
  cancelImageLoad();
  url_ = url;
  given_.reset();
  setImage(std::move(placeholder));
  if (url.empty()) {
    if (completion) completion(foundation::Error{"ui.image", 5, "empty image URL"});
    return;
  }
  completion_ = std::move(completion);
  startLoad(pixelsShown(Screen::main().scale()));
}

void ImageView::startLoad(Size pixels) {
  std::weak_ptr<ImageView> weak = weakAs<ImageView>();
  const std::string url = url_;
  loadPixels_ = pixels;
  load_ = RemoteImage::load(url, pixels, [weak, url, pixels](foundation::Result<std::shared_ptr<const Image>> result) {
    auto self = weak.lock();
    if (!self || self->url_ != url) return;  // gone, or given another URL since
    self->load_.reset();
    if (result.ok()) {
      self->setImage(result.value());
      self->copiesAtShownSize_ = true;
      self->pixelsLoaded_ = pixels;
    }
    if (auto completion = std::move(self->completion_)) {
      self->completion_ = {};
      completion(std::move(result));
    }
  });
}

void ImageView::boundsSizeDidChange(Size oldSize) {
  View::boundsSizeDidChange(oldSize);
  // Sized only after it asked for the picture whole: asked again at the size it shows, the
  // whole picture's decoding stops when nothing else waits for it.
  if (!load_ || loadPixels_.width > 0) return;
  const Size pixels = pixelsShown(Screen::main().scale());
  if (pixels.width < 1 || pixels.height < 1) return;
  load_->cancel();
  startLoad(pixels);
}

void ImageView::setImageFromURL(std::shared_ptr<const Image> image, const std::string& url) {
  if (url == url_ && image && given_.lock() == image) return;  // shown already (perhaps as its copy)
  cancelImageLoad();
  url_ = url;
  auto given = image;
  setImage(std::move(image));
  given_ = given;
  copiesAtShownSize_ = !url.empty() && image_ != nullptr;
  pixelsLoaded_ = {};
}

void ImageView::cancelImageLoad() {
  if (load_) load_->cancel();
  load_.reset();
  completion_ = {};
  if (reload_) reload_->cancel();
  reload_.reset();
}

void ImageView::reloadAtSize(Size pixels) {
  if (reload_ || url_.empty() || pixels == pixelsLoaded_) return;
  pixelsLoaded_ = pixels;
  std::weak_ptr<ImageView> weak = weakAs<ImageView>();
  const std::string url = url_;
  const auto shown = image_;
  reload_ = RemoteImage::load(url, pixels, [weak, url, shown](foundation::Result<std::shared_ptr<const Image>> result) {
    auto self = weak.lock();
    if (!self || self->url_ != url) return;  // given another URL since
    self->reload_.reset();
    if (!result.ok() || self->image_ != shown) return;  // or another image
    self->replaceShownImage(result.value());
  });
}

void ImageView::replaceShownImage(std::shared_ptr<const Image> image) {
  const Size loaded = pixelsLoaded_;
  auto given = given_;
  setImage(std::move(image));
  copiesAtShownSize_ = true;
  pixelsLoaded_ = loaded;
  given_ = std::move(given);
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

void ImageView::askForShownSizeCopy(const std::shared_ptr<const Image>& image, int w, int h) {
  // One copy in the making at a time: a view whose size changes at every frame asks for the
  // size it has when the last one comes.
  if (copyAsked_.width > 0) return;
  copyAsked_ = {double(w), double(h)};
  std::weak_ptr<ImageView> weak = weakAs<ImageView>();
  copyAtPixelSize(image, w, h, [weak, image, w, h](std::shared_ptr<const Image> copy) {
    auto self = weak.lock();
    if (!self || self->image_ != image || self->copyAsked_ != Size{double(w), double(h)}) return;
    self->copyAsked_ = {};
    if (!copy) return;
    // The view keeps the copy alone: a larger size shown later loads the picture again.
    self->replaceShownImage(std::move(copy));
  });
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
  auto img = displayedImage();
  if (!img) return;
  // The rectangle the image fills says how many pixels are drawn (the copies have the
  // image's proportions).
  const Rect r = contentModeRect(contentMode(), img->size(), bounds());
  const Size drawnPixels{r.width() * ctx.scale(), r.height() * ctx.scale()};
  // A picture from a URL more than twice the pixels it covers (a still until its copy comes,
  // an animation's frame) is drawn by the cheap filter: the good one averages every pixel
  // of the picture at every frame.
  const auto tooLarge = [&](const Image& shown) {
    return double(shown.pixelWidth()) * shown.pixelHeight() > 2 * drawnPixels.width * drawnPixels.height;
  };
  const bool own = img == image_;
  const auto drawn = own ? imageForDrawing(drawnPixels) : img;
  const bool large = copiesAtShownSize_ && drawnPixels.width >= 1 && drawnPixels.height >= 1 && tooLarge(*drawn);
  if (own && large && img->frames().empty()) {
    askForShownSizeCopy(img, std::max(1, int(std::lround(drawnPixels.width))), std::max(1, int(std::lround(drawnPixels.height))));
  }
  // A still kept reduced and shown larger than it holds: the picture is loaded again at the
  // size shown, drawn as it is meanwhile.
  if (own && copiesAtShownSize_ && img->frames().empty() && img->scale() < 1 && drawnPixels.width >= 1 &&
      double(img->pixelWidth()) * img->pixelHeight() < 0.8 * drawnPixels.width * drawnPixels.height) {
    reloadAtSize(pixelsShown(ctx.scale()));
  }
  if (!large && (!own || drawingCopies_.empty())) {
    ctx.drawImage(*img, bounds(), contentMode());
    return;
  }
  const InterpolationQuality saved = ctx.interpolationQuality();
  ctx.setInterpolationQuality(InterpolationQuality::Low);
  ctx.drawImage(*drawn, r);
  ctx.setInterpolationQuality(saved);
}

}  // namespace ui
