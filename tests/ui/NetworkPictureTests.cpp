#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/FileSystem.h"
#include "platform/net/ImageDecoder.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Renderer.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/UiTestSupport.h"

using namespace ui;

namespace {

class NetworkPictureTest : public uitest::UiTest {
 protected:
  // A picture in stripes, so that a reduction averages something.
  static std::string stripes(int w, int h, bool png) {
    net::DecodedImage image;
    image.width = w;
    image.height = h;
    image.frames.resize(1);
    auto& px = image.frames[0].rgba;
    px.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      const bool on = (i / 4 % static_cast<std::size_t>(w)) % 2;
      px[i] = on ? 250 : 10, px[i + 1] = 120, px[i + 2] = on ? 10 : 250, px[i + 3] = 255;
    }
    auto bytes = png ? net::encodePng(image) : net::encodeJpeg(image, 0.8);
    return bytes.ok() ? *bytes : std::string();
  }
  // A GIF of `frames` frames filling a `side` x `side` canvas, blue and red in turn.
  static std::string blinkingGif(int side, int frames) {
    std::string out = "GIF89a";
    auto put16 = [&](int v) { out += char(v & 0xFF), out += char(v >> 8); };
    put16(side), put16(side);
    out += "\x81";
    out += std::string(2, '\0');
    out += std::string("\0\0\0\xFF\0\0\0\xFF\0\0\0\xFF", 12);  // black, red, green, blue
    for (int f = 0; f < frames; ++f) {
      out += std::string("\x21\xF9\x04\0\x05\0\0\0,", 9);  // 50 ms a frame
      put16(0), put16(0), put16(side), put16(side);
      out += std::string("\0\x02", 2);
      // Codes of three bits: a clear code before every two pixels keeps their width.
      std::string data;
      std::uint32_t bits = 0;
      int count = 0;
      auto code = [&](std::uint32_t c) {
        bits |= c << count, count += 3;
        for (; count >= 8; count -= 8, bits >>= 8) data += char(bits & 0xFF);
      };
      const std::uint32_t colour = f % 2 ? 1 : 3;
      for (long i = 0; i < long(side) * side; ++i) {
        if (i % 2 == 0) code(4);
        code(colour);
      }
      code(5);
      if (count > 0) data += char(bits & 0xFF);
      for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out += char(n);
        out.append(data, at, n);
      }
      out += '\0';
    }
    return out + ';';
  }
  static std::string fixture(const std::string& path) {
    return foundation::readFile(kwltest::sourceDir() + "/" + path).valueOr("");
  }

  // `count` views of `side` points in rows, each showing `url` filled; pumps until all show it.
  std::vector<std::shared_ptr<ImageView>> showAvatars(const std::string& url, int count, double side) {
    std::vector<std::shared_ptr<ImageView>> views;
    int arrived = 0;
    for (int i = 0; i < count; ++i) {
      auto view = std::make_shared<ImageView>(Rect{(i % 6) * (side + 4), (i / 6) * (side + 4), side, side});
      view->setContentMode(ContentMode::ScaleAspectFill);
      window->addSubview(view);
      view->setImageWithURL(url, nullptr, [&](auto r) {
        EXPECT_TRUE(r.ok()) << r.error().message;
        ++arrived;
      });
      views.push_back(view);
    }
    // A wide bound: decoding and reducing a large picture takes seconds in a sanitizer build
    // on two busy cores.
    EXPECT_TRUE(kwltest::pumpUntil([&] { return arrived == count; }, std::chrono::seconds(120)));
    return views;
  }

  kwltest::TempDataRoot root;
  kwltest::FakeApiServer server;
};

// A screen of 24 avatars of one large picture keeps it at the pixels each shows, decoded
// reduced and converted once for all of them, its size in points the picture's; shown
// smaller, a view keeps a copy at the new size alone; shown larger, it loads the picture
// again at that size (from the caches: the server is asked once).
TEST_F(NetworkPictureTest, AvatarsKeepThePictureAtTheSizeShownMadeOnceForAll) {
  if (!RemoteImage::usesNetDownloader()) KWL_SKIP_WITHOUT_PEER("built without kwl_net");
  server.route("/big.jpg", kwltest::FakeReply::text(stripes(2250, 3000, false), 200, "image/jpeg"));
  net::ImageDownloader::shared().clearMemory();
  const auto views = showAvatars(server.url("/big.jpg"), 24, 40);
  // Aspect fill of a 3:4 picture in 80 x 80 pixels: 80 x 107; its size in points the
  // picture's, within what one of its pixels covers.
  const auto kept = views.front()->image();
  ASSERT_TRUE(kept) << "the picture never came";
  EXPECT_EQ(kept->pixelWidth(), 80);
  EXPECT_EQ(kept->pixelHeight(), 107);
  const double pixelPoints = 2250.0 / 80;
  EXPECT_NEAR(kept->size().width, 2250, 1);
  EXPECT_NEAR(kept->size().height, 3000, pixelPoints);
  for (const auto& v : views) EXPECT_EQ(v->image(), kept) << "one image for every view of the picture at one size";
  EXPECT_LE(net::ImageDownloader::shared().memorySize(), 1u << 20) << "the picture decoded whole";
  const std::uint64_t before = ImageView::shownSizeCopiesMade();
  Renderer r(2);
  r.render(*window);
  EXPECT_EQ(views.front()->imageForDrawing({80, 107}), kept);
  EXPECT_NE(r.pixelAt(40, 40) & 0xFF, 0u) << "the picture is drawn";
  EXPECT_EQ(ImageView::shownSizeCopiesMade(), before) << "nothing more to make";
  // Shown smaller: a copy at that size, which the view keeps alone.
  std::weak_ptr<const Image> shownBefore = kept;
  views.front()->setFrame({0, 0, 20, 20});
  r.render(*window);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return views.front()->image()->pixelWidth() == 40; }));
  EXPECT_EQ(ImageView::shownSizeCopiesMade() - before, 1u);
  EXPECT_NEAR(views.front()->image()->size().width, 2250, 1);
  EXPECT_FALSE(shownBefore.expired()) << "the other views still show it";
  // Shown larger: loaded again at that size.
  views.front()->setFrame({0, 0, 200, 200});
  r.render(*window);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return views.front()->image()->pixelWidth() >= 400; }));
  EXPECT_EQ(views.front()->image()->pixelWidth(), 400);
  EXPECT_EQ(views.front()->image()->pixelHeight(), 533);
  EXPECT_NEAR(views.front()->image()->size().height, 3000, 2250.0 / 400);
  EXPECT_EQ(server.requestCount(), 1u);
}

// A screen of different large pictures holds what it shows: views sized when they ask, or
// before the picture comes, get the pictures at their size; views sized only once it came
// keep their copy at the size shown alone, the large image let go.
TEST_F(NetworkPictureTest, AScreenOfDifferentLargePicturesHoldsWhatItShows) {
  if (!RemoteImage::usesNetDownloader()) KWL_SKIP_WITHOUT_PEER("built without kwl_net");
  server.route("/big.jpg", kwltest::FakeReply::text(stripes(2000, 1500, false), 200, "image/jpeg"));
  constexpr int kViews = 12;
  std::vector<std::shared_ptr<ImageView>> views;
  std::vector<std::weak_ptr<const Image>> arrived(kViews);
  int count = 0;
  const auto frameOf = [](int i) { return Rect{(i % 6) * 44.0, (i / 6) * 44.0, 40, 40}; };
  for (int i = 0; i < kViews; ++i) {
    const int sized = i % 3;  // 0: when it asks, 1: before the picture comes, 2: once it came
    auto view = std::make_shared<ImageView>(sized == 0 ? frameOf(i) : Rect{});
    view->setContentMode(ContentMode::ScaleAspectFill);
    window->addSubview(view);
    view->setImageWithURL(server.url("/big.jpg") + "?v=" + std::to_string(i), nullptr, [&, i](auto result) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      arrived[i] = result.value();
      ++count;
    });
    if (sized == 1) view->setFrame(frameOf(i));
    views.push_back(view);
  }
  ASSERT_TRUE(kwltest::pumpUntil([&] { return count == kViews; }));
  for (int i = 2; i < kViews; i += 3) views[i]->setFrame(frameOf(i));
  Renderer r(2);
  r.render(*window);
  // Aspect fill of 4:3 in 80 x 80 pixels: 107 x 80 each.
  const auto small = [](const ImageView& v) { return v.image()->pixelWidth() <= 107 && v.image()->pixelHeight() <= 80; };
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    return std::all_of(views.begin(), views.end(), [&](const auto& v) { return small(*v) || !v->drawingCopies().empty(); });
  }));
  r.render(*window);
  std::uint64_t keptBytes = 0;
  for (int i = 0; i < kViews; ++i) {
    SCOPED_TRACE(i);
    const auto& image = views[i]->image();
    keptBytes += std::uint64_t(image->pixelWidth()) * image->pixelHeight() * 4;
    for (const auto& copy : views[i]->drawingCopies()) keptBytes += std::uint64_t(copy->pixelWidth()) * copy->pixelHeight() * 4;
    EXPECT_NEAR(image->size().width, 2000, 1);
    EXPECT_TRUE(arrived[i].expired() || arrived[i].lock() == image) << "the large image is kept beside the copy";
  }
  EXPECT_LE(keptBytes, std::uint64_t(kViews) * 107 * 80 * 4) << "the views keep more than they show";
  EXPECT_NE(r.pixelAt(40, 40) & 0xFF, 0u);
}

// Buttons with a large picture from a URL draw, after their first frame, copies at the
// pixels it fills, made once off the main thread for every button showing it and reused
// at every frame: the background stretched over the button, and the image filled in the
// button's image view (which keeps its copy across the button's state changes).
TEST_F(NetworkPictureTest, ButtonsDrawTheirNetworkPicturesFromCopiesAtTheSizeShown) {
  if (!RemoteImage::usesNetDownloader()) KWL_SKIP_WITHOUT_PEER("built without kwl_net");
  server.route("/big.jpg", kwltest::FakeReply::text(stripes(1200, 900, false), 200, "image/jpeg"));
  const std::string url = server.url("/big.jpg");
  std::vector<std::shared_ptr<Button>> buttons;
  for (int i = 0; i < 3; ++i) {
    auto button = std::make_shared<Button>();
    button->setFrame({i * 50.0, 0, 40, 40});
    button->setBackgroundImageWithURL(url, ControlStates::Normal);
    window->addSubview(button);
    buttons.push_back(button);
  }
  auto imaged = std::make_shared<Button>();
  imaged->setFrame({0, 50, 40, 40});
  imaged->imageView().setContentMode(ContentMode::ScaleAspectFill);
  imaged->setImageWithURL(url, ControlStates::Normal);
  window->addSubview(imaged);
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    return imaged->currentImage() && std::all_of(buttons.begin(), buttons.end(), [](const auto& b) { return b->currentBackgroundImage() != nullptr; });
  }));
  const std::uint64_t before = ImageView::shownSizeCopiesMade();
  Renderer r(2);
  r.render(*window);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return imaged->imageView().image()->pixelWidth() == 107; }));
  EXPECT_EQ(imaged->imageView().image()->pixelHeight(), 80);
  for (int frame = 0; frame < 3; ++frame) {
    kwltest::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    r.render(*window);
  }
  imaged->setHighlighted(true);
  r.render(*window);
  EXPECT_EQ(imaged->imageView().image()->pixelWidth(), 107) << "the image view went back to the whole picture";
  EXPECT_EQ(ImageView::shownSizeCopiesMade() - before, 2u) << "one copy of the background for the three buttons, one of the image";
  // The copy averages the stripes; the cheap filter that draws until it comes picks them.
  const std::uint32_t px = r.pixelAt(40, 40);
  const int red = px & 0xFF, blue = (px >> 16) & 0xFF;
  EXPECT_GT(red, 60);
  EXPECT_GT(blue, 60);
}

// An animation keeps its frames within a megapixel altogether (each reduced alike, its size
// in points and its frames unchanged): a screen of different animations would otherwise hold
// every frame of each whole.
TEST_F(NetworkPictureTest, AnAnimationKeepsItsFramesWithinAMegapixel) {
  if (!RemoteImage::usesNetDownloader()) KWL_SKIP_WITHOUT_PEER("built without kwl_net");
  server.route("/blink.gif", kwltest::FakeReply::text(blinkingGif(256, 64), 200, "image/gif"));
  const auto views = showAvatars(server.url("/blink.gif"), 6, 40);
  const auto kept = views.front()->image();
  ASSERT_TRUE(kept) << "the picture never came";
  ASSERT_EQ(kept->frames().size(), 64u);
  EXPECT_NEAR(kept->duration(), 64 * 0.05, 0.01);
  std::uint64_t pixels = 0;
  for (std::size_t i = 0; i < kept->frames().size(); ++i) {
    const auto& frame = kept->frames()[i];
    pixels += std::uint64_t(frame->pixelWidth()) * frame->pixelHeight();
    EXPECT_NEAR(frame->size().width, 256, 2);
    EXPECT_NEAR(frame->size().height, 256, 2);
    EXPECT_EQ(frame->pixelAt(frame->pixelWidth() / 2, frame->pixelHeight() / 2), i % 2 ? 0xFF0000FFu : 0x0000FFFFu)
        << "frame " << i;
  }
  EXPECT_LE(pixels, 1000000u) << "the frames hold " << pixels * 4 / 1024 << " KB";
  EXPECT_NEAR(kept->size().width, 256, 2);
  for (const auto& v : views) EXPECT_EQ(v->image(), kept) << "one image for every view of the picture";
  Renderer r(2);
  r.render(*window);
  EXPECT_LT(r.pixelAt(40, 40) >> 16 & 0xFF, 40u) << "a frame is drawn, not the white behind it";
}

// Every kind of picture the decoder reads goes through the screen's path (the downloader,
// the decoder, the view): it is shown, the disk keeps the picture alone (not the 256 KB the
// reply carries after it), the decode's memory is given back to the shared pool, and the
// view draws no more than twice the pixels it covers.
TEST_F(NetworkPictureTest, EveryKindOfPictureIsShownWithinItsBudgets) {
  if (!RemoteImage::usesNetDownloader()) KWL_SKIP_WITHOUT_PEER("built without kwl_net");
  struct Kind {
    const char* name;
    std::string bytes;
  };
  const Kind kinds[] = {
      {"jpeg", stripes(1200, 900, false)},
      {"progressive-jpeg", fixture("tests/net/fixtures/progressive.jpg")},
      {"png", stripes(900, 1200, true)},
      {"webp", fixture("tests/net/fixtures/still.webp")},
      {"gif", fixture("tests/net/fixtures/anim.gif")},
      {"heif", fixture("fuzz/corpus/image/still.heic")},
      {"avif", fixture("tests/net/fixtures/still.avif")},
  };
  const std::string trailer(256 << 10, '\0');
  Renderer r(2);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ASSERT_FALSE(kind.bytes.empty());
    const std::string path = std::string("/") + kind.name;
    server.route(path, kwltest::FakeReply::text(kind.bytes + trailer, 200, "application/octet-stream"));
    const std::string url = server.url(path);
    const auto views = showAvatars(url, 6, 40);
    const auto shown = views.front()->image();
    ASSERT_NE(shown, nullptr);
    const Rect filled = contentModeRect(ContentMode::ScaleAspectFill, shown->size(), views.front()->bounds());
    r.render(*window);
    ASSERT_TRUE(kwltest::pumpUntil([&] {
      const auto& now = views.front()->image();
      return !views.front()->drawingCopies().empty() ||
             double(now->pixelWidth()) * now->pixelHeight() <= 2 * filled.width() * filled.height() * 4;
    }));
    r.render(*window);
    const auto drawn = views.front()->imageForDrawing({filled.width() * 2, filled.height() * 2});
    EXPECT_LE(double(drawn->pixelWidth()) * drawn->pixelHeight(), 2 * filled.width() * filled.height() * 4 + 1)
        << "drawn from " << drawn->pixelWidth() << "x" << drawn->pixelHeight();
    const auto kept = foundation::readFile(net::ImageDownloader::shared().diskPath(url));
    ASSERT_TRUE(kept.ok());
    EXPECT_LE(kept->size(), kind.bytes.size()) << "the disk keeps what follows the picture";
    EXPECT_GT(kept->size(), 0u);
    EXPECT_EQ(net::networkDecodeMemory.reserved(), 0u) << "a decode kept its reservation";
    for (const auto& v : views) v->removeFromSuperview();
  }
  EXPECT_LE(net::networkDecodeMemory.peakReserved(), net::networkDecodeMemory.total);
}

}  // namespace
