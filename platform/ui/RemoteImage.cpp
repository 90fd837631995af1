#include "platform/ui/RemoteImage.h"

#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Cancellable.h"
#include "platform/ui/Image.h"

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
std::shared_ptr<const Image> toImage(const net::DecodedImage& decoded) {
  std::vector<std::shared_ptr<const Image>> frames;
  double total = 0;
  for (const auto& f : decoded.frames) {
    auto img = Image::fromRGBA(decoded.width, decoded.height, f.rgba.data(), 1);
    if (!img) return nullptr;
    frames.push_back(std::move(img));
    total += f.delaySeconds > 0 ? f.delaySeconds : 0.1;
  }
  if (frames.empty()) return nullptr;
  if (frames.size() == 1) return frames.front();
  return Image::animated(std::move(frames), total);
}
#endif

std::shared_ptr<Cancellable> defaultLoad(const std::string& url, RemoteImage::Completion completion) {
  auto handle = std::make_shared<Handle>();
#if KWL_UI_HAVE_NET
  std::weak_ptr<Handle> weak = handle;
  handle->inner_ = net::ImageDownloader::shared().load(
      url, [weak, completion](foundation::Result<std::shared_ptr<const net::DecodedImage>> result) {
        auto h = weak.lock();
        if (h && h->cancelled()) return;
        if (!result.ok()) {
          completion(result.error());
          return;
        }
        auto image = toImage(*result.value());
        if (!image) {
          completion(foundation::Error{"ui.image", 2, "downloaded image has no usable frames"});
          return;
        }
        completion(image);
      });
#else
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
  if (loaderSlot()) return loaderSlot()(url, std::move(completion));
  return defaultLoad(url, std::move(completion));
}

void RemoteImage::setLoader(Loader loader) { loaderSlot() = std::move(loader); }

std::shared_ptr<const Image> RemoteImage::cached(const std::string& url) {
#if KWL_UI_HAVE_NET
  if (loaderSlot()) return nullptr;
  if (auto decoded = net::ImageDownloader::shared().cachedInMemory(url)) return toImage(*decoded);
#else
  (void)url;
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
