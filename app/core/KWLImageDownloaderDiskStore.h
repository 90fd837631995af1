#pragma once
// An image downloader's disk cache as the cache manager's image store. Any thread.
#include "app/core/KWLCacheManager.h"

namespace net {
class ImageDownloader;
}

class KWLImageDownloaderDiskStore final : public KWLImageDiskStore {
 public:
  // The downloader must outlive the store (the program's shared one always does).
  explicit KWLImageDownloaderDiskStore(net::ImageDownloader& downloader) : downloader_(downloader) {}
  std::uint64_t diskSize() const override;
  void clearDisk(std::function<void()> done) override;
  std::string folder() const override;

 private:
  net::ImageDownloader& downloader_;
};
