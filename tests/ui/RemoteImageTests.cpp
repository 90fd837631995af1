#include <gtest/gtest.h>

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
  slow.delay = std::chrono::milliseconds(300);
  server.route("/slow.png", slow);
  server.route("/red.png", kwltest::FakeReply::text(png, 200, "image/png"));
  server.route("/broken.png", kwltest::FakeReply::text("nope", 404));

  auto placeholder = Image::withColor(Color::grayColor())->withName("placeholder");
  auto view = std::make_shared<ImageView>();
  int staleCalls = 0;
  view->setImageWithURL(server.url("/slow.png"), placeholder, [&](auto) { ++staleCalls; });
  bool done = false;
  view->setImageWithURL(server.url("/red.png"), placeholder, [&](auto r) { done = r.ok(); });
  EXPECT_EQ(view->image()->name(), "placeholder");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done; }));
  EXPECT_EQ(view->image()->size(), (Size{8, 4}));
  EXPECT_EQ(view->image()->pixelAt(0, 0), 0xFF0000FFu);
  // The slow reply for the first URL arrives later and changes nothing.
  kwltest::pumpUntil([&] { return server.requestsTo("/slow.png").size() == 1; });
  kwltest::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(staleCalls, 0);
  EXPECT_EQ(view->image()->size(), (Size{8, 4}));

  // A failure keeps the placeholder on a button.
  auto button = std::make_shared<Button>();
  button->setBackgroundImageWithURL(server.url("/broken.png"), ControlStates::Normal, placeholder);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return server.requestsTo("/broken.png").size() == 1; }));
  kwltest::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(button->currentBackgroundImage()->name(), "placeholder");
  EXPECT_EQ(button->backgroundImageURL(ControlStates::Normal), server.url("/broken.png"));
}
