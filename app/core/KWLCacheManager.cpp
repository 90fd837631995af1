#include "app/core/KWLCacheManager.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"

namespace fs = std::filesystem;

namespace {
struct StoreSlot {
  std::mutex mutex;
  bool installed = false;
  std::shared_ptr<KWLImageDiskStore> store;
};
StoreSlot& slot() {
  static auto* s = new StoreSlot;
  return *s;
}

bool isExcepted(const KWLCacheManager::ExceptList& exceptions, const std::string& relative) {
  if (!exceptions) return false;
  for (const auto& entry : *exceptions) {
    if (entry == relative) return true;
  }
  return false;
}

// Whether an excepted item lies below the folder `relative`.
bool holdsExcepted(const KWLCacheManager::ExceptList& exceptions, const std::string& relative) {
  if (!exceptions) return false;
  const std::string prefix = relative + "/";
  for (const auto& entry : *exceptions) {
    if (entry.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Whether `path` is `folder` or lies below it.
bool isWithin(const fs::path& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  fs::path item = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto [b, i] = std::mismatch(base.begin(), base.end(), item.begin(), item.end());
  return b == base.end();
}

// Every item below the folder, as relative paths in listing order; errors end the walk quietly.
std::vector<std::string> listRecursively(const std::string& folder) {
  std::vector<std::string> items;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    items.push_back(fs::relative(it->path(), folder, ec).generic_string());
    if (ec) break;
  }
  return items;
}

// Removes the listed items of the caches folder except the excepted ones and the image
// store's folder. A folder that holds an excepted item keeps it (and itself).
void removeItems(const std::string& folder, const KWLCacheManager::ExceptList& exceptions,
                 const std::string& imageFolder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return;
  const auto listing = listRecursively(folder);  // taken once, at the start
  for (const auto& relative : listing) {
    if (isExcepted(exceptions, relative)) continue;
    const fs::path item = fs::path(folder) / relative;
    if (isWithin(item, imageFolder) || isWithin(imageFolder, item.string())) {
      // The store cleans its own folder; a folder holding the store stays as well.
      continue;
    }
    std::error_code removeError;  // an item already gone with its folder is fine
    if (fs::is_directory(fs::symlink_status(item, removeError)) && holdsExcepted(exceptions, relative)) continue;
    fs::remove_all(item, removeError);
  }
}

std::string storeFolder(const std::shared_ptr<KWLImageDiskStore>& store) { return store ? store->folder() : std::string(); }
}  // namespace

std::shared_ptr<KWLImageDiskStore> KWLCacheManager::imageDiskStore() {
  std::lock_guard lock(slot().mutex);
  if (!slot().installed) {
    slot().store = KWLDefaultImageDiskStore();
    slot().installed = true;
  }
  return slot().store;
}

void KWLCacheManager::setImageDiskStore(std::shared_ptr<KWLImageDiskStore> store) {
  std::lock_guard lock(slot().mutex);
  slot().store = std::move(store);
  slot().installed = true;
}

std::uint64_t KWLCacheManager::fileSizeAtPath(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return 0;
  return info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

float KWLCacheManager::folderSizeAtPath(const std::string& path, const ExceptList& exceptions) {
  auto store = imageDiskStore();
  const std::string imageFolder = storeFolder(store);
  std::uint64_t bytes = 0;
  std::error_code ec;
  if (fs::exists(path, ec)) {
    for (const auto& relative : listRecursively(path)) {
      if (isExcepted(exceptions, relative)) continue;
      const fs::path item = fs::path(path) / relative;
      if (isWithin(item, imageFolder)) continue;  // counted once, through the store
      bytes += fileSizeAtPath(item.string());
    }
  }
  if (store) bytes += store->diskSize();
  return static_cast<float>(static_cast<double>(bytes) / 1048576.0);
}

void KWLCacheManager::cacheSizeExceptFileList(ExceptList exceptions, std::function<void(float)> complete) {
  foundation::globalQueue().async([exceptions = std::move(exceptions), complete = std::move(complete)] {
    const float size = folderSizeAtPath(foundation::DataRoot::shared().caches(), exceptions);
    foundation::mainQueue().async([complete, size] {
      if (complete) complete(size);
    });
  });
}

void KWLCacheManager::clearCacheExceptFileList(ExceptList exceptions, std::function<void()> complete) {
  foundation::globalQueue().async([exceptions = std::move(exceptions), complete = std::move(complete)] {
    auto store = imageDiskStore();
    removeItems(foundation::DataRoot::shared().caches(), exceptions, storeFolder(store));
    auto finish = [complete] {
      if (complete) complete();
    };
    if (store) {
      store->clearDisk(finish);
    } else {
      foundation::mainQueue().async(finish);
    }
  });
}

void KWLCacheManager::clearFileExcept(const ExceptList& exceptions, const std::function<void()>& complete) {
  if (exceptions && !exceptions->empty()) {
    removeItems(foundation::DataRoot::shared().caches(), exceptions, storeFolder(imageDiskStore()));
  }
  if (complete) complete();
}
