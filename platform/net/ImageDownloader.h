#pragma once
// Downloads images, decodes them off the main thread and keeps them in a memory cache
// (bounded by bytes, least recently used goes first) and a disk cache (one file per URL,
// named by a hash of the URL, holding the picture: the reply cut at the picture's end; when
// that still outweighs the pixels, a small still's pixels encoded again as PNG, a larger
// picture kept in memory only; within a budget of bytes and files, the least recently used
// going first). An animation keeps its frames
// within kNetworkBudget, far below a still's bounds, so that one fits the memory
// cache and is decoded once; beyond it, its first frame alone. One loaded for a size
// shown is reduced frame by frame as it decodes, to kMaxShownAnimationPixels of frames,
// and the memory cache keeps that copy.
//
// Threads: every method may be called from any thread except downloadSync, which blocks
// and must not be called on the main thread. Completions run on the main queue, always
// asynchronously, a memory hit included (so callers see the same order either way).
// A failed or undecodable download reports an error and caches nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/net/Cancellable.h"
#include "platform/net/ImageDecoder.h"

namespace net {

class HttpClient;

class ImageDownloader {
 public:
  using Completion = std::function<void(foundation::Result<std::shared_ptr<const DecodedImage>>)>;

  // The program's downloader: disk cache in DataRoot::shared().caches() + "/images",
  // 64 MB of decoded pixels in memory.
  static ImageDownloader& shared();

  // The disk cache's budget, and how many files it keeps at most.
  static constexpr std::uint64_t kDefaultDiskBudgetBytes = 128ull << 20;
  static constexpr std::size_t kMaxDiskFiles = 4000;
  // The longest reply the default client takes: the largest still the network's budget
  // allows (8 megapixels) is less in any ordinary coding, and the replies of the decodes
  // running side by side stay within a few times this.
  static constexpr std::size_t kMaxReplyBytes = 32u << 20;
  // URLs fetched at once: the replies held are at most this many times kMaxReplyBytes.
  static constexpr int kMaxFetches = 4;
  // An animation loaded for a size shown keeps its frames within this many pixels
  // altogether (4 MB), each frame reduced alike; its fullWidth and fullHeight give the
  // whole picture's size. Animations are avatars and gift icons shown at 80 to 120 pixels a
  // side: one of 250 x 250 keeps 182 pixels a side over 30 frames, 91 over 120.
  static constexpr std::uint64_t kMaxShownAnimationPixels = 1000 * 1000;
  // A picture whose bytes are more than this is kept in memory only.
  static constexpr std::uint64_t kMaxDiskFileBytes = 16ull << 20;

  // cacheFolder is created on first write. client: nullptr makes a raw-mode HttpClient
  // with a 30 s time-out and replies of at most kMaxReplyBytes.
  ImageDownloader(std::string cacheFolder, std::uint64_t memoryBudgetBytes,
                  std::shared_ptr<HttpClient> client = nullptr,
                  std::uint64_t diskBudgetBytes = kDefaultDiskBudgetBytes);
  ~ImageDownloader();
  ImageDownloader(const ImageDownloader&) = delete;
  ImageDownloader& operator=(const ImageDownloader&) = delete;

  // Memory, then disk, then the network. At most kMaxFetches URLs are fetched at once (each
  // holds its reply until its picture is decoded); the others wait their turn, oldest first.
  // Cancelling stops the completion; a URL still waiting whose callers all cancelled is not
  // fetched (one already running goes on).
  std::shared_ptr<Cancellable> load(const std::string& url, Completion completion);

  std::shared_ptr<const DecodedImage> cachedInMemory(const std::string& url);
  // The same for a picture shown over at most `coverWidth` x `coverHeight` pixels (either
  // way round): a JPEG or PNG larger than that decodes straight to the smallest scale, in
  // eighths, whose sides still cover them (its fullWidth and fullHeight then give the size
  // the whole picture decodes to), so that a screen of large pictures holds what it shows;
  // other pictures, and 0 x 0, decode whole. The memory cache keeps each scale apart (a
  // whole picture there serves any size); the disk keeps the picture once, so a larger
  // size decodes again from it.
  std::shared_ptr<Cancellable> load(const std::string& url, int coverWidth, int coverHeight, Completion completion);
  std::shared_ptr<const DecodedImage> cachedInMemory(const std::string& url, int coverWidth, int coverHeight);
  bool isOnDisk(const std::string& url) const;
  // Reads and decodes the disk copy (and puts it in memory); nullptr when absent or bad.
  std::shared_ptr<const DecodedImage> cachedOnDisk(const std::string& url);
  // Loads each URL into the caches, quietly.
  void prefetch(const std::vector<std::string>& urls);

  // Bytes of the files in the disk cache.
  std::uint64_t diskSize() const;
  std::uint64_t memorySize() const;
  void clearMemory();
  // Removes the disk cache's files on a worker thread, then calls done on the main queue.
  void clearDisk(std::function<void()> done);

  // Blocking download and decode (caches like load). Not on the main thread.
  foundation::Result<DecodedImage> downloadSync(const std::string& url);

  // The file that holds (or would hold) the URL's bytes.
  std::string diskPath(const std::string& url) const;
  const std::string& cacheFolder() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // shared with work in flight, so late replies stay safe
};

}  // namespace net
