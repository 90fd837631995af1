#include "app/core/KWLImageDownloaderDiskStore.h"

#include "platform/net/ImageDownloader.h"

std::uint64_t KWLImageDownloaderDiskStore::diskSize() const { return downloader_.diskSize(); }

void KWLImageDownloaderDiskStore::clearDisk(std::function<void()> done) { downloader_.clearDisk(std::move(done)); }

std::string KWLImageDownloaderDiskStore::folder() const { return downloader_.cacheFolder(); }

std::shared_ptr<KWLImageDiskStore> KWLDefaultImageDiskStore() {
  return std::make_shared<KWLImageDownloaderDiskStore>(net::ImageDownloader::shared());
}
