#pragma once
// Measures and empties the application's caches: everything under the data root's
// caches folder, and the image downloader's disk store. Files are walked and removed
// on the global queue; results come back on the main queue.
//
// Exception lists name items by their path relative to the caches folder, as the
// recursive listing writes them ("a/b.txt"); a nullopt or empty list excepts nothing.
// The image store's own folder is measured and cleaned through the store only, so an
// image store kept inside the caches folder is neither counted twice nor pulled from
// under the store while it works.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The image cache's disk store as the cache manager uses it. Any thread.
class KWLImageDiskStore {
 public:
  virtual ~KWLImageDiskStore() = default;
  virtual std::uint64_t diskSize() const = 0;
  // Removes the store's files; `done` runs on the main queue.
  virtual void clearDisk(std::function<void()> done) = 0;
  // The folder that holds the store's files ("" when it has none).
  virtual std::string folder() const = 0;
};

class KWLCacheManager {
 public:
  using ExceptList = std::optional<std::vector<std::string>>;

  // Any thread. Size in megabytes (bytes x 2^-20) of the caches folder and the image
  // store, delivered on the main queue.
  static void cacheSizeExceptFileList(ExceptList exceptions, std::function<void(float megabytes)> complete);
  // Any thread. Removes the caches folder's items except those listed, then cleans the
  // image store; `complete` runs on the main queue once both are done.
  static void clearCacheExceptFileList(ExceptList exceptions, std::function<void()> complete);

  // Any thread, blocking. The folder's size in megabytes plus the image store's, 0 when
  // the folder does not exist (the image store still counts).
  static float folderSizeAtPath(const std::string& path, const ExceptList& exceptions);
  // Bytes of the item at the path (a folder: its own directory entry); 0 when nothing is there.
  static std::uint64_t fileSizeAtPath(const std::string& path);

  // On the calling thread: removes every item of the caches folder that a non-empty list
  // does not name (nothing for an empty or missing list), then calls `complete`.
  void clearFileExcept(const ExceptList& exceptions, const std::function<void()>& complete);

  // The image store in use: by default the program's image downloader. Tests install
  // their own; nullptr means there is none.
  static std::shared_ptr<KWLImageDiskStore> imageDiskStore();
  static void setImageDiskStore(std::shared_ptr<KWLImageDiskStore> store);
};

// The program's image downloader as an image store.
std::shared_ptr<KWLImageDiskStore> KWLDefaultImageDiskStore();
