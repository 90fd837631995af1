// The image service's copies on kwl-server (a cover in its folder, fetched over HTTP): one
// rule for the query (numbers clamped, anything else after the service's names refused),
// each copy made once and kept within a bound, and made on a pool of its own that a flood
// of copies cannot take the API's workers from, nor another client's copies; every caller
// of a copy being made joins it, every wait ends, and a stop answers every caller at once.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "server/pictures/DerivedPictures.h"
#include "server/pictures/PhotoImages.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/TestJpegs.h"
#include "tests/support/TestEnvironment.h"

namespace servertest {
namespace {

struct Got {
  int status = 0;  // 0 when no answer came
  std::string body;
  std::string retryAfter;
  std::atomic<bool> answered{false};  // the fields above are written
  Got() = default;
  Got(const Got& other) : status(other.status), body(other.body), retryAfter(other.retryAfter) {}
};

// Holds the image service's pool on its work until opened, or lets one copy through.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    open_.wait(lock, [this] { return opened_ || passes_ > 0; });
    if (!opened_) --passes_;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      opened_ = true;
    }
    open_.notify_all();
  }
  void letOneThrough() {
    {
      std::lock_guard lock(mutex_);
      ++passes_;
    }
    open_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool opened_ = false;
  int passes_ = 0;
};

class DerivedPictureTest : public ServerFixture {
 protected:
  // Nothing may wait at the gate or on a caller once the test is over, whatever failed.
  void TearDown() override {
    gate_.open();
    for (auto& t : callers_) t.join();
    stop();
  }
  // The answer, once joinCallers() has returned (or its `answered` is set), asked from
  // `from` (a loopback address: another client).
  const Got& callInBackground(std::string query, std::string from = {}) {
    Got& got = answers_.emplace_back();
    callers_.emplace_back([this, &got, query, from] {
      Got answer = get(query, from);
      got.status = answer.status;
      got.body = std::move(answer.body);
      got.retryAfter = std::move(answer.retryAfter);
      got.answered = true;
    });
    return got;
  }
  void joinCallers() {
    for (auto& t : callers_) t.join();
    callers_.clear();
  }

  // Stripes one pixel wide, so every blur shows, in the covers' folder as broadcast 77's.
  std::string putCover(int w, int h, unsigned char light = 255) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>((y * w + x) * 3 + c)] = x % 2 ? light : 0;
      }
    }
    const auto jpeg = kwlserver::PhotoImages::encodeJpeg(rgb, w, h, 95);
    EXPECT_TRUE(jpeg);
    const std::string folder = options_.dataDir + "/covers";
    std::filesystem::create_directories(folder);
    // Written anew and renamed over the old one, as the covers are.
    std::ofstream(folder + "/77.jpg.new", std::ios::binary) << jpeg.value_or("");
    std::filesystem::rename(folder + "/77.jpg.new", folder + "/77.jpg");
    return jpeg.value_or("");
  }
  Got get(const std::string& query, const std::string& from = {}) const {
    httplib::Client client(app_origin_);
    client.set_read_timeout(std::chrono::seconds(30));
    if (!from.empty()) client.set_interface(from);
    auto reply = client.Get("/uploads/covers/77-1.jpg" + std::string(query.empty() ? "" : "?") + query);
    Got got;
    if (!reply) return got;
    got.status = reply->status;
    got.body = reply->body;
    got.retryAfter = reply->get_header_value("Retry-After");
    return got;
  }
  void startServer() {
    options_.pictures.beforeMaking = [this] { gate_.pass(); };
    start();
    app_origin_ = app().origin();
  }
  kwlserver::DerivedPictures::Counts counts() { return app().pictures()->counts(); }

  Gate gate_;
  std::string app_origin_;
  std::vector<std::thread> callers_;
  std::deque<Got> answers_;  // written by the callers' threads
};

kwlserver::JpegInfo sizeOf(const std::string& jpeg) {
  return kwlserver::PhotoImages::decodeCheck(jpeg).value_or(kwlserver::JpegInfo{-1, -1});
}

TEST_F(DerivedPictureTest, EveryNumberIsClampedIntoItsRangeAndAnythingElseIsRefused) {
  startServer();
  gate_.open();
  const std::string original = putCover(64, 48);
  const std::string nines(2000, '9');  // a request line of over 4 KB

  // A form's numbers, however large, small or long, give the copy of the clamped form.
  const struct {
    std::string query, sameAs;
  } clamped[] = {
      {"imageMogr2/blur/100000x100000", "imageMogr2/blur/50x50"},
      {"imageMogr2/blur/1000x3", "imageMogr2/blur/50x3"},
      {"imageMogr2/blur/" + nines + "x" + nines, "imageMogr2/blur/50x50"},
      {"imageMogr2/blur/-5x3", "imageMogr2/blur/1x3"},
      {"imageMogr2/blur/5x-3", "imageMogr2/blur/5x1"},
      {"imageMogr2/blur/0x0", "imageMogr2/blur/1x1"},
      {"imageView2/1/w/00030/h/-7", "imageView2/1/w/30/h/1/format/jpg"},
  };
  for (const auto& c : clamped) {
    const Got got = get(c.query), expected = get(c.sameAs);
    const std::string shown = c.query.substr(0, 40);
    EXPECT_EQ(got.status, 200) << shown;
    EXPECT_EQ(expected.status, 200) << c.sameAs;
    EXPECT_NE(got.body, original) << shown;
    EXPECT_TRUE(got.body == expected.body) << shown << " is not " << c.sameAs;
  }

  // Scaled copies: every mode the clients ask for, a side left out following the other,
  // none beyond 2048.
  const struct {
    std::string query;
    int width, height;
  } sizes[] = {
      {"imageView2/1/w/60/h/30/format/jpg", 60, 30},   // covers and is cut
      {"imageView2/2/w/32/h/32", 32, 24},              // fits
      {"imageView2/3/w/92/h/92", 123, 92},             // covers, uncut
      {"imageView2/2/w/16", 16, 12},                   // a width alone
      {"imageView2/1/h/96/format/png", 128, 96},       // a height alone; a JPEG whatever the format
      {"imageView2/3/w/99999/h/99999", 2048, 1536},    // clamped, then no side beyond 2048
      {"imageView2/1/w/99999/h/10", 2048, 10},
  };
  for (const auto& c : sizes) {
    const Got got = get(c.query);
    ASSERT_EQ(got.status, 200) << c.query;
    const auto size = sizeOf(got.body);
    EXPECT_EQ(size.width, c.width) << c.query;
    EXPECT_EQ(size.height, c.height) << c.query;
  }

  // What is not a whole number, or not a form the service makes, is refused and says why.
  for (const std::string query :
       {"imageMogr2/blur/abcx3", "imageMogr2/blur/5x", "imageMogr2/blur/5", "imageMogr2/blur/5x3/extra",
        "imageMogr2/blur/x", "imageMogr2/blur/5.5x3", "imageMogr2/blur/+5x3", "imageMogr2/thumbnail/10x10",
        "imageMogr2", "imageView2/1", "imageView2/7/w/10/h/10", "imageView2/1/w/ten/h/10", "imageView2/1/w/10/w/10",
        "imageView2/1/w/10/h", "imageView2/1/w/10/format/a.b", "imageView2/1/w/10/q/75"}) {
    const Got got = get(query);
    EXPECT_EQ(got.status, 400) << query;
    EXPECT_FALSE(got.body.empty()) << query;
  }
  // A query that is no form at all gives the picture itself.
  for (const std::string query : {"", "v=2", "imageView2x/1"}) EXPECT_TRUE(get(query).body == original) << query;
  EXPECT_EQ(counts().refused, 0u);
}

TEST_F(DerivedPictureTest, ACopyIsMadeOnceAndKeptUntilItsSourceChanges) {
  startServer();
  putCover(64, 48);
  // Three callers at once for one copy wait for the same making.
  std::vector<const Got*> first;
  for (int i = 0; i < 3; ++i) first.push_back(&callInBackground("imageMogr2/blur/7x7"));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return counts().waiting == 3; }));
  EXPECT_EQ(counts().making, 1u);
  gate_.open();
  joinCallers();
  for (const Got* got : first) {
    EXPECT_EQ(got->status, 200);
    EXPECT_TRUE(got->body == first[0]->body);
  }
  EXPECT_EQ(counts().made, 1u);

  // Asked again, in another spelling of the same form: the kept bytes, nothing made.
  EXPECT_TRUE(get("imageMogr2/blur/7x7").body == first[0]->body);
  EXPECT_TRUE(get("imageMogr2/blur/007x7").body == first[0]->body);
  EXPECT_EQ(counts().made, 1u);
  EXPECT_EQ(counts().kept, 2u);

  // A new picture under the same name (a renewed cover) is a new source.
  putCover(64, 48, 128);
  const Got renewed = get("imageMogr2/blur/7x7");
  EXPECT_EQ(renewed.status, 200);
  EXPECT_FALSE(renewed.body == first[0]->body);
  EXPECT_EQ(counts().made, 2u);
}

TEST_F(DerivedPictureTest, TheKeptCopiesStayWithinTheirBoundDroppingTheLeastRecentlyAsked) {
  // Room for a few copies of a 64 x 48 blur (a kept copy may be an eighth of the bound).
  options_.pictures.keptBytes = 24 * 1024;
  startServer();
  gate_.open();
  putCover(64, 48);
  for (int radius = 1; radius <= 40; ++radius) {
    ASSERT_EQ(get("imageMogr2/blur/" + std::to_string(radius) + "x9").status, 200);
    EXPECT_LE(counts().keptBytes, 24u * 1024);
  }
  EXPECT_EQ(counts().made, 40u);
  // The last asked is still kept; the first was dropped and is made again.
  get("imageMogr2/blur/40x9");
  EXPECT_EQ(counts().made, 40u);
  get("imageMogr2/blur/1x9");
  EXPECT_EQ(counts().made, 41u);
}

TEST_F(DerivedPictureTest, AFloodOfCopiesNeverHoldsTheApiNorAnotherClientsCopies) {
  // Eight workers on the origin: the image service's pool (2) and its queue, cut to 2 so
  // that waiting callers hold at most half of them; a client's share is one copy, or two
  // while the pool is less than half full.
  config().httpThreads = 8;
  startServer();
  const auto user = signInByPhone("13800138001");
  putCover(640, 480);

  constexpr int kFlood = 20;
  std::vector<const Got*> flood;
  for (int i = 1; i <= kFlood; ++i) flood.push_back(&callInBackground("imageMogr2/blur/" + std::to_string(i) + "x9"));
  // The flooding client has its share (two held at the gate); the rest were refused.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return counts().refused == kFlood - 2; }, std::chrono::seconds(60)));
  EXPECT_EQ(counts().making, 2u);
  EXPECT_EQ(counts().waiting, 2u);

  // Another client's copies are still taken, up to its own share.
  const Got& other = callInBackground("imageView2/1/w/186/h/330", "127.0.0.2");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return counts().waiting == 3; }));
  EXPECT_EQ(counts().refused, static_cast<std::uint64_t>(kFlood - 2));

  // The API answers while every copy is still held (the client waits at most 10 s).
  const Reply me = call(user, "readMe");
  EXPECT_EQ(me.status, 200) << me.text;
  EXPECT_EQ(counts().made, 0u);
  EXPECT_EQ(counts().making, 3u);

  gate_.open();
  joinCallers();
  int made = 0, refused = 0;
  for (const Got* got : flood) {
    if (got->status == 200 && sizeOf(got->body).width == 640) ++made;
    if (got->status == 503 && got->retryAfter == "1") ++refused;
  }
  EXPECT_EQ(made, 2);
  EXPECT_EQ(refused, kFlood - 2);
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(sizeOf(other.body).width, 186);
  EXPECT_EQ(counts().made, 3u);
}

TEST_F(DerivedPictureTest, EveryCallerOfACopyBeingMadeJoinsItHoweverManyWait) {
  // A pool of 2 + 6: more callers of one copy than that wait for the one making.
  config().httpThreads = 16;
  startServer();
  putCover(640, 480);
  constexpr int kCallers = 12;
  std::vector<const Got*> callers;
  for (int i = 0; i < kCallers; ++i) callers.push_back(&callInBackground("imageMogr2/blur/5x3"));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return counts().waiting + counts().refused == kCallers; }));
  EXPECT_EQ(counts().refused, 0u);
  EXPECT_EQ(counts().making, 1u);
  gate_.open();
  joinCallers();
  for (const Got* got : callers) {
    EXPECT_EQ(got->status, 200);
    EXPECT_TRUE(got->body == callers[0]->body);
  }
  EXPECT_EQ(counts().made, 1u);
}

TEST_F(DerivedPictureTest, ClientsTakeTurnsSoAFloodDelaysAnotherClientsCopyByOneOfItsOwn) {
  // One worker, let through one copy at a time: the order the copies are made in is seen.
  config().httpThreads = 16;
  options_.pictures.workers = 1;
  startServer();
  putCover(640, 480);
  // The flooding client fills half the pool (one making, three waiting), then the other asks.
  std::vector<const Got*> flood;
  for (int i = 1; i <= 4; ++i) {
    flood.push_back(&callInBackground("imageView2/2/w/" + std::to_string(100 + i)));
    ASSERT_TRUE(kwltest::pumpUntil([&] { return counts().making == static_cast<std::size_t>(i); }));
  }
  const Got& other = callInBackground("imageView2/2/w/99", "127.0.0.2");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return counts().making == 5; }));
  int floodBefore = 0;
  while (!other.answered) {
    const auto made = counts().made;
    gate_.letOneThrough();
    ASSERT_TRUE(kwltest::pumpUntil([&] { return counts().made == made + 1; }));
    ASSERT_TRUE(kwltest::pumpUntil([&] {
      int answered = 0;
      for (const Got* got : flood) answered += got->answered ? 1 : 0;
      return other.answered || answered > floodBefore;
    }));
    if (!other.answered) ++floodBefore;
  }
  // The copy running when it asked, and the flood's next in turn; not the other two.
  EXPECT_LE(floodBefore, 2);
  EXPECT_EQ(other.status, 200);
  gate_.open();
  joinCallers();
}

TEST_F(DerivedPictureTest, EveryWaitEndsAndACopyNobodyWaitsForIsDropped) {
  options_.pictures.waitMs = 300;
  startServer();
  putCover(640, 480);
  // Two copies held at the gate and a third waiting for the pool: past its wait its caller
  // is answered 503 and the copy nobody waits for is dropped.
  for (int i = 1; i <= 3; ++i) callInBackground("imageView2/2/w/" + std::to_string(200 + i));
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    for (const Got& got : answers_) {
      if (!got.answered) return false;
    }
    return true;
  }));
  EXPECT_EQ(counts().lateAnswers, 3u);
  EXPECT_EQ(counts().making, 2u);
  for (const Got& got : answers_) {
    EXPECT_EQ(got.status, 503);
    EXPECT_EQ(got.retryAfter, "1");
  }
}

TEST_F(DerivedPictureTest, AStopAnswersEveryWaitingCallerBeforeTheCopiesEnd) {
  startServer();
  putCover(640, 480);
  for (int i = 1; i <= 6; ++i) callInBackground("imageView2/2/w/" + std::to_string(300 + i));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return counts().waiting == 6; }));
  // The server stops while the copies are held: every caller has its 503 before they end.
  std::thread stopping([this] { app().stop(); });
  const bool answered = kwltest::pumpUntil([&] {
    for (const Got& got : answers_) {
      if (!got.answered) return false;
    }
    return true;
  });
  gate_.open();
  stopping.join();
  EXPECT_TRUE(answered);
  joinCallers();
  for (const Got& got : answers_) EXPECT_EQ(got.status, 503);
}

TEST_F(DerivedPictureTest, AStoredPictureBeyondTheDecodeBoundsIsServedAsItIsWithoutACopy) {
  startServer();
  gate_.open();
  // Stored before uploads were bounded: 128 scans.
  const std::string hostile = testJpeg(256, 256, JpegScans::perCoefficient, 2);
  ASSERT_EQ(scanCount(hostile), 128);
  const std::string folder = options_.dataDir + "/covers";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/77.jpg", std::ios::binary) << hostile;
  for (const std::string query : {"imageView2/1/w/60/h/60", "imageMogr2/blur/5x3"}) {
    const Got got = get(query);
    EXPECT_EQ(got.status, 200) << query;
    EXPECT_TRUE(got.body == hostile) << query;
  }
  EXPECT_EQ(counts().made, 0u);
}

}  // namespace
}  // namespace servertest
