/*
 * Measures and clears the caches folder using files on disk and an image downloader whose disk
 * cache is plugged into the cache manager. The fixture puts the image folder inside the caches
 * folder, and the tests write files of known size and compare totals or look at what is left. The
 * class-level calls report through a callback, so the helpers pump the run loop until it has run
 * and require it on the main thread. The image store is set on the manager class, not on an
 * instance, so a test that changes the folder replaces downloader and store together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/KWLCacheManager.h"
#include "app/core/KWLImageDownloaderDiskStore.h"
#include "platform/net/ImageDownloader.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "tests/app/AppTestSupport.h"

namespace fs = std::filesystem;

namespace {
class CacheManagerTest : public kwltest::AppTest {
 protected:
  // The base setup comes first because the caches path is read from the shared data root
  // afterwards.
  void SetUp() override {
    AppTest::SetUp();
    caches = foundation::DataRoot::shared().caches();
    useImageFolder(caches + "/images");
  }
  // A real image downloader whose disk cache lives in `folder`.
  void useImageFolder(const std::string& folder) {
    downloader = std::make_unique<net::ImageDownloader>(folder, 1 << 20);
    KWLCacheManager::setImageDiskStore(std::make_shared<KWLImageDownloaderDiskStore>(*downloader));
  }
  // An image in the downloader's disk cache, as a download leaves it.
  std::string cacheImage(const std::string& url, std::size_t bytes) {
    std::string path = downloader->diskPath(url);
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the file has its full size
    // before anything looks at it.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'i');
    // Confirms that the downloader itself recognises the hand-written file; otherwise later checks
    // on the image store would prove nothing.
    EXPECT_TRUE(downloader->isOnDisk(url));
    return path;
  }
  void write(const std::string& relative, std::size_t bytes) {
    fs::path p = fs::path(caches) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
  }
  float measure(KWLCacheManager::ExceptList exceptions) {
    // No measured size is negative, so -1 means that the callback hasn't run yet, even when the
    // result is 0.
    float size = -1;
    bool onMain = false;
    KWLCacheManager::cacheSizeExceptFileList(std::move(exceptions), [&](float mb) {
      size = mb;
      onMain = foundation::RunLoop::isMainThread();
    });
    // The callback writes to locals of this helper, so the helper has to wait for it before it
    // returns.
    EXPECT_TRUE(kwltest::pumpUntil([&] { return size >= 0; }));
    EXPECT_TRUE(onMain);
    return size;
  }
  void clear(KWLCacheManager::ExceptList exceptions) {
    bool done = false;
    KWLCacheManager::clearCacheExceptFileList(std::move(exceptions), [&] {
      EXPECT_TRUE(foundation::RunLoop::isMainThread());
      done = true;
    });
    // A failed ASSERT leaves only this helper; the calling test carries on with its own checks.
    ASSERT_TRUE(kwltest::pumpUntil([&] { return done; }));
  }
  static double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }
  std::uint64_t entry(const std::string& relative) { return KWLCacheManager::fileSizeAtPath(caches + "/" + relative); }

  std::string caches;
  std::unique_ptr<net::ImageDownloader> downloader;
};

TEST_F(CacheManagerTest, SizeCountsFilesFolderEntriesAndImageStoreOnce) {
  // A missing caches folder measures as 0 and still gets its callback.
  fs::remove_all(caches);
  EXPECT_EQ(measure(std::nullopt), 0.0f);

  write("big.bin", 1048576);
  fs::create_directories(caches + "/tmp");
  EXPECT_GT(entry("tmp"), 0u);  // a folder adds its own directory entry
  // The size of a directory entry depends on the file system, so it is read and not written as a
  // number. The file's 1048576 bytes are exactly 1.0.
  EXPECT_NEAR(measure(std::nullopt), 1.0 + mb(entry("tmp")), 1e-6);

  // The image store's files count once, through the store.
  cacheImage("http://127.0.0.1:1/a.jpg", 524288);
  // The image adds 524288 bytes, or 0.5. Its folder lies inside the caches folder, so a walk that
  // also counted it there would give 2.0 or more.
  EXPECT_NEAR(measure(std::nullopt), 1.5 + mb(entry("tmp")), 1e-6);
  EXPECT_EQ(KWLCacheManager::fileSizeAtPath(caches + "/none"), 0u);
}

TEST_F(CacheManagerTest, ExceptedItemsAreNeitherCountedNorRemoved) {
  write("keep/a.txt", 1000);
  write("b.txt", 2000);
  write("sub/c.txt", 3000);
  write("sub/d.txt", 4000);
  const std::string image = cacheImage("http://127.0.0.1:1/x.jpg", 500);
  const auto sizeOf = [&](std::initializer_list<const char*> items) {
    // The store's 500 bytes are in both expected totals, as the exceptions name items relative to
    // the caches folder and leave the store alone.
    std::uint64_t bytes = 500;  // the image store
    for (const char* item : items) bytes += entry(item);
    return static_cast<float>(mb(bytes));
  };
  EXPECT_FLOAT_EQ(measure(std::vector<std::string>{"b.txt"}),
                  sizeOf({"keep", "keep/a.txt", "sub", "sub/c.txt", "sub/d.txt", "tmp"}));
  // Excepting a file leaves its folder's own entry in the total, so "keep" and "sub" are still
  // listed here.
  EXPECT_FLOAT_EQ(measure(std::vector<std::string>{"keep/a.txt", "sub/c.txt"}),
                  sizeOf({"keep", "b.txt", "sub", "sub/d.txt", "tmp"}));

  // The folders of excepted files have to survive with them, while siblings such as sub/d.txt go.
  // The image store is emptied as well.
  clear(std::vector<std::string>{"keep/a.txt", "sub/c.txt"});
  EXPECT_TRUE(fs::exists(caches + "/keep/a.txt"));
  EXPECT_TRUE(fs::exists(caches + "/sub/c.txt"));
  EXPECT_FALSE(fs::exists(caches + "/sub/d.txt"));
  EXPECT_FALSE(fs::exists(caches + "/b.txt"));
  EXPECT_FALSE(fs::exists(caches + "/tmp"));
  EXPECT_FALSE(fs::exists(image));
}

TEST_F(CacheManagerTest, ClearingWithoutCachesFolderStillCleansTheImageStore) {
  // With the images outside the caches folder, removing that folder leaves the image in place, so
  // only the store can delete it.
  useImageFolder(dataRoot().path() + "/images-elsewhere");
  const std::string outside = cacheImage("http://127.0.0.1:1/o.jpg", 10);
  fs::remove_all(caches);
  clear(std::nullopt);
  EXPECT_FALSE(fs::exists(outside));

  useImageFolder(caches + "/images");
  const std::string inside = cacheImage("http://127.0.0.1:1/y.jpg", 10);
  write("z.txt", 10);
  clear(std::nullopt);
  EXPECT_FALSE(fs::exists(inside));
  // The caches folder itself stays; everything in it goes, the image folder included.
  EXPECT_TRUE(fs::is_empty(caches));
  EXPECT_EQ(measure(std::nullopt), 0.0f);

  // With no store set, clearing still removes the ordinary files and still completes.
  KWLCacheManager::setImageDiskStore(nullptr);
  write("z.txt", 10);
  clear(std::nullopt);
  EXPECT_FALSE(fs::exists(caches + "/z.txt"));
}

TEST_F(CacheManagerTest, InstanceClearingNeedsAListAndRunsOnTheCallingThread) {
  write("a.txt", 1);
  write("b.txt", 1);
  const std::string image = cacheImage("http://127.0.0.1:1/k.jpg", 10);
  KWLCacheManager manager;
  int calls = 0;
  // No list and an empty list both delete nothing, yet the completion runs each time. Only a list
  // with at least one entry starts the deletion.
  manager.clearFileExcept(std::nullopt, [&] { ++calls; });
  manager.clearFileExcept(std::vector<std::string>{}, [&] { ++calls; });
  EXPECT_TRUE(fs::exists(caches + "/a.txt"));
  manager.clearFileExcept(std::vector<std::string>{"a.txt"}, [&] { ++calls; });
  // Nothing is pumped before this check, so all three completions must have run before their calls
  // returned.
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(fs::exists(caches + "/a.txt"));
  EXPECT_FALSE(fs::exists(caches + "/b.txt"));
  EXPECT_TRUE(fs::exists(image));  // the instance form leaves the image store alone
}
}  // namespace
