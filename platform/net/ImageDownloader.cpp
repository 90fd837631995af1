#include "platform/net/ImageDownloader.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/foundation/Allocator.h"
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
  std::uint64_t diskBudget = ImageDownloader::kDefaultDiskBudgetBytes;
  std::shared_ptr<HttpClient> client;
  std::mutex diskMutex;  // trimming and writing the folder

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
    auto bytes = foundation::readFile(path, ImageDownloader::kMaxDiskFileBytes);
    if (!bytes.ok()) return nullptr;
    std::error_code ignored;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ignored);  // recently used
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

  // Removes the least recently used files until the folder is within its budgets.
  void trimDisk() {
    namespace fs = std::filesystem;
    struct Entry {
      fs::file_time_type used;
      std::uint64_t size;
      fs::path path;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code e;
      if (!it->is_regular_file(e) || e) continue;
      const std::uint64_t size = it->file_size(e);
      const auto used = it->last_write_time(e);
      if (e) continue;
      entries.push_back({used, size, it->path()});
      total += size;
    }
    if (total <= diskBudget && entries.size() <= ImageDownloader::kMaxDiskFiles) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    std::size_t count = entries.size();
    for (const auto& entry : entries) {
      if (total <= diskBudget && count <= ImageDownloader::kMaxDiskFiles) break;
      std::error_code e;
      if (fs::remove(entry.path, e)) total -= entry.size, --count;
    }
  }

  // What the disk keeps of a reply: the picture alone (the bytes after its end cut off)
  // when that is no more than its pixels and a little; else (metadata, padding inside the
  // picture) a small still's pixels as PNG (quick to encode); nothing for a larger one,
  // nor beyond kMaxDiskFileBytes.
  static std::optional<std::string> diskBytes(const std::string& bytes, const DecodedImage& image) {
    std::string kept = bytes.substr(0, pictureLength(bytes));
    if (kept.size() > image.byteCost() + kDiskSlackBytes) {
      if (image.isAnimated() || image.byteCost() > kMaxReencodedBytes) return std::nullopt;
      auto encoded = encodePng(image);
      if (!encoded.ok()) return std::nullopt;
      kept = std::move(encoded).value();
    }
    if (kept.size() > ImageDownloader::kMaxDiskFileBytes) return std::nullopt;
    return kept;
  }
  static constexpr std::uint64_t kDiskSlackBytes = 64u << 10;
  static constexpr std::uint64_t kMaxReencodedBytes = 4u << 20;  // a megapixel

  // Decodes downloaded bytes; only an image that decodes is kept, in memory and (by
  // keepOnDisk) on disk.
  LoadResult store(const std::string& url, const std::string& bytes) {
    auto decoded = decodeImage(bytes, kNetworkBudget);
    // What the decoder freed goes back to the system now: the allocator keeps freed blocks
    // of its arenas otherwise, and decodes that wait for one another each leave theirs.
    foundation::releaseFreedMemory();
    if (!decoded.ok()) return decoded.error();
    auto image = std::make_shared<const DecodedImage>(std::move(decoded).value());
    remember(url, image);
    return image;
  }

  void keepOnDisk(const std::string& url, const std::string& bytes, const LoadResult& stored) {
    if (!stored.ok()) return;
    auto kept = diskBytes(bytes, **stored);
    if (!kept) {
      foundation::logWarning(kComponent, "a picture of " + std::to_string(bytes.size() / 1024) + " KB is kept in memory only");
      return;
    }
    std::lock_guard<std::mutex> lock(diskMutex);
    auto made = foundation::createDirectories(folder);
    auto written = made.ok() ? foundation::writeFileAtomically(diskPath(url), *kept) : made;
    if (!written.ok()) foundation::logWarning(kComponent, "could not write the disk cache: " + written.error().message);
    trimDisk();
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
        foundation::globalQueue().async([self, url, body] {
          auto stored = self->store(url, *body);
          self->keepOnDisk(url, *body, stored);
          self->finish(url, std::move(stored));
        });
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
                                 std::shared_ptr<HttpClient> client, std::uint64_t diskBudgetBytes)
    : impl_(std::make_shared<Impl>()) {
  impl_->folder = std::move(cacheFolder);
  impl_->budget = memoryBudgetBytes;
  impl_->diskBudget = diskBudgetBytes;
  if (!client) {
    HttpClientOptions options;
    options.decoding = ReplyDecoding::raw;
    options.timeoutMs = 30000;
    options.maxReplyBytes = ImageDownloader::kMaxReplyBytes;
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
  impl_->keepOnDisk(url, result.reply().response.body, stored);
  return **stored;
}

}  // namespace net
