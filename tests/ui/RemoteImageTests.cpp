/*
 * Loads images over HTTP from a local fake server and checks which result reaches a view, a button
 * or a plain callback. Completions arrive while the test pumps the main loop, so each wait is a
 * pumpUntil call, and a condition that is always false simply pumps for a fixed time. The first
 * test covers replaced and failed loads; the second covers sharing one decoded animation and
 * keeping its conversion off the main thread.
 */
#include <gtest/gtest.h>

#include <future>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RemoteImage.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/TestEnvironment.h"

using namespace ui;

// Real downloads from a loopback server, on the system clock.
TEST(RemoteImageTest, ViewsTakeDownloadedImagesAndIgnoreStaleOnes) {
  if (!RemoteImage::usesNetDownloader()) KWL_SKIP_WITHOUT_PEER("built without kwl_net");
  kwltest::TempDataRoot root;
  kwltest::FakeApiServer server;
  const std::string pngPath = root.path() + "/red.png";
  // The image goes through a file to obtain real PNG bytes for the server to send; its 8 by 4 size
  // later identifies the download.
  ASSERT_TRUE(Image::withColor(Color::redColor(), {8, 4})->writePng(pngPath).ok());
  std::string png;
  {
    FILE* f = std::fopen(pngPath.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) png.append(buf, n);
    std::fclose(f);
  }
  kwltest::FakeReply slow = kwltest::FakeReply::text(png, 200, "image/png");
  // Long enough for the second request on the same view to overtake this reply.
  slow.delay = std::chrono::milliseconds(300);
  server.route("/slow.png", slow);
  server.route("/red.png", kwltest::FakeReply::text(png, 200, "image/png"));
  server.route("/broken.png", kwltest::FakeReply::text("nope", 404));

  auto placeholder = Image::withColor(Color::grayColor())->withName("placeholder");
  auto view = std::make_shared<ImageView>();
  int staleCalls = 0;
  // This load is made stale by the next call on the same view, so its completion must never run.
  view->setImageWithURL(server.url("/slow.png"), placeholder, [&](auto) { ++staleCalls; });
  bool done = false;
  view->setImageWithURL(server.url("/red.png"), placeholder, [&](auto r) { done = r.ok(); });
  // Checked before any pumping: the placeholder is in place as soon as the call returns.
  EXPECT_EQ(view->image()->name(), "placeholder");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done; }));
  EXPECT_EQ(view->image()->size(), (Size{8, 4}));
  // Pixels read as red, green, blue, alpha from the high byte down, so this is opaque red.
  EXPECT_EQ(view->image()->pixelAt(0, 0), 0xFF0000FFu);
  // The slow reply for the first URL, if its load was under way when it was cancelled,
  // arrives later and changes nothing.
  kwltest::pumpUntil([&] { return server.requestsTo("/slow.png").size() == 1; }, std::chrono::seconds(1));
  // Pumps past the 300 ms delay, so a late reply would have had time to do damage before the
  // checks.
  kwltest::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(staleCalls, 0);
  EXPECT_EQ(view->image()->size(), (Size{8, 4}));

  // A failure keeps the placeholder on a button.
  auto button = std::make_shared<Button>();
  button->setBackgroundImageWithURL(server.url("/broken.png"), ControlStates::Normal, placeholder);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return server.requestsTo("/broken.png").size() == 1; }));
  // The server has seen the request by now, but the reply still has to travel back and be handled.
  kwltest::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(button->currentBackgroundImage()->name(), "placeholder");
  // The button keeps the requested URL even though its load failed.
  EXPECT_EQ(button->backgroundImageURL(ControlStates::Normal), server.url("/broken.png"));
}

// An animation is turned into an image once, off the main thread, and the views showing it
// share that image.
TEST(RemoteImageTest, ViewsOfOnePictureShareOneImageMadeOffTheMainThread) {
  if (!RemoteImage::usesNetDownloader()) KWL_SKIP_WITHOUT_PEER("built without kwl_net");
  kwltest::TempDataRoot root;
  kwltest::FakeApiServer server;
  const auto gif = foundation::readFile(kwltest::sourceDir() + "/tests/net/fixtures/anim.gif");
  ASSERT_TRUE(gif.ok());
  server.route("/anim.gif", kwltest::FakeReply::text(*gif, 200, "image/gif"));
  const std::string url = server.url("/anim.gif");
  std::shared_ptr<const Image> first, second;
  RemoteImage::load(url, [&](auto r) { first = r.ok() ? *r : nullptr; });
  // Asked for before the main loop has been pumped, so neither callback has yet delivered an image
  // to reuse.
  RemoteImage::load(url, [&](auto r) { second = r.ok() ? *r : nullptr; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return first && second; }));
  // Compares pointers, not pixels: both callbacks must receive the same object.
  EXPECT_EQ(first, second) << "each view made its own frames";
  EXPECT_EQ(first->frames().size(), 3u);
  EXPECT_EQ(RemoteImage::cached(url), first);

  // Shown by no view any more, with every worker busy: a new view's image waits for them.
  first.reset();
  // With both references dropped, the cache lookup below is expected to find no converted image.
  second.reset();
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  bool released = false;
  const auto open = [&] {
    // Setting a promise twice throws, so the flag lets only the first call through.
    if (!std::exchange(released, true)) release.set_value();
  };
  // Each task blocks on its own copy of the shared future, keeping the queue's workers occupied
  // until the gate opens.
  for (int i = 0; i < 16; ++i) foundation::globalQueue().async([gate] { gate.wait(); });
  std::shared_ptr<const Image> third;
  RemoteImage::load(url, [&](auto r) { third = r.ok() ? *r : nullptr; });
  kwltest::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
  // Sampled while the gate is still closed: an image present now could not have waited for a
  // worker. After opening, its arrival would prove nothing.
  const bool madeOnMain = third != nullptr;
  EXPECT_EQ(RemoteImage::cached(url), nullptr) << "an animation no view shows is not converted at once";
  open();
  EXPECT_FALSE(madeOnMain) << "the frames were made on the main thread";
  ASSERT_TRUE(kwltest::pumpUntil([&] { return third != nullptr; }));
  EXPECT_EQ(third->frames().size(), 3u);
}
