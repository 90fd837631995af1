#include <gtest/gtest.h>

#include "platform/foundation/FileSystem.h"
#include "platform/net/ImageDecoder.h"
#include "tests/support/TestEnvironment.h"

namespace {

std::string fixture(const std::string& name) {
  auto bytes = foundation::readFile(kwltest::sourceDir() + "/tests/net/fixtures/" + name);
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes.ok() ? *bytes : std::string();
}

TEST(ImageDecoder, EachFormatDecodesToItsSizeAndFrames) {
  struct Row {
    const char* file;
    const char* format;
    int width, height;
    std::size_t frames;
    double delay;  // of each frame
  };
  const Row rows[] = {
      {"still.png", "png", 40, 30, 1, 0},       {"still.jpg", "jpeg", 40, 30, 1, 0},
      {"anim.gif", "gif", 24, 16, 3, 0.2},      {"still.webp", "webp", 32, 20, 1, 0},
      {"anim.webp", "webp", 20, 10, 3, 0.25},
      // An AVIF whose configuration carries no sequence header (its data does), as the
      // usual encoders write it.
      {"still.avif", "heif", 64, 48, 1, 0},     {"progressive.jpg", "jpeg", 64, 48, 1, 0},
  };
  for (const auto& row : rows) {
    auto image = net::decodeImage(fixture(row.file));
    ASSERT_TRUE(image.ok()) << row.file << ": " << image.error().message;
    EXPECT_EQ(image->format, row.format) << row.file;
    EXPECT_EQ(image->width, row.width) << row.file;
    EXPECT_EQ(image->height, row.height) << row.file;
    ASSERT_EQ(image->frames.size(), row.frames) << row.file;
    for (const auto& frame : image->frames) {
      EXPECT_EQ(frame.rgba.size(), static_cast<std::size_t>(row.width * row.height * 4)) << row.file;
      EXPECT_NEAR(frame.delaySeconds, row.delay, 0.001) << row.file;
    }
    if (row.frames > 1) {
      EXPECT_NE(image->frames[0].rgba, image->frames[1].rgba) << row.file << ": frames differ";
    }
    // The test pattern is opaque and colourful: not a blank decode.
    const auto& px = image->frames[0].rgba;
    EXPECT_EQ(px[3], 255) << row.file;
    EXPECT_NE(std::vector<std::uint8_t>(px.begin(), px.begin() + 4),
              std::vector<std::uint8_t>(px.end() - 4, px.end())) << row.file;
  }
}

// An animation decoded within a pixel budget keeps every frame reduced alike, its canvas as
// its full size, and each frame the same picture (its mean colour) at fewer pixels.
TEST(ImageDecoder, AnAnimationWithinAPixelBudgetKeepsEveryFrameReduced) {
  struct Row {
    const char* file;
    int width, height;  // kept at a quarter of the pixels of its three frames
  };
  for (const Row& row : {Row{"anim.gif", 12, 8}, Row{"anim.webp", 10, 5}}) {
    SCOPED_TRACE(row.file);
    const auto whole = net::decodeImage(fixture(row.file));
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    net::DecodeBudget budget;
    budget.keptAnimationPixels = std::uint64_t(whole->width) * std::uint64_t(whole->height) * whole->frames.size() / 4;
    const auto kept = net::decodeImage(fixture(row.file), budget);
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    EXPECT_EQ(kept->width, row.width);
    EXPECT_EQ(kept->height, row.height);
    EXPECT_EQ(kept->fullWidth, whole->width);
    EXPECT_EQ(kept->fullHeight, whole->height);
    ASSERT_EQ(kept->frames.size(), whole->frames.size());
    const auto mean = [](const std::vector<std::uint8_t>& rgba, int channel) {
      double sum = 0;
      for (std::size_t i = std::size_t(channel); i < rgba.size(); i += 4) sum += rgba[i];
      return sum / double(rgba.size() / 4);
    };
    for (std::size_t f = 0; f < kept->frames.size(); ++f) {
      ASSERT_EQ(kept->frames[f].rgba.size(), std::size_t(row.width * row.height * 4));
      EXPECT_EQ(kept->frames[f].delaySeconds, whole->frames[f].delaySeconds);
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(mean(kept->frames[f].rgba, c), mean(whole->frames[f].rgba, c), 16) << "frame " << f << " channel " << c;
      }
    }
  }
}

// What follows a picture is not the picture's: its length is found from its structure.
TEST(ImageDecoder, APicturesLengthEndsWhereItsStructureEnds) {
  const std::string heif = foundation::readFile(kwltest::sourceDir() + "/fuzz/corpus/image/still.heic").valueOr("");
  const std::string pictures[] = {fixture("still.png"),  fixture("still.jpg"),  fixture("progressive.jpg"), fixture("anim.gif"),
                                  fixture("still.webp"), fixture("anim.webp"), fixture("still.avif"),      heif};
  const std::string trailers[] = {std::string(4096, '\0'), std::string(100, '\xFF'), "GIF89a junk after the end"};
  for (const auto& picture : pictures) {
    ASSERT_FALSE(picture.empty());
    SCOPED_TRACE(picture.substr(0, 4));
    EXPECT_EQ(net::pictureLength(picture), picture.size());
    for (const auto& trailer : trailers) EXPECT_EQ(net::pictureLength(picture + trailer), picture.size());
    // Every cut of it, and a byte changed at every place: read within its bytes (the
    // sanitizer build checks), never longer than what it was given.
    for (std::size_t n = 0; n <= picture.size(); n += 1 + n / 64) EXPECT_LE(net::pictureLength(picture.substr(0, n)), n);
    for (std::size_t at = 0; at < picture.size(); at += 1 + at / 64) {
      std::string changed = picture;
      changed[at] = static_cast<char>(~changed[at]);
      EXPECT_LE(net::pictureLength(changed), changed.size());
    }
  }
  for (const std::string& other : {std::string("not a picture"), std::string()}) EXPECT_EQ(net::pictureLength(other), other.size());
}

TEST(ImageDecoder, TruncatedOrCorruptDataIsRefused) {
  for (const char* file : {"still.png", "still.jpg", "anim.gif", "still.webp", "anim.webp"}) {
    std::string bytes = fixture(file);
    std::string truncated = bytes.substr(0, bytes.size() / 2);
    auto result = net::decodeImage(truncated);
    EXPECT_FALSE(result.ok()) << file << " cut in half";
    if (!result.ok()) {
      EXPECT_EQ(result.error().domain, "net.image");
      EXPECT_FALSE(result.error().message.empty());
    }
    std::string scrambled = bytes;
    for (std::size_t i = 16; i < scrambled.size(); i += 3) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
    (void)net::decodeImage(scrambled);  // must not crash; some formats cannot tell
  }
  for (std::string junk : {std::string(), std::string("hello"), std::string("\x89PNG\r\n\x1a\n", 8),
                           std::string("RIFF\0\0\0\0WEBPVP8 ", 16), std::string("GIF89a")}) {
    EXPECT_FALSE(net::decodeImage(junk).ok()) << junk.size() << " bytes";
  }
  // A JPEG whose data fails after its pixels were allocated gives an error and frees them
  // (LeakSanitizer fails the sanitizer build's run otherwise).
  EXPECT_FALSE(net::decodeImage(fixture("corrupt-scan.jpg")).ok());
  // So does a PNG whose rows fail while a reduced still is read row by row, and the still
  // readers of every format refuse what is cut short.
  net::StillOptions reduced;
  reduced.scaleEighths = 4;
  EXPECT_FALSE(net::decodeStillImage(fixture("png-broken-rows.png"), reduced).ok());
  for (const char* file : {"still.png", "still.jpg", "still.webp"}) {
    const std::string bytes = fixture(file);
    EXPECT_FALSE(net::decodeStillImage(bytes.substr(0, bytes.size() / 2), reduced).ok()) << file;
  }
  // A GIF whose failure giflib has no text for still gets an error with a message.
  auto gif = net::decodeImage(fixture("gif-error-without-text.gif"));
  ASSERT_FALSE(gif.ok());
  EXPECT_NE(gif.error().message.find("GIF: "), std::string::npos);
  // A header that claims an enormous canvas is refused before any allocation.
  std::string huge = fixture("anim.gif");
  huge[6] = huge[7] = huge[8] = huge[9] = '\xff';
  auto big = net::decodeImage(huge);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().code, static_cast<int>(net::ImageErrorCode::tooLarge));
  // So is an animated WebP whose canvas is enormous (the animation decoder would allocate it).
  std::string hugeWebp = fixture("anim.webp");
  hugeWebp[24] = '\x13', hugeWebp[25] = '\x00', hugeWebp[26] = '\xfe';  // canvas width - 1, little-endian
  auto bigWebp = net::decodeImage(hugeWebp);
  ASSERT_FALSE(bigWebp.ok());
  EXPECT_EQ(bigWebp.error().code, static_cast<int>(net::ImageErrorCode::tooLarge));
}

TEST(ImageDecoder, EncodersRoundTrip) {
  auto image = net::decodeImage(fixture("still.png"));
  ASSERT_TRUE(image.ok());
  auto png = net::encodePng(*image);
  ASSERT_TRUE(png.ok());
  auto back = net::decodeImage(*png);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->frames[0].rgba, image->frames[0].rgba) << "PNG is lossless";

  auto low = net::encodeJpeg(*image, 0.5), high = net::encodeJpeg(*image, 1.0);
  ASSERT_TRUE(low.ok() && high.ok());
  EXPECT_LT(low->size(), high->size());
  auto jpeg = net::decodeImage(*low);
  ASSERT_TRUE(jpeg.ok());
  EXPECT_EQ(jpeg->format, "jpeg");
  EXPECT_EQ(jpeg->width, 40);

  net::DecodedImage broken;
  broken.width = 10;
  broken.height = 10;
  broken.frames.push_back({std::vector<std::uint8_t>(12), 0});
  EXPECT_FALSE(net::encodeJpeg(broken, 0.8).ok());
  EXPECT_FALSE(net::encodePng(net::DecodedImage{}).ok());
}

}  // namespace
