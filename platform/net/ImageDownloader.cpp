#include "platform/net/ImageDownloader.h"

#include <atomic>
#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Hmac.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"

namespace net {
namespace {

constexpr const char* kComponent = "ImageDownloader";
using ImagePtr = std::shared_ptr<const DecodedImage>;
using LoadResult = foundation::Result<ImagePtr>;

class LoadToken final : public Cancellable {
 public:
  void cancel() override { cancelled_.store(true); }
  bool isCancelled() const override { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

struct Waiter {
  std::shared_ptr<LoadToken> token;
  ImageDownloader::Completion completion;
};

void deliverOnMain(std::vector<Waiter> waiters, LoadResult result) {
  if (waiters.empty()) return;
  foundation::mainQueue().async([waiters = std::move(waiters), result = std::move(result)] {
    for (const auto& w : waiters) {
      if (!w.token->isCancelled() && w.completion) w.completion(result);
    }
  });
}

}  // namespace

struct ImageDownloader::Impl : std::enable_shared_from_this<Impl> {
  std::string folder;
  std::uint64_t budget = 0;
  std::shared_ptr<HttpClient> client;

  std::mutex mutex;
  std::list<std::pair<std::string, ImagePtr>> lru;  // front: most recently used
  std::unordered_map<std::string, std::list<std::pair<std::string, ImagePtr>>::iterator> index;
  std::uint64_t memoryBytes = 0;
  std::unordered_map<std::string, std::vector<Waiter>> pending;  // URL -> callers waiting for it

  std::string diskPath(const std::string& url) const {
    return foundation::joinPath(folder, foundation::hexEncode(foundation::hmacSha256("kwl.image-cache", url)));
  }

  ImagePtr fromMemory(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = index.find(url);
    if (it == index.end()) return nullptr;
    lru.splice(lru.begin(), lru, it->second);
    return it->second->second;
  }

  void remember(const std::string& url, ImagePtr image) {
    std::uint64_t cost = image->byteCost();
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = index.find(url); it != index.end()) {
      memoryBytes -= it->second->second->byteCost();
      lru.erase(it->second);
      index.erase(it);
    }
    if (cost > budget) return;  // would push out everything else
    lru.emplace_front(url, std::move(image));
    index[url] = lru.begin();
    memoryBytes += cost;
    while (memoryBytes > budget && !lru.empty()) {
      memoryBytes -= lru.back().second->byteCost();
      index.erase(lru.back().first);
      lru.pop_back();
    }
  }

  // Reads and decodes the disk copy; a copy that no longer decodes is removed.
  ImagePtr fromDisk(const std::string& url) {
    std::string path = diskPath(url);
    if (!foundation::fileExists(path)) return nullptr;
    auto bytes = foundation::readFile(path);
    if (!bytes.ok()) return nullptr;
    auto decoded = decodeImage(*bytes, kNetworkBudget);
    if (!decoded.ok()) {
      foundation::logWarning(kComponent, "removing an undecodable cache file: " + decoded.error().message);
      foundation::removeRecursively(path);
      return nullptr;
    }
    auto image = std::make_shared<const DecodedImage>(std::move(decoded).value());
    remember(url, image);
    return image;
  }

  // Decodes downloaded bytes; only an image that decodes is kept, on disk and in memory.
  LoadResult store(const std::string& url, const std::string& bytes) {
    auto decoded = decodeImage(bytes, kNetworkBudget);
    if (!decoded.ok()) return decoded.error();
    auto image = std::make_shared<const DecodedImage>(std::move(decoded).value());
    auto made = foundation::createDirectories(folder);
    auto written = made.ok() ? foundation::writeFileAtomically(diskPath(url), bytes) : made;
    if (!written.ok()) foundation::logWarning(kComponent, "could not write the disk cache: " + written.error().message);
    remember(url, image);
    return image;
  }

  void finish(const std::string& url, LoadResult result) {
    std::vector<Waiter> waiters;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = pending.find(url);
      if (it == pending.end()) return;
      waiters = std::move(it->second);
      pending.erase(it);
    }
    deliverOnMain(std::move(waiters), std::move(result));
  }

  // Disk first (off the main thread), then the network; decoding happens off the main thread.
  void fetch(const std::string& url) {
    auto self = shared_from_this();
    foundation::globalQueue().async([self, url] {
      if (auto image = self->fromDisk(url)) {
        self->finish(url, image);
        return;
      }
      self->client->send(HttpRequest::get(url), [self, url](HttpResult result) {
        if (!result.ok()) {
          self->finish(url, result.error().toError());
          return;
        }
        auto body = std::make_shared<std::string>(std::move(result.reply().response.body));
        foundation::globalQueue().async([self, url, body] { self->finish(url, self->store(url, *body)); });
      });
    });
  }
};

ImageDownloader& ImageDownloader::shared() {
  static ImageDownloader* downloader =
      new ImageDownloader(foundation::joinPath(foundation::DataRoot::shared().caches(), "images"), 64ull << 20);
  return *downloader;
}

ImageDownloader::ImageDownloader(std::string cacheFolder, std::uint64_t memoryBudgetBytes,
                                 std::shared_ptr<HttpClient> client)
    : impl_(std::make_shared<Impl>()) {
  impl_->folder = std::move(cacheFolder);
  impl_->budget = memoryBudgetBytes;
  if (!client) {
    HttpClientOptions options;
    options.decoding = ReplyDecoding::raw;
    options.timeoutMs = 30000;
    client = std::make_shared<HttpClient>(options);
  }
  impl_->client = std::move(client);
}

ImageDownloader::~ImageDownloader() = default;

const std::string& ImageDownloader::cacheFolder() const { return impl_->folder; }
std::string ImageDownloader::diskPath(const std::string& url) const { return impl_->diskPath(url); }

std::shared_ptr<Cancellable> ImageDownloader::load(const std::string& url, Completion completion) {
  auto token = std::make_shared<LoadToken>();
  Waiter waiter{token, std::move(completion)};
  if (url.empty()) {
    deliverOnMain({std::move(waiter)}, foundation::Error{"net.image", 0, "no image URL"});
    return token;
  }
  if (auto image = impl_->fromMemory(url)) {
    deliverOnMain({std::move(waiter)}, image);
    return token;
  }
  bool first;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& list = impl_->pending[url];
    first = list.empty();
    list.push_back(std::move(waiter));
  }
  if (first) impl_->fetch(url);
  return token;
}

std::shared_ptr<const DecodedImage> ImageDownloader::cachedInMemory(const std::string& url) {
  return impl_->fromMemory(url);
}

bool ImageDownloader::isOnDisk(const std::string& url) const { return foundation::fileExists(impl_->diskPath(url)); }

std::shared_ptr<const DecodedImage> ImageDownloader::cachedOnDisk(const std::string& url) {
  return impl_->fromDisk(url);
}

void ImageDownloader::prefetch(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    if (!impl_->fromMemory(url)) load(url, nullptr);
  }
}

std::uint64_t ImageDownloader::diskSize() const { return foundation::directorySize(impl_->folder); }

std::uint64_t ImageDownloader::memorySize() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->memoryBytes;
}

void ImageDownloader::clearMemory() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->lru.clear();
  impl_->index.clear();
  impl_->memoryBytes = 0;
}

void ImageDownloader::clearDisk(std::function<void()> done) {
  std::string folder = impl_->folder;
  foundation::globalQueue().async([folder, done = std::move(done)] {
    auto removed = foundation::removeRecursively(folder);
    if (!removed.ok()) foundation::logWarning(kComponent, "could not clear the disk cache: " + removed.error().message);
    if (done) foundation::mainQueue().async(done);
  });
}

foundation::Result<DecodedImage> ImageDownloader::downloadSync(const std::string& url) {
  if (auto image = impl_->fromMemory(url)) return *image;
  if (auto image = impl_->fromDisk(url)) return *image;
  HttpResult result = impl_->client->sendSync(HttpRequest::get(url));
  if (!result.ok()) return result.error().toError();
  auto stored = impl_->store(url, result.reply().response.body);
  if (!stored.ok()) return stored.error();
  return **stored;
}

}  // namespace net
