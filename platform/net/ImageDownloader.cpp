#include "platform/net/ImageDownloader.h"

#include <algorithm>
#include <atomic>
#include <deque>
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

// The size asked for, in pixels (0 x 0: the whole picture).
struct Cover {
  int width = 0, height = 0;
  bool any() const { return width > 0 && height > 0; }
};

// What a decoded picture is known by: its stored size, and whether it decodes reduced.
struct Known {
  int width = 0, height = 0;
  bool scalable = false;
};

long eighthOf(int side, int m) { return (static_cast<long>(side) * m + 7) / 8; }

// The scale, in eighths, that the network's budget decodes a picture at: the largest that fits.
int budgetEighths(const Known& known) {
  for (int m = 8; m > 1; --m) {
    if (static_cast<std::uint64_t>(eighthOf(known.width, m)) * static_cast<std::uint64_t>(eighthOf(known.height, m)) <=
        kNetworkBudget.stillPixels) {
      return m;
    }
  }
  return 1;
}

// The smallest scale, in eighths, whose sides cover `cover` (its longer side the longer one,
// so that a picture turned by its EXIF is covered too), and no larger than the budget's.
int coverEighths(const Known& known, Cover cover) {
  const int limit = budgetEighths(known);
  if (!known.scalable || !cover.any()) return limit;
  const long coverLong = std::max(cover.width, cover.height), coverShort = std::min(cover.width, cover.height);
  for (int m = 1; m < limit; ++m) {
    const long w = eighthOf(known.width, m), h = eighthOf(known.height, m);
    if (std::max(w, h) >= coverLong && std::min(w, h) >= coverShort) return m;
  }
  return limit;
}

std::string scaleKey(const std::string& url, int eighths) {
  return eighths >= 8 ? url : url + "\n" + std::to_string(eighths);
}

// Where the memory cache keeps an animation reduced for the sizes shown.
std::string shownAnimationKey(const std::string& url) { return url + "\nshown"; }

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
  std::unordered_map<std::string, std::vector<Waiter>> pending;  // URL and size -> callers waiting for it
  std::unordered_map<std::string, Known> known;                  // URL -> the picture's stored size
  // Fetches running (from the disk read to the decoded picture's delivery) and those waiting
  // for one to end, oldest first.
  struct Queued {
    std::string url;
    Cover cover;
    std::string key;
  };
  int fetching = 0;
  std::deque<Queued> queued;

  Known knownOf(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(url);
    return it == known.end() ? Known{} : it->second;
  }

  // A decode in memory that shows `cover`: the whole picture, else one at the scale that
  // covers it or a larger one.
  ImagePtr fromMemory(const std::string& url, Cover cover) {
    if (auto whole = fromMemory(url)) return whole;
    if (!cover.any()) return nullptr;
    if (auto animation = fromMemory(shownAnimationKey(url))) return animation;
    const Known k = knownOf(url);
    if (k.width <= 0) return nullptr;
    for (int m = coverEighths(k, cover); m < 8; ++m) {
      if (auto image = fromMemory(scaleKey(url, m))) return image;
    }
    return nullptr;
  }

  // Decodes `bytes` at the scale that covers `cover` (see load), and keeps it in memory.
  // `storedPixels` gets the picture's stored size in pixels (0 when its header is unreadable).
  foundation::Result<ImagePtr> decodeFor(const std::string& url, const std::string& bytes, Cover cover,
                                         std::uint64_t* storedPixels = nullptr) {
    Known k;
    if (auto header = readImageHeader(bytes); header.ok()) {
      if (storedPixels) *storedPixels = std::uint64_t(header->width) * std::uint64_t(header->height);
      k = {header->width, header->height, header->format == "jpeg" || header->format == "png"};
      std::lock_guard<std::mutex> lock(mutex);
      if (known.size() >= 4096) known.clear();
      known[url] = k;
    }
    DecodeBudget budget = kNetworkBudget;
    const int m = k.width > 0 ? coverEighths(k, cover) : 8;
    const int whole = k.width > 0 ? budgetEighths(k) : 8;
    if (m < whole) budget.stillPixels = std::uint64_t(eighthOf(k.width, m)) * std::uint64_t(eighthOf(k.height, m));
    // An animation for a size shown never holds its whole frames.
    if (cover.any()) budget.keptAnimationPixels = ImageDownloader::kMaxShownAnimationPixels;
    auto decoded = decodeImage(bytes, budget);
    if (!decoded.ok()) return decoded.error();
    DecodedImage image = std::move(decoded).value();
    if (cover.any() && image.isAnimated()) {
      // Reduced as it decoded: the memory cache keeps what views show.
      auto shared = std::make_shared<const DecodedImage>(std::move(image));
      remember(shared->fullWidth > 0 ? shownAnimationKey(url) : url, shared);
      return shared;
    }
    if (m < whole) {
      // The size the picture has when it decodes whole, turned as this decode is.
      int w = int(eighthOf(k.width, whole)), h = int(eighthOf(k.height, whole));
      if ((image.width > image.height) != (w > h) && image.width != image.height) std::swap(w, h);
      image.fullWidth = w, image.fullHeight = h;
    }
    auto shared = std::make_shared<const DecodedImage>(std::move(image));
    remember(scaleKey(url, m < whole ? m : 8), shared);
    return shared;
  }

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
  ImagePtr fromDisk(const std::string& url, Cover cover = {}) {
    std::string path = diskPath(url);
    if (!foundation::fileExists(path)) return nullptr;
    auto bytes = foundation::readFile(path, ImageDownloader::kMaxDiskFileBytes);
    if (!bytes.ok()) return nullptr;
    std::error_code ignored;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ignored);  // recently used
    auto decoded = decodeFor(url, *bytes, cover);
    if (!decoded.ok()) {
      foundation::logWarning(kComponent, "removing an undecodable cache file: " + decoded.error().message);
      foundation::removeRecursively(path);
      return nullptr;
    }
    return *decoded;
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
    // A picture decoded reduced weighs what it holds whole, and only the whole is encoded again.
    const bool reduced = image.fullWidth > 0 && image.fullHeight > 0;
    const std::uint64_t wholeCost =
        reduced ? std::uint64_t(image.fullWidth) * std::uint64_t(image.fullHeight) * 4 * image.frames.size()
                : image.byteCost();
    if (kept.size() > wholeCost + kDiskSlackBytes) {
      if (reduced || image.isAnimated() || image.byteCost() > kMaxReencodedBytes) return std::nullopt;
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
  LoadResult store(const std::string& url, const std::string& bytes, Cover cover = {}) {
    std::uint64_t storedPixels = 0;
    auto decoded = decodeFor(url, bytes, cover, &storedPixels);
    // What a large decode freed goes back to the system now: the allocator keeps freed
    // blocks of its arenas otherwise, and decodes that wait for one another each leave
    // theirs. Only a large one: trimming holds every arena's lock while it walks them, the
    // main thread's included, for tens of milliseconds when many decodes run.
    const bool large = bytes.size() >= kTrimAfterBytes || storedPixels >= kTrimAfterPixels ||
                       (decoded.ok() && (*decoded)->byteCost() >= kTrimAfterBytes);
    if (large) foundation::releaseFreedMemory();
    if (!decoded.ok()) return decoded.error();
    return *decoded;
  }
  // A reply or output of this many bytes, or a picture of this many pixels (a progressive
  // JPEG's coefficients are some 2 bytes a pixel whatever its output), is a large decode.
  static constexpr std::uint64_t kTrimAfterBytes = 8ull << 20;
  static constexpr std::uint64_t kTrimAfterPixels = 16ull * 1000 * 1000;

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

  void finish(const std::string& key, LoadResult result) {
    std::vector<Waiter> waiters;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = pending.find(key);
      if (it == pending.end()) return;
      waiters = std::move(it->second);
      pending.erase(it);
    }
    deliverOnMain(std::move(waiters), std::move(result));
  }

  // Starts the fetch, or queues it while kMaxFetches run: each holds its reply (up to the
  // client's bound) until its picture is decoded, so a screen of different pictures holds at
  // most that many replies, whatever their number.
  void start(const std::string& url, Cover cover, const std::string& key) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (fetching >= ImageDownloader::kMaxFetches) {
        queued.push_back({url, cover, key});
        return;
      }
      ++fetching;
    }
    fetch(url, cover, key);
  }

  // A fetch ended: the next queued one that someone still waits for starts. Those whose
  // callers all cancelled are dropped unfetched.
  void fetched() {
    std::optional<Queued> next;
    {
      std::lock_guard<std::mutex> lock(mutex);
      --fetching;
      while (!next && !queued.empty()) {
        Queued q = std::move(queued.front());
        queued.pop_front();
        auto it = pending.find(q.key);
        if (it == pending.end()) continue;
        const auto& waiters = it->second;
        if (std::all_of(waiters.begin(), waiters.end(), [](const Waiter& w) { return w.token->isCancelled(); })) {
          pending.erase(it);
          continue;
        }
        next = std::move(q);
        ++fetching;
      }
    }
    if (next) fetch(next->url, next->cover, next->key);
  }

  // Whether every caller waiting for `key` has cancelled: the work for them stops, and a
  // caller that comes later starts it again.
  bool abandoned(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = pending.find(key);
    if (it == pending.end()) return true;
    if (!std::all_of(it->second.begin(), it->second.end(), [](const Waiter& w) { return w.token->isCancelled(); })) return false;
    pending.erase(it);
    return true;
  }

  // Disk first (off the main thread), then the network; decoding happens off the main thread.
  // `key` names the callers waiting (the URL and the size they asked for).
  void fetch(const std::string& url, Cover cover, const std::string& key) {
    auto self = shared_from_this();
    foundation::globalQueue().async([self, url, cover, key] {
      if (self->abandoned(key)) {
        self->fetched();
        return;
      }
      if (auto image = self->fromDisk(url, cover)) {
        self->finish(key, image);
        self->fetched();
        return;
      }
      self->client->send(HttpRequest::get(url), [self, url, cover, key](HttpResult result) {
        if (!result.ok()) {
          self->finish(key, result.error().toError());
          self->fetched();
          return;
        }
        auto body = std::make_shared<std::string>(std::move(result.reply().response.body));
        foundation::globalQueue().async([self, url, cover, key, body]() mutable {
          if (self->abandoned(key)) {  // nobody waits to see it decoded
            self->fetched();
            return;
          }
          auto stored = self->store(url, *body, cover);
          self->keepOnDisk(url, *body, stored);
          body.reset();
          self->finish(key, std::move(stored));
          self->fetched();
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
  return load(url, 0, 0, std::move(completion));
}

std::shared_ptr<Cancellable> ImageDownloader::load(const std::string& url, int coverWidth, int coverHeight,
                                                    Completion completion) {
  const Cover cover = coverWidth > 0 && coverHeight > 0 ? Cover{coverWidth, coverHeight} : Cover{};
  auto token = std::make_shared<LoadToken>();
  Waiter waiter{token, std::move(completion)};
  if (url.empty()) {
    deliverOnMain({std::move(waiter)}, foundation::Error{"net.image", 0, "no image URL"});
    return token;
  }
  if (auto image = impl_->fromMemory(url, cover)) {
    deliverOnMain({std::move(waiter)}, image);
    return token;
  }
  const std::string key =
      cover.any() ? url + "\n@" + std::to_string(cover.width) + "x" + std::to_string(cover.height) : url;
  bool first;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& list = impl_->pending[key];
    first = list.empty();
    list.push_back(std::move(waiter));
  }
  if (first) impl_->start(url, cover, key);
  return token;
}

std::shared_ptr<const DecodedImage> ImageDownloader::cachedInMemory(const std::string& url) {
  return impl_->fromMemory(url);
}

std::shared_ptr<const DecodedImage> ImageDownloader::cachedInMemory(const std::string& url, int coverWidth,
                                                                    int coverHeight) {
  return impl_->fromMemory(url, coverWidth > 0 && coverHeight > 0 ? Cover{coverWidth, coverHeight} : Cover{});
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
