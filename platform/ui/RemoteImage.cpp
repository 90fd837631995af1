#include "platform/ui/RemoteImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Cancellable.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureFile.h"

#if KWL_UI_HAVE_NET
#include "platform/net/ImageDownloader.h"
#endif

namespace ui {

namespace {

class Handle final : public Cancellable {
 public:
  void cancel() override {
    cancelled_ = true;
#if KWL_UI_HAVE_NET
    if (inner_) inner_->cancel();
#endif
  }
  bool cancelled() const { return cancelled_; }
#if KWL_UI_HAVE_NET
  std::shared_ptr<net::Cancellable> inner_;
#endif

 private:
  std::atomic<bool> cancelled_{false};
};

RemoteImage::Loader& loaderSlot() {
  static RemoteImage::Loader loader;
  return loader;
}

#if KWL_UI_HAVE_NET
// A still from the network is kept as an image of at most this many pixels, at the scale
// that keeps its size in points (give or take a point of rounding): views draw copies at the
// size they show (a screen's worth of pixels at most), and a screen of different large
// pictures would otherwise hold each whole (24 of 8 megapixels: 768 MB).
constexpr std::uint64_t kMaxStillImagePixels = 2ull * 1000 * 1000;
// An animation's frames together are kept within this many pixels (4 MB), each frame reduced
// alike at the scale that keeps its size in points. Animations from the network are avatars
// and gift icons, shown at 80 to 120 pixels a side: one of 200 x 200 keeps 182 pixels a side
// over 30 frames, 129 over 60. A screen of different ones would otherwise hold every frame of
// each whole (24 of 120 frames of 250 x 250: 720 MB; with a still's budget, 192 MB).
// The downloader reduces one loaded for a size shown as it decodes it, to the same budget.
constexpr std::uint64_t kMaxAnimationPixels = net::ImageDownloader::kMaxShownAnimationPixels;

// A still larger than the pixels asked for (`cover`: the sides it is shown over; 0 x 0 for
// the whole picture) is reduced, in this thread, to the smallest size that covers them. The
// image's size in points is the whole picture's either way.
constexpr double kReduceBelow = 0.8;  // a reduction that saves less than a fifth of the pixels is not made

std::shared_ptr<const Image> toImage(const net::DecodedImage& decoded, int coverWidth, int coverHeight) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(decoded.width) * static_cast<std::uint64_t>(decoded.height);
  if (decoded.frames.size() == 1 && pixels > 0) {
    const int fullWidth = decoded.fullWidth > 0 ? decoded.fullWidth : decoded.width;
    const double capped = pixels > kMaxStillImagePixels ? std::sqrt(double(kMaxStillImagePixels) / double(pixels)) : 1;
    const double covering = coverWidth > 0 && coverHeight > 0
                                ? std::max(double(coverWidth) / decoded.width, double(coverHeight) / decoded.height)
                                : 1;
    int w = decoded.width, h = decoded.height;
    if (covering < capped && covering * covering < kReduceBelow) {
      // No side below the one it covers.
      w = std::clamp(static_cast<int>(std::ceil(decoded.width * covering - 1e-6)), 1, decoded.width);
      h = std::clamp(static_cast<int>(std::ceil(decoded.height * covering - 1e-6)), 1, decoded.height);
    } else if (capped < 1) {
      // No more pixels than the bound.
      w = std::max(1, static_cast<int>(decoded.width * capped));
      h = std::max(1, static_cast<int>(decoded.height * capped));
    }
    auto full = Image::fromRGBA(decoded.width, decoded.height, decoded.frames.front().rgba.data(), 1);
    if (!full) return nullptr;
    if (w == decoded.width && h == decoded.height) return w == fullWidth ? full : full->withScale(double(w) / fullWidth);
    auto reduced = scaledImage(*full, w, h);
    return reduced ? reduced->withScale(double(w) / fullWidth) : full;
  }
  std::vector<std::shared_ptr<const Image>> frames;
  frames.reserve(decoded.frames.size());
  const std::uint64_t allPixels = pixels * decoded.frames.size();
  const double k = allPixels > kMaxAnimationPixels ? std::sqrt(double(kMaxAnimationPixels) / double(allPixels)) : 1;
  const int w = std::max(1, static_cast<int>(decoded.width * k)), h = std::max(1, static_cast<int>(decoded.height * k));
  // Its size in points is the whole picture's, also when it came reduced.
  const int fullWidth = decoded.fullWidth > 0 ? decoded.fullWidth : decoded.width;
  double total = 0;
  for (const auto& f : decoded.frames) {
    auto img = Image::fromRGBA(decoded.width, decoded.height, f.rgba.data(), 1);
    if (img && k < 1) {
      auto reduced = scaledImage(*img, w, h);
      img = reduced ? reduced->withScale(double(w) / fullWidth) : nullptr;
    } else if (img && fullWidth != decoded.width) {
      img = img->withScale(double(decoded.width) / fullWidth);
    }
    if (!img) return nullptr;
    frames.push_back(std::move(img));
    total += f.delaySeconds > 0 ? f.delaySeconds : 0.1;
  }
  if (frames.empty()) return nullptr;
  if (frames.size() == 1) return frames.front();
  return Image::animated(std::move(frames), total);
}

// The images made from decoded pictures, one per picture and size asked for, shared by
// every view that shows it while any holds it: a picture is converted once, off the main
// thread, however many views ask for it. Main thread only.
using Converted = std::function<void(std::shared_ptr<const Image>)>;
struct Conversion {
  std::weak_ptr<const net::DecodedImage> source;
  std::weak_ptr<const Image> image;
  std::vector<Converted> waiting;  // not empty while the conversion runs
};
using ConversionKey = std::tuple<const net::DecodedImage*, int, int>;

std::map<ConversionKey, Conversion>& conversions() {
  static auto* all = new std::map<ConversionKey, Conversion>;
  return *all;
}

// The entry of `decoded` at a size, or null; entries of pictures gone (their address
// perhaps reused) are dropped on the way.
Conversion* conversionOf(const std::shared_ptr<const net::DecodedImage>& decoded, int w, int h) {
  auto& all = conversions();
  if (all.size() > 64) {
    std::erase_if(all, [](const auto& entry) { return entry.second.waiting.empty() && entry.second.source.expired(); });
  }
  auto it = all.find({decoded.get(), w, h});
  if (it == all.end()) return nullptr;
  if (it->second.waiting.empty() && it->second.source.lock() != decoded) {
    all.erase(it);
    return nullptr;
  }
  return &it->second;
}

// Calls `done` on the main queue with the picture's image at the size asked for (null when
// it has no usable frames): at once when a view holds it already, else when the conversion
// ends.
void convert(std::shared_ptr<const net::DecodedImage> decoded, int w, int h, Converted done) {
  if (Conversion* known = conversionOf(decoded, w, h)) {
    if (auto image = known->image.lock()) {
      done(image);
      return;
    }
    if (!known->waiting.empty()) {
      known->waiting.push_back(std::move(done));
      return;
    }
  }
  const ConversionKey key{decoded.get(), w, h};
  Conversion& entry = conversions()[key];
  entry.source = decoded;
  entry.waiting.push_back(std::move(done));
  foundation::globalQueue().async([decoded, key, w, h] {
    // The image goes to the main queue whole: no reference to it stays with this thread.
    foundation::mainQueue().async([decoded, key, image = toImage(*decoded, w, h)] {
      auto it = conversions().find(key);
      if (it == conversions().end()) return;
      auto waiting = std::move(it->second.waiting);
      it->second.waiting.clear();
      it->second.image = image;
      for (auto& w : waiting) w(image);
    });
  });
}

// A still this small is converted on the main thread when asked for at once (a copy of a
// megabyte at most); a larger one or an animation only by load, off it.
constexpr std::uint64_t kMaxPixelsConvertedAtOnce = 512 * 512;

// The sides of the size asked for, in whole pixels (0 x 0: the whole picture).
std::pair<int, int> coverOf(Size pixels) {
  if (!(pixels.width >= 1 && pixels.height >= 1)) return {0, 0};
  return {static_cast<int>(std::ceil(std::min(pixels.width, 16384.0))), static_cast<int>(std::ceil(std::min(pixels.height, 16384.0)))};
}
#endif

std::shared_ptr<Cancellable> defaultLoad(const std::string& url, Size pixels, RemoteImage::Completion completion) {
  auto handle = std::make_shared<Handle>();
#if KWL_UI_HAVE_NET
  std::weak_ptr<Handle> weak = handle;
  const auto cover = coverOf(pixels);
  const int cw = cover.first, ch = cover.second;
  handle->inner_ = net::ImageDownloader::shared().load(
      url, cw, ch, [weak, completion, cw, ch](foundation::Result<std::shared_ptr<const net::DecodedImage>> result) {
        auto h = weak.lock();
        if (h && h->cancelled()) return;
        if (!result.ok()) {
          completion(result.error());
          return;
        }
        convert(result.value(), cw, ch, [weak, completion](std::shared_ptr<const Image> image) {
          auto h = weak.lock();
          if (h && h->cancelled()) return;
          if (!image) {
            completion(foundation::Error{"ui.image", 2, "downloaded image has no usable frames"});
            return;
          }
          completion(image);
        });
      });
#else
  (void)pixels;
  std::weak_ptr<Handle> weak = handle;
  foundation::mainQueue().async([weak, completion, url] {
    auto h = weak.lock();
    if (h && h->cancelled()) return;
    completion(foundation::Error{"ui.image", 6, "no image downloader in this build"});
  });
#endif
  return handle;
}

}  // namespace

std::shared_ptr<Cancellable> RemoteImage::load(const std::string& url, Completion completion) {
  return load(url, Size{0, 0}, std::move(completion));
}

std::shared_ptr<Cancellable> RemoteImage::load(const std::string& url, Size pixels, Completion completion) {
  if (loaderSlot()) return loaderSlot()(url, std::move(completion));
  return defaultLoad(url, pixels, std::move(completion));
}

void RemoteImage::setLoader(Loader loader) { loaderSlot() = std::move(loader); }

std::shared_ptr<const Image> RemoteImage::cached(const std::string& url) { return cached(url, Size{0, 0}); }

std::shared_ptr<const Image> RemoteImage::cached(const std::string& url, Size pixels) {
#if KWL_UI_HAVE_NET
  if (loaderSlot()) return nullptr;
  const auto cover = coverOf(pixels);
  const int w = cover.first, h = cover.second;
  auto decoded = net::ImageDownloader::shared().cachedInMemory(url, w, h);
  if (!decoded) return nullptr;
  Conversion* known = conversionOf(decoded, w, h);
  if (known) {
    if (auto image = known->image.lock()) return image;
  }
  if (decoded->isAnimated() || static_cast<std::uint64_t>(decoded->width) * static_cast<std::uint64_t>(decoded->height) >
                                   kMaxPixelsConvertedAtOnce) {
    return nullptr;
  }
  auto image = toImage(*decoded, w, h);
  if (image && (!known || known->waiting.empty())) {
    Conversion& entry = conversions()[{decoded.get(), w, h}];
    entry.source = decoded;
    entry.image = image;
  }
  return image;
#else
  (void)url;
  (void)pixels;
#endif
  return nullptr;
}

bool RemoteImage::usesNetDownloader() {
#if KWL_UI_HAVE_NET
  return true;
#else
  return false;
#endif
}

}  // namespace ui
