#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageDownloader.h"
#include "tests/net/HostileImages.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using kwltest::FakeReply;
using LoadResult = foundation::Result<std::shared_ptr<const net::DecodedImage>>;

std::string fixture(const std::string& name) {
  return foundation::readFile(kwltest::sourceDir() + "/tests/net/fixtures/" + name).valueOr("");
}

FakeReply imageReply(const std::string& file, const std::string& type) {
  return FakeReply::text(fixture(file), 200, type);
}

class ImageDownloaderTest : public ::testing::Test {
 protected:
  ImageDownloaderTest() {
    server.route("/a.png", imageReply("still.png", "image/png"));
    server.route("/b.gif", imageReply("anim.gif", "image/gif"));
    server.route("/c.webp", imageReply("still.webp", "application/octet-stream"));
    std::string gif = fixture("anim.gif");
    server.route("/cut.gif", FakeReply::text(gif.substr(0, gif.size() / 2), 200, "image/gif"));
    server.route("/html", FakeReply::text("<html>not an image</html>", 200, "text/html"));
  }
  std::string folder() const { return root.path() + "/caches/images"; }
  // Raw replies; the fake server's stop() waits for idle keep-alive connections, so close them.
  static std::shared_ptr<net::HttpClient> client() {
    net::HttpClientOptions options;
    options.decoding = net::ReplyDecoding::raw;
    options.defaultHeaders = {{"Connection", "close"}};
    return std::make_shared<net::HttpClient>(options);
  }

  // Loads (at a size shown, when given) and pumps the main loop until the completion ran. The
  // bound is wide: the largest load here (13 MB read and decoded) took over 10 s under
  // ThreadSanitizer on two busy cores.
  LoadResult loadAndWait(net::ImageDownloader& d, const std::string& url, int coverWidth = 0, int coverHeight = 0) {
    std::optional<LoadResult> result;
    d.load(url, coverWidth, coverHeight, [&](LoadResult r) {
      EXPECT_TRUE(foundation::RunLoop::isMainThread());
      result.emplace(std::move(r));
    });
    EXPECT_TRUE(kwltest::pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(120)));
    return result.value_or(LoadResult(foundation::Error{"test", 0, "no completion"}));
  }

  kwltest::TempDataRoot root;
  kwltest::FakeApiServer server;
};

TEST_F(ImageDownloaderTest, LoadsDecodesAndKeepsImagesAcrossInstances) {
  {
    net::ImageDownloader d(folder(), 1 << 20, client());
    for (auto [path, w] : {std::pair{"/a.png", 40}, {"/b.gif", 24}, {"/c.webp", 32}}) {
      auto r = loadAndWait(d, server.url(path));
      ASSERT_TRUE(r.ok()) << path << ": " << r.error().message;
      EXPECT_EQ((*r)->width, w) << path;
      EXPECT_TRUE(d.isOnDisk(server.url(path)));
      EXPECT_NE(d.cachedInMemory(server.url(path)), nullptr);
    }
    EXPECT_EQ(d.cachedInMemory(server.url("/b.gif"))->frames.size(), 3u);
    EXPECT_GT(d.diskSize(), 0u);
  }
  std::size_t requests = server.requestCount();

  net::ImageDownloader again(folder(), 1 << 20, client());
  EXPECT_EQ(again.cachedInMemory(server.url("/a.png")), nullptr);
  auto onDisk = again.cachedOnDisk(server.url("/a.png"));
  ASSERT_NE(onDisk, nullptr);
  EXPECT_EQ(onDisk->height, 30);
  auto loaded = loadAndWait(again, server.url("/b.gif"));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(server.requestCount(), requests) << "the disk cache answers without the network";

  bool cleared = false;
  again.clearDisk([&] { cleared = foundation::RunLoop::isMainThread(); });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return cleared; }));
  EXPECT_EQ(again.diskSize(), 0u);
  EXPECT_FALSE(again.isOnDisk(server.url("/a.png")));
}

TEST_F(ImageDownloaderTest, FailedOrUndecodableDownloadsReportAnErrorAndCacheNothing) {
  net::ImageDownloader d(folder(), 1 << 20, client());
  for (const char* path : {"/cut.gif", "/html", "/missing.png"}) {
    auto r = loadAndWait(d, server.url(path));
    EXPECT_FALSE(r.ok()) << path;
    EXPECT_FALSE(d.isOnDisk(server.url(path))) << path;
    EXPECT_EQ(d.cachedInMemory(server.url(path)), nullptr) << path;
  }
  EXPECT_EQ(d.diskSize(), 0u);
  EXPECT_FALSE(loadAndWait(d, "").ok());

  // A damaged file in the disk cache is not served; the image is fetched again.
  auto url = server.url("/a.png");
  ASSERT_TRUE(foundation::createDirectories(folder()).ok());
  ASSERT_TRUE(foundation::writeFileAtomically(d.diskPath(url), "garbage").ok());
  EXPECT_EQ(d.cachedOnDisk(url), nullptr);
  auto r = loadAndWait(d, url);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)->width, 40);
}

TEST_F(ImageDownloaderTest, MemoryCacheIsBoundedLeastRecentlyUsedFirst) {
  // still.png decodes to 40 * 30 * 4 = 4800 bytes; room for two.
  for (const char* p : {"/1.png", "/2.png", "/3.png"}) server.route(p, imageReply("still.png", "image/png"));
  net::ImageDownloader d(folder(), 10000, client());
  ASSERT_TRUE(loadAndWait(d, server.url("/1.png")).ok());
  ASSERT_TRUE(loadAndWait(d, server.url("/2.png")).ok());
  EXPECT_NE(d.cachedInMemory(server.url("/1.png")), nullptr);  // 1 is now the most recent
  ASSERT_TRUE(loadAndWait(d, server.url("/3.png")).ok());
  EXPECT_NE(d.cachedInMemory(server.url("/1.png")), nullptr);
  EXPECT_EQ(d.cachedInMemory(server.url("/2.png")), nullptr);
  EXPECT_NE(d.cachedInMemory(server.url("/3.png")), nullptr);
  EXPECT_LE(d.memorySize(), 10000u);
  d.clearMemory();
  EXPECT_EQ(d.memorySize(), 0u);
  EXPECT_TRUE(d.isOnDisk(server.url("/2.png")));
}

// A picture asked for at a size shown decodes straight to the smallest scale that covers it
// where the format reads reduced (JPEG, PNG), and whole otherwise; it is fetched once, the
// disk keeping it for the other sizes, and the memory cache keeps each scale apart.
TEST_F(ImageDownloaderTest, APictureAskedForAtASizeDecodesAtTheScaleThatCoversIt) {
  const auto stripes = [](bool png) {
    net::DecodedImage image;
    image.width = 1600, image.height = 1200;
    image.frames.resize(1);
    image.frames[0].rgba.assign(std::size_t(1600) * 1200 * 4, 0);
    for (std::size_t i = 0; i < image.frames[0].rgba.size(); i += 4) {
      image.frames[0].rgba[i] = (i / 4) % 2 ? 250 : 10, image.frames[0].rgba[i + 3] = 255;
    }
    return (png ? net::encodePng(image) : net::encodeJpeg(image, 0.8)).valueOr("");
  };
  server.route("/big.jpg", FakeReply::text(stripes(false), 200, "image/jpeg"));
  server.route("/big.png", FakeReply::text(stripes(true), 200, "image/png"));
  net::ImageDownloader d(folder(), 64 << 20, client());
  struct Case {
    const char* path;
    int coverWidth, coverHeight;
    int width, height, fullWidth, fullHeight;
  };
  const Case cases[] = {
      {"/big.jpg", 80, 80, 200, 150, 1600, 1200},    // 1/8 covers 80 x 80
      {"/big.jpg", 90, 300, 400, 300, 1600, 1200},   // either way round: 300 on the long side
      {"/big.jpg", 500, 500, 800, 600, 1600, 1200},  // 3/8 is 450 high: 4/8
      {"/big.jpg", 4000, 4000, 1600, 1200, 0, 0},    // larger than the picture: whole
      {"/big.jpg", 0, 0, 1600, 1200, 0, 0},
      {"/big.png", 80, 80, 200, 150, 1600, 1200},
      {"/b.gif", 8, 8, 24, 16, 0, 0},  // an animation decodes whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.coverWidth) + "x" + std::to_string(c.coverHeight));
    auto r = loadAndWait(d, server.url(c.path), c.coverWidth, c.coverHeight);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ((*r)->width, c.width);
    EXPECT_EQ((*r)->height, c.height);
    EXPECT_EQ((*r)->fullWidth, c.fullWidth);
    EXPECT_EQ((*r)->fullHeight, c.fullHeight);
    EXPECT_EQ(d.cachedInMemory(server.url(c.path), c.coverWidth, c.coverHeight), *r);
  }
  EXPECT_EQ(server.requestCount(), 3u) << "each picture fetched once";
  // The whole picture in memory serves a small size too.
  EXPECT_EQ(d.cachedInMemory(server.url("/big.jpg"), 80, 80)->width, 1600);
  EXPECT_EQ(d.cachedInMemory(server.url("/big.png"), 80, 80)->width, 200);
}

TEST_F(ImageDownloaderTest, SameUrlIsFetchedOnceAndCancelledLoadsStaySilent) {
  FakeReply slow = imageReply("still.png", "image/png");
  slow.delay = std::chrono::milliseconds(100);
  server.route("/slow.png", slow);
  net::ImageDownloader d(folder(), 1 << 20, client());
  int done = 0, cancelledCalls = 0;
  d.load(server.url("/slow.png"), [&](LoadResult r) { done += r.ok(); });
  auto cancelled = d.load(server.url("/slow.png"), [&](LoadResult) { ++cancelledCalls; });
  d.load(server.url("/slow.png"), [&](LoadResult r) { done += r.ok(); });
  cancelled->cancel();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done == 2; }));
  kwltest::drainMainQueue();
  EXPECT_EQ(cancelledCalls, 0);
  EXPECT_EQ(server.requestsTo("/slow.png").size(), 1u);

  d.prefetch({server.url("/b.gif")});
  ASSERT_TRUE(kwltest::pumpUntil([&] { return d.cachedInMemory(server.url("/b.gif")) != nullptr; }));
}

// Each fetch holds its reply (up to 32 MB) until the picture is decoded: a screen of many
// different pictures fetches a few at a time, oldest first, so that it holds a few replies
// whatever their number, and a waiting URL nobody wants any more is not fetched.
TEST_F(ImageDownloaderTest, ManyDifferentPicturesAreFetchedAFewAtATime) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int held = 0, arrived = 0;
    void release() {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
      opened.notify_all();
    }
    ~Gate() { release(); }
  } gate;
  const std::string still = fixture("still.png");
  const int kHeld = net::ImageDownloader::kMaxFetches;
  for (int i = 0; i < kHeld; ++i) {
    server.route("/held" + std::to_string(i) + ".png", [&](const kwltest::FakeRequest&) {
      std::unique_lock<std::mutex> lock(gate.mutex);
      ++gate.held, ++gate.arrived;
      gate.opened.wait(lock, [&] { return gate.open; });
      --gate.held;
      return FakeReply::text(still, 200, "image/png");
    });
  }
  std::optional<int> heldWhenNextCame;
  server.route("/next.png", [&](const kwltest::FakeRequest&) {
    std::lock_guard<std::mutex> lock(gate.mutex);
    heldWhenNextCame = gate.held;
    return FakeReply::text(still, 200, "image/png");
  });
  server.route("/dropped.png", imageReply("still.png", "image/png"));

  net::ImageDownloader d(folder(), 1 << 20, client());
  int loaded = 0, droppedCalls = 0;
  for (int i = 0; i < kHeld; ++i) d.load(server.url("/held" + std::to_string(i) + ".png"), [&](LoadResult r) { loaded += r.ok(); });
  d.load(server.url("/dropped.png"), [&](LoadResult) { ++droppedCalls; })->cancel();
  d.load(server.url("/next.png"), [&](LoadResult r) { loaded += r.ok(); });
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    std::lock_guard<std::mutex> lock(gate.mutex);
    return gate.arrived == kHeld;
  }));
  // The time a fetch beyond the few would take to reach the server.
  kwltest::pumpUntil([&] { return !server.requestsTo("/next.png").empty(); }, std::chrono::milliseconds(1000));
  gate.release();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return loaded == kHeld + 1; }));
  kwltest::drainMainQueue();
  EXPECT_EQ(heldWhenNextCame, 0) << "fetched while " << kHeld << " replies were held";
  EXPECT_TRUE(server.requestsTo("/dropped.png").empty()) << "fetched a URL whose caller cancelled";
  EXPECT_EQ(droppedCalls, 0);
}

TEST_F(ImageDownloaderTest, DownloadSyncOffTheMainThread) {
  net::ImageDownloader d(folder(), 1 << 20, client());
  std::optional<foundation::Result<net::DecodedImage>> good, bad;
  std::thread([&] {
    good.emplace(d.downloadSync(server.url("/c.webp")));
    bad.emplace(d.downloadSync(server.url("/html")));
  }).join();
  ASSERT_TRUE(good->ok());
  EXPECT_EQ((*good)->width, 32);
  EXPECT_TRUE(d.isOnDisk(server.url("/c.webp")));
  EXPECT_FALSE(bad->ok());
  EXPECT_FALSE(d.isOnDisk(server.url("/html")));
}

// An animation from the network keeps its frames within a budget far below a still's, so that
// it stays in the memory cache and is decoded once; one beyond it is kept as its first frame.
TEST_F(ImageDownloaderTest, AnAnimationIsKeptInMemoryWithinItsBudgetOrAsItsFirstFrame) {
  const auto frames = [](int count) { return std::vector<imagetest::GifFrame>(static_cast<std::size_t>(count)); };
  server.route("/short.gif", FakeReply::text(imagetest::gif(256, 256, frames(100)), 200, "image/gif"));
  server.route("/long.gif", FakeReply::text(imagetest::gif(256, 256, frames(200)), 200, "image/gif"));
  net::ImageDownloader d(folder(), 40ull << 20, client());
  for (const auto& [path, count] : {std::pair{"/short.gif", 100u}, {"/long.gif", 1u}}) {
    SCOPED_TRACE(path);
    auto r = loadAndWait(d, server.url(path));
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ((*r)->frames.size(), count);
    EXPECT_EQ(d.cachedInMemory(server.url(path)), *r) << "not kept in memory";
    ASSERT_TRUE(loadAndWait(d, server.url(path)).ok());
    EXPECT_EQ(server.requestsTo(path).size(), 1u);
  }
  EXPECT_EQ(d.memorySize(), 101u * 256 * 256 * 4);
}

// Loaded for a size shown, an animation is reduced where it decodes: the memory cache keeps
// the views' frames (a megapixel altogether), not the 30 MB decode; the disk the whole file.
TEST_F(ImageDownloaderTest, AnAnimationForASizeShownIsKeptReducedInMemoryAndWholeOnDisk) {
  const std::string gif = imagetest::gif(250, 250, std::vector<imagetest::GifFrame>(120, {0, 0, 250, 250, 2}));
  server.route("/avatar.gif", FakeReply::text(gif, 200, "image/gif"));
  const std::string url = server.url("/avatar.gif");
  net::ImageDownloader d(folder(), 64ull << 20, client());
  auto r = loadAndWait(d, url, 80, 80);
  ASSERT_TRUE(r.ok()) << r.error().message;
  const auto& image = **r;
  ASSERT_EQ(image.frames.size(), 120u);
  EXPECT_EQ(image.width, 91);
  EXPECT_EQ(image.height, 91);
  EXPECT_EQ(image.fullWidth, 250);
  EXPECT_EQ(image.fullHeight, 250);
  EXPECT_LE(d.memorySize(), net::ImageDownloader::kMaxShownAnimationPixels * 4);
  for (const auto& frame : image.frames) {
    ASSERT_EQ(frame.rgba.size(), 91u * 91 * 4);
    const std::uint8_t* corner = frame.rgba.data() + frame.rgba.size() - 4;
    ASSERT_EQ(std::vector<int>(corner, corner + 4), (std::vector<int>{0, 255, 0, 255})) << "the frames' colour";
  }
  EXPECT_EQ(d.cachedInMemory(url, 80, 80), *r);
  EXPECT_TRUE(foundation::readFile(d.diskPath(url)).valueOr("") == gif) << "the disk keeps the whole file";
  // Asked for whole, it decodes whole from the disk.
  auto whole = loadAndWait(d, url);
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ((*whole)->width, 250);
  EXPECT_EQ(server.requestsTo("/avatar.gif").size(), 1u);
}

// The disk keeps the picture alone: a reply cut at the picture's end, a still whose bytes
// outweigh its pixels (a JPEG of 13 MB of comments) as its pixels in PNG; and the folder
// stays within its budget, the least recently used going first.
TEST_F(ImageDownloaderTest, TheDiskKeepsThePictureAloneWithinABudget) {
  const std::string png = fixture("still.png");
  std::string commented = fixture("still.jpg");
  ASSERT_FALSE(png.empty());
  for (int i = 0; i < 200; ++i) commented.insert(2, "\xFF\xFE\xFF\xFF" + std::string(65533, 'c'));
  server.route("/padded.png", FakeReply::text(png + std::string(8 << 20, '\0'), 200, "image/png"));
  server.route("/commented.jpg", FakeReply::text(commented, 200, "image/jpeg"));
  net::ImageDownloader d(folder(), 1 << 20, client());
  ASSERT_TRUE(loadAndWait(d, server.url("/padded.png")).ok());
  const auto padded = foundation::readFile(d.diskPath(server.url("/padded.png"))).valueOr("");
  EXPECT_EQ(padded.size(), png.size()) << "kept what follows the picture";
  EXPECT_TRUE(padded == png);
  auto commentedResult = loadAndWait(d, server.url("/commented.jpg"));
  ASSERT_TRUE(commentedResult.ok()) << commentedResult.error().message;
  const auto kept = foundation::readFile(d.diskPath(server.url("/commented.jpg"))).valueOr("");
  EXPECT_LE(kept.size(), (*commentedResult)->byteCost() + 4096) << "kept the comments";
  auto again = net::decodeImage(kept);
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again->frames[0].rgba, (*commentedResult)->frames[0].rgba) << "the pixels, exactly";

  // Five pictures into room for three and a half; the first is used again before the fourth.
  const std::uint64_t budget = 3 * png.size() + png.size() / 2;
  net::ImageDownloader small(folder() + "-small", 1 << 10, client(), budget);
  const auto url = [&](int i) { return server.url("/" + std::to_string(i) + ".png"); };
  for (int i = 1; i <= 5; ++i) server.route("/" + std::to_string(i) + ".png", imageReply("still.png", "image/png"));
  for (int i = 1; i <= 5; ++i) {
    if (i == 4) {
      ASSERT_NE(small.cachedOnDisk(url(1)), nullptr);
    }
    ASSERT_TRUE(loadAndWait(small, url(i)).ok());
  }
  EXPECT_LE(small.diskSize(), budget);
  for (int i : {1, 4, 5}) EXPECT_TRUE(small.isOnDisk(url(i))) << i;
  for (int i : {2, 3}) EXPECT_FALSE(small.isOnDisk(url(i))) << i << ": the least recently used stayed";
}

}  // namespace
