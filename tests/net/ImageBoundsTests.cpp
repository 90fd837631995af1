// The decoders' bounds and agreement: the hostile shapes of pictures that once cost
// gigabytes or seconds are refused from their headers with the limit named (or decoded
// clipped to what they show), and every decode path gives the same picture: the whole
// decode, the reduced one, the interlaced and plain PNG, and a rectangle cut at full size.
// KWL_IMAGE_SEEDS_DIR, when set, receives the hostile files as seeds for the image fuzz
// target (fuzz/make-seeds.sh sets it).
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "platform/net/ImageDecoder.h"
#include "platform/foundation/FileSystem.h"
#include "tests/net/HostileImages.h"
#include "tests/support/TestEnvironment.h"

namespace {

using imagetest::GifFrame;

enum class Path { whole, stillFull, stillEighth };

foundation::Result<net::DecodedImage> decodeBy(Path path, const std::string& bytes) {
  if (path == Path::whole) return net::decodeImage(bytes);
  net::StillOptions options;
  options.scaleEighths = path == Path::stillFull ? 8 : 1;
  return net::decodeStillImage(bytes, options);
}

const char* pathName(Path p) { return p == Path::whole ? "decodeImage" : p == Path::stillFull ? "still" : "still at 1/8"; }

void keepAsSeed(const std::string& name, const std::string& bytes) {
  const char* dir = std::getenv("KWL_IMAGE_SEEDS_DIR");
  if (dir && *dir) std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << bytes;
}

std::string grey1Bit(int side) { return imagetest::png(side, side, 1, PNG_COLOR_TYPE_GRAY, false, nullptr); }

TEST(ImageBounds, HostileFilesAreRefusedFromTheirHeadersWithTheLimitNamed) {
  struct Row {
    const char* seed;
    std::string bytes;
    std::vector<std::pair<Path, const char*>> refusals;  // each path, and a piece of its message
  };
  std::vector<GifFrame> manyFrames(net::kMaxFrames + 1, GifFrame{});
  const char* const pixels = "beyond the limit of 40 megapixels";
  const char* const work = "beyond the limit of 64 per picture";
  const char* const memory = "beyond the limit of 256 MB";
  const char* const reads = "blocks read over its scans, beyond the limit of 16 million";
  const std::vector<Row> rows = {
      // A frame far larger than its 1x1 canvas: giflib would allocate and fill 2 GB.
      {"gif-frame-46000-on-1x1.gif", imagetest::gif(1, 1, {{0, 0, 46000, 46000, 1, 0}}),
       {{Path::whole, "side limit of 16384"}, {Path::stillFull, "side limit of 16384"}}},
      {"gif-frame-40mp-on-16x16.gif", imagetest::gif(16, 16, {{0, 0, 16384, 2442, 1, 0}}),
       {{Path::whole, pixels}, {Path::stillFull, pixels}}},
      // 33 KB claiming 268 megapixels: every row would be read to average them.
      {"png-16384-squared-1bit.png", grey1Bit(16384), {{Path::whole, pixels}, {Path::stillEighth, work}}},
      // 64 MP of RGBA inflates 256 MB of rows, at any output size (the real file: 243 KB).
      {"png-8000-squared-rgba.png", imagetest::withPngSize(imagetest::png(16, 16, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, nullptr), 8000, 8000),
       {{Path::whole, pixels}, {Path::stillEighth, "MB of rows inflated, beyond the limit of 160 MB"}}},
      // libwebp would hold a lossy picture's alpha plane whole (twice) for any output size.
      {"webp-lossy-alpha-16383.webp", imagetest::withWebpSize(imagetest::webp(32, 32, true), 16383, 16383),
       {{Path::whole, pixels}, {Path::stillEighth, work}}},
      // A progressive 48 MP 4:4:4 picture keeps 288 MB of coefficients whatever the output.
      {"jpeg-progressive-444-48mp.jpg", imagetest::withJpegSize(imagetest::jpeg(16, 16, false, true), 6000, 8000),
       {{Path::whole, pixels}, {Path::stillEighth, "(progressive) needs 2"}, {Path::stillEighth, memory}}},
      {"jpeg-128-scans.jpg", imagetest::jpeg(16, 16, false, true, 128),
       {{Path::whole, "more than 100 scans"}, {Path::stillEighth, "more than 100 scans"}}},
      // 100 scans of a few bytes each, over a picture claiming 40 MP: each would read all of
      // its 625,000 blocks, coded or not.
      {"jpeg-100-scans-claiming-40mp.jpg", imagetest::withJpegSize(imagetest::jpeg(16, 16, false, true, 100), 6400, 6250),
       {{Path::whole, reads}, {Path::stillEighth, reads}}},
  };
  for (const auto& row : rows) {
    ASSERT_FALSE(row.bytes.empty()) << row.seed;
    EXPECT_LT(row.bytes.size(), 64u * 1024) << row.seed << ": a seed stays small";
    keepAsSeed(row.seed, row.bytes);
    for (const auto& [path, limit] : row.refusals) {
      SCOPED_TRACE(std::string(row.seed) + " through " + pathName(path));
      auto decoded = decodeBy(path, row.bytes);
      ASSERT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.error().code, static_cast<int>(net::ImageErrorCode::tooLarge)) << decoded.error().message;
      EXPECT_NE(decoded.error().message.find(limit), std::string::npos) << decoded.error().message;
    }
  }
  // Arithmetic coding decodes bit by bit: past a megabyte it is refused on every path (one of
  // 9.75 MB took 1.3 s at 1/8), while a small one decodes.
  const std::string arithmetic = imagetest::jpeg(64, 64, false, false, 0, false, true);
  keepAsSeed("jpeg-arithmetic.jpg", arithmetic);
  for (Path path : {Path::whole, Path::stillEighth}) {
    SCOPED_TRACE(pathName(path));
    EXPECT_TRUE(decodeBy(path, arithmetic).ok());
    // Its coded data past the limit, as a noisy picture's would be.
    std::string large = arithmetic.substr(0, arithmetic.size() - 2);
    large.append(net::kMaxArithmeticJpegBytes, '\0');
    large += "\xFF\xD9";
    auto refused = decodeBy(path, large);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, static_cast<int>(net::ImageErrorCode::tooLarge)) << refused.error().message;
    EXPECT_NE(refused.error().message.find("arithmetic-coded, beyond the limit of 1024 KB"), std::string::npos)
        << refused.error().message;
  }
  // A baseline picture of that size keeps no coefficients: it is not refused for its size.
  auto baseline = decodeBy(Path::stillEighth, imagetest::withJpegSize(imagetest::jpeg(16, 16, false, false), 6000, 8000));
  if (!baseline.ok()) {
    EXPECT_NE(baseline.error().code, static_cast<int>(net::ImageErrorCode::tooLarge));
  }
  // A 36 MP interlaced PNG opens reduced, its passes averaged as they come.
  const std::string interlaced = imagetest::png(6000, 6000, 1, PNG_COLOR_TYPE_GRAY, true, nullptr);
  keepAsSeed("png-interlaced-36mp.png", interlaced);
  auto reduced = decodeBy(Path::stillEighth, interlaced);
  ASSERT_TRUE(reduced.ok()) << reduced.error().message;
  EXPECT_EQ(reduced->width, 750);
  // The first frame of the many-frame GIF is a picture.
  EXPECT_TRUE(decodeBy(Path::stillFull, imagetest::gif(2, 2, manyFrames)).ok());
}

// An animation beyond its budget (its frames' bytes, the pixels it decodes, its frame count)
// shows its first frame as a still instead of nothing; a picture from the network gets a far
// smaller budget than one from a file.
TEST(ImageBounds, AnimationsBeyondTheirBudgetShowTheirFirstFrame) {
  struct Row {
    const char* seed;
    std::string bytes;
    net::DecodeBudget budget;
    std::size_t frames;  // what decodeImage gives
    int side;            // the canvas's
  };
  // Frames of one pixel at the top left corner, the first green, the rest blue.
  const auto frames = [](int count) {
    std::vector<GifFrame> all(static_cast<std::size_t>(count), GifFrame{0, 0, 1, 1, 3});
    all.front().colour = 2;
    return all;
  };
  const std::vector<Row> rows = {
      {"gif-1001-frames.gif", imagetest::gif(2, 2, frames(net::kMaxFrames + 1)), {}, 1, 2},
      // Three 4096 x 4096 canvases held at once (with the canvas and its saved copy).
      {"gif-three-16mp-canvases.gif", imagetest::gif(4096, 4096, frames(3)), {}, 1, 4096},
      // An ordinary animation of 1024 x 1024 in 70 frames: 280 MB of frames.
      {"gif-70-frames-of-1mp.gif", imagetest::gif(1024, 1024, frames(70)), {}, 1, 1024},
      // 200 frames of 256 x 256 (50 MB): every frame from a file, the first alone from the network.
      {"gif-200-frames-of-256.gif", imagetest::gif(256, 256, frames(200)), {}, 200, 256},
      {"gif-200-frames-of-256.gif", imagetest::gif(256, 256, frames(200)), net::kNetworkBudget, 1, 256},
      {"gif-100-frames-of-256.gif", imagetest::gif(256, 256, frames(100)), net::kNetworkBudget, 100, 256},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.seed) + (row.budget.animationBytes < net::kMaxDecodeBytes ? " from the network" : ""));
    keepAsSeed(row.seed, row.bytes);
    auto decoded = net::decodeImage(row.bytes, row.budget);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    ASSERT_EQ(decoded->frames.size(), row.frames);
    EXPECT_EQ(decoded->width, row.side);
    EXPECT_EQ(decoded->frames[0].rgba[1], 255) << "the first frame's corner is green";
    if (row.frames == 1) {
      EXPECT_FALSE(decoded->isAnimated());
      EXPECT_EQ(decoded->frames[0].delaySeconds, 0);
    }
  }
}

// A still from the network larger than its budget decodes reduced by eighths to fit it when
// its format can, and is refused from its header, naming the limit, when it cannot.
TEST(ImageBounds, StillsFromTheNetworkDecodeWithinTheirBudget) {
  const std::string png = imagetest::png(4000, 4000, 1, PNG_COLOR_TYPE_GRAY, false, nullptr);
  auto whole = net::decodeImage(png);
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(whole->width, 4000);
  auto network = net::decodeImage(png, net::kNetworkBudget);
  ASSERT_TRUE(network.ok()) << network.error().message;
  EXPECT_EQ(network->width, 2500) << "5/8: the largest eighth within 8 megapixels";
  EXPECT_EQ(network->height, 2500);
  const std::string canvas = imagetest::gif(4000, 4000, {{0, 0, 1, 1, 1}});
  keepAsSeed("gif-16mp-canvas.gif", canvas);
  auto refused = net::decodeImage(canvas, net::kNetworkBudget);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, static_cast<int>(net::ImageErrorCode::tooLarge));
  EXPECT_NE(refused.error().message.find("beyond the limit of 8 megapixels"), std::string::npos) << refused.error().message;
}

// What no header states costs no memory: a PNG's compressed text chunks are not inflated,
// and a rectangle of a GIF's first frame holds only that rectangle, whatever its canvas.
TEST(ImageBounds, ChunksAndCanvasesBeyondWhatIsShownCostNoMemory) {
  constexpr std::uint64_t kMaxRise = 2u << 20;
  const std::string texts = imagetest::withPngTextChunks(imagetest::png(1, 1, 8, PNG_COLOR_TYPE_GRAY, false,
                                                                        [](int, int, int) { return 77u; }),
                                                         16, 4u << 20);
  ASSERT_FALSE(texts.empty());
  EXPECT_LT(texts.size(), 256u * 1024);
  keepAsSeed("png-16-ztxt-of-4mb.png", texts);
  for (Path path : {Path::whole, Path::stillFull, Path::stillEighth}) {
    SCOPED_TRACE(pathName(path));
    std::optional<foundation::Result<net::DecodedImage>> decoded;
    const auto rise = imagetest::heapPeakDuring([&] { decoded.emplace(decodeBy(path, texts)); });
    ASSERT_TRUE(decoded->ok()) << decoded->error().message;
    EXPECT_EQ((*decoded)->frames[0].rgba[0], 77);
    if (rise) {
      EXPECT_LT(*rise, kMaxRise) << "inflated the text chunks";
    }
  }
  // 47 bytes: a 6324 x 6324 canvas (160 MB) with one pixel; a 64 x 64 rectangle of it.
  const std::string canvas = imagetest::gif(6324, 6324, {{3000, 3000, 1, 1, 1}});
  keepAsSeed("gif-40mp-canvas-one-pixel.gif", canvas);
  std::optional<foundation::Result<net::DecodedImage>> cut;
  const auto rise = imagetest::heapPeakDuring([&] { cut.emplace(net::decodeStillImage(canvas, {8, 2990, 2990, 64, 64})); });
  ASSERT_TRUE(cut->ok()) << cut->error().message;
  ASSERT_EQ((*cut)->width, 64);
  ASSERT_EQ((*cut)->height, 64);
  EXPECT_EQ((*cut)->frames[0].rgba[(10 * 64 + 10) * 4], 255) << "the pixel, red, in its place";
  EXPECT_EQ((*cut)->frames[0].rgba[(10 * 64 + 11) * 4 + 3], 0);
  if (rise) {
    EXPECT_LT(*rise, kMaxRise) << "held the whole canvas";
  }
}

// A HEIF is checked on the size its coded picture really has: one whose stated size
// ('ispe') is smaller is refused before it is decoded.
TEST(ImageBounds, AHeifIsBoundedOnItsCodedSize) {
  const std::string real = foundation::readFile(kwltest::sourceDir() + "/fuzz/corpus/image/still.heic").valueOr("");
  ASSERT_FALSE(real.empty());
  auto whole = net::decodeImage(real);
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(whole->width, 16) << "a grid of one 64 x 64 tile, shown 16 x 12";
  std::string understated = real;
  // Every size it states (the tile's and the grid's) made 16 x 16.
  for (std::size_t at = understated.find("ispe"); at != std::string::npos; at = understated.find("ispe", at + 4)) {
    for (std::size_t i : {at + 8, at + 12}) understated.replace(i, 4, std::string("\0\0\0\x10", 4));
  }
  keepAsSeed("heif-64-stating-16.heic", understated);
  for (Path path : {Path::whole, Path::stillFull}) {
    SCOPED_TRACE(pathName(path));
    auto refused = decodeBy(path, understated);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, static_cast<int>(net::ImageErrorCode::tooLarge)) << refused.error().message;
    EXPECT_NE(refused.error().message.find("coded picture 64x64 is larger than any size its header states (at most 16x16)"), std::string::npos)
        << refused.error().message;
  }

  // The coded data carries a parameter set of its own, for 2000 x 2000, after the slice: the
  // decoder would take it over the configuration's.
  const std::size_t config = real.find("hvcC");
  ASSERT_NE(config, std::string::npos);
  const std::size_t sps = real.find(std::string("\x42\x01", 2), config);
  ASSERT_NE(sps, std::string::npos);
  const auto length = static_cast<std::size_t>((static_cast<unsigned char>(real[sps - 2]) << 8) | static_cast<unsigned char>(real[sps - 1]));
  const std::string larger = imagetest::withHevcSpsSize(real.substr(sps, length), 2000, 2000);
  ASSERT_FALSE(larger.empty());
  std::string carried = real;
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) carried[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  const auto get32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(carried[at + static_cast<std::size_t>(i)]);
    return v;
  };
  // The picture's data is the file's last extent (iloc version 1, four-byte fields: its
  // first item's extent length 24 bytes into its body), in the last box (mdat).
  const std::size_t mdat = carried.find("mdat") - 4, iloc = carried.find("iloc") + 4;
  ASSERT_EQ(get32(mdat) + mdat, carried.size());
  const auto added = static_cast<std::uint32_t>(4 + larger.size());
  put32(mdat, get32(mdat) + added);
  put32(iloc + 24, get32(iloc + 24) + added);
  carried += std::string(1, '\0') + std::string(1, '\0') + static_cast<char>(larger.size() >> 8) + static_cast<char>(larger.size() & 0xFF) + larger;
  keepAsSeed("heif-data-carrying-a-2000x2000-sps.heic", carried);
  auto refused = net::decodeImage(carried);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("coded picture 2000x2000 is larger than any size its header states (at most 64x64)"),
            std::string::npos)
      << refused.error().message;
}

// A frame reaching past its canvas is decoded clipped to it; the first-frame reader stops
// at the canvas's last row, so rows below it are never decoded (here the file has none).
TEST(ImageBounds, FramesPastTheCanvasAreClippedAndTheFirstFrameReadsOnlyWhatItShows) {
  const std::string past = imagetest::gif(4, 4, {{2, 2, 8, 8, 1}, {0, 0, 1, 1, 2}});
  keepAsSeed("gif-frame-past-canvas.gif", past);
  for (Path path : {Path::whole, Path::stillFull}) {
    SCOPED_TRACE(pathName(path));
    auto decoded = decodeBy(path, past);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    ASSERT_EQ(decoded->width, 4);
    ASSERT_EQ(decoded->height, 4);
    const auto& px = decoded->frames[0].rgba;
    EXPECT_EQ(px[(3 * 4 + 3) * 4 + 0], 255) << "the frame's corner on the canvas is red";
    EXPECT_EQ(px[(3 * 4 + 3) * 4 + 3], 255);
    EXPECT_EQ(px[(1 * 4 + 1) * 4 + 3], 0) << "outside the frame stays clear";
  }
  // 16 rows of a 16 x 16000 frame coded, on a 16 x 16 canvas.
  const std::string tall = imagetest::gif(16, 16, {{0, 0, 16, 16000, 3, 16}});
  keepAsSeed("gif-tall-frame-rows-beyond-canvas.gif", tall);
  auto still = decodeBy(Path::stillFull, tall);
  ASSERT_TRUE(still.ok()) << still.error().message;
  EXPECT_EQ(still->frames[0].rgba[(15 * 16 + 15) * 4 + 2], 255) << "the last canvas row is painted blue";
  auto whole = decodeBy(Path::whole, tall);
  ASSERT_FALSE(whole.ok()) << "every frame of an animation is read whole";
  EXPECT_EQ(whole.error().code, static_cast<int>(net::ImageErrorCode::corrupt));
}

// The largest difference of any channel between `part` and the rectangle (x, y) of `whole`.
int differenceFromCut(const net::DecodedImage& whole, const net::DecodedImage& part, int x, int y) {
  int worst = 0;
  for (int row = 0; row < part.height; ++row) {
    for (int col = 0; col < part.width * 4; ++col) {
      const int a = whole.frames[0].rgba[(static_cast<std::size_t>(y + row) * whole.width + x) * 4 + col];
      const int b = part.frames[0].rgba[static_cast<std::size_t>(row) * part.width * 4 + col];
      worst = std::max(worst, std::abs(a - b));
    }
  }
  return worst;
}

TEST(ImageBounds, EveryPathGivesTheSamePicture) {
  // A 16-bit grey of 0x8080 (and the same in RGBA) reads 128 whole, reduced and cut.
  const std::string grey16 = imagetest::png(4, 4, 16, PNG_COLOR_TYPE_GRAY, false, [](int, int, int) { return 0x8080u; });
  const std::string rgba16 =
      imagetest::png(4, 4, 16, PNG_COLOR_TYPE_RGB_ALPHA, true, [](int, int, int c) { return c == 3 ? 0xFFFFu : 0x8080u; });
  keepAsSeed("png-16bit-grey.png", grey16);
  for (const std::string* bytes : {&grey16, &rgba16}) {
    for (int m : {8, 4, 1}) {
      net::StillOptions options;
      options.scaleEighths = m;
      auto still = net::decodeStillImage(*bytes, options);
      ASSERT_TRUE(still.ok()) << still.error().message;
      EXPECT_EQ(still->frames[0].rgba[0], 128) << "at " << m << "/8";
    }
    auto whole = net::decodeImage(*bytes);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->frames[0].rgba[0], 128);
  }

  // An interlaced PNG reads exactly as the same picture stored plainly, at every scale and
  // for any rectangle.
  const auto sample = [](int x, int y, int c) {
    const std::uint32_t p = imagetest::patternAt(x, y);
    return c == 3 ? ((x + y) % 5 == 0 ? 0u : 200u + (x % 3) * 20) : (p >> (24 - 8 * c)) & 0xFF;
  };
  const std::string plain = imagetest::png(37, 29, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, sample);
  const std::string interlaced = imagetest::png(37, 29, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, sample);
  keepAsSeed("png-interlaced.png", interlaced);
  for (int m : {8, 5, 3, 1}) {
    for (const auto& [x, y, w, h] : {std::tuple{0, 0, 0, 0}, {5, 7, 13, 11}, {30, 20, 7, 9}}) {
      SCOPED_TRACE("PNG at " + std::to_string(m) + "/8, rect " + std::to_string(x) + "," + std::to_string(y));
      const net::StillOptions options{m, x, y, w, h};
      auto a = net::decodeStillImage(plain, options), b = net::decodeStillImage(interlaced, options);
      ASSERT_TRUE(a.ok() && b.ok());
      ASSERT_EQ(a->width, b->width);
      ASSERT_EQ(a->height, b->height);
      EXPECT_EQ(a->frames[0].rgba, b->frames[0].rgba);
    }
  }

  // Rectangles at full size equal the same rectangle of the whole decode, edges included,
  // at odd and even places: JPEG in 4:2:0 and 4:4:4, lossy WebP with and without alpha.
  struct Source {
    const char* name;
    std::string bytes;
  };
  const Source sources[] = {
      {"jpeg 4:2:0", imagetest::jpeg(67, 45, true, false)},
      {"jpeg 4:4:4 progressive", imagetest::jpeg(67, 45, false, true)},
      {"webp lossy", imagetest::webp(67, 45, false)},
      {"webp lossy alpha", imagetest::webp(67, 45, true)},
      // Tall enough for libwebp's own crop to take the alpha of rows nearer the top.
      {"webp lossy alpha, tall", imagetest::webp(67, 129, true)},
  };
  keepAsSeed("webp-lossy-alpha.webp", sources[3].bytes);
  keepAsSeed("webp-lossy-alpha-tall.webp", sources[4].bytes);
  for (const auto& source : sources) {
    auto whole = net::decodeImage(source.bytes);
    ASSERT_TRUE(whole.ok()) << source.name << ": " << whole.error().message;
    for (const auto& [x, y, w, h] : {std::tuple{1, 1, 15, 15}, {13, 3, 16, 6}, {0, 0, 67, 5}, {60, 36, 7, 9},
                                     {31, 17, 2, 2}, {16, 16, 17, 17}, {2, 9, 33, 21}, {3, 30, 61, 15}}) {
      SCOPED_TRACE(std::string(source.name) + " rect " + std::to_string(x) + "," + std::to_string(y) + " " +
                   std::to_string(w) + "x" + std::to_string(h));
      auto part = net::decodeStillImage(source.bytes, net::StillOptions{8, x, y, w, h});
      ASSERT_TRUE(part.ok()) << part.error().message;
      ASSERT_EQ(part->width, w);
      ASSERT_EQ(part->height, h);
      EXPECT_LE(differenceFromCut(*whole, *part, x, y), 1);
    }
  }
}

// Reduced, a rectangle of a lossy WebP with alpha below its top keeps its own rows' alpha:
// the alpha of each output pixel is near the average of the source pixels it covers.
TEST(ImageBounds, AReducedRectangleOfALossyWebpKeepsItsAlpha) {
  const std::string tall = imagetest::webp(67, 129, true);
  auto whole = net::decodeImage(tall);
  ASSERT_TRUE(whole.ok());
  // (Rectangles where the alpha slope does not wrap past 255.)
  for (const auto& [m, x, y, w, h] : {std::tuple{4, 2, 60, 18, 40}, {2, 0, 80, 20, 32}, {4, 10, 31, 10, 77}}) {
    SCOPED_TRACE(std::to_string(m) + "/8 of rect " + std::to_string(x) + "," + std::to_string(y));
    auto part = net::decodeStillImage(tall, net::StillOptions{m, x, y, w, h});
    ASSERT_TRUE(part.ok()) << part.error().message;
    int worst = 0;
    for (int oy = 0; oy < part->height; ++oy) {
      for (int ox = 0; ox < part->width; ++ox) {
        // The source pixel at the output pixel's centre.
        const int sx = std::min(whole->width - 1, x + (2 * ox + 1) * w / (2 * part->width));
        const int sy = std::min(whole->height - 1, y + (2 * oy + 1) * h / (2 * part->height));
        const int a = whole->frames[0].rgba[(static_cast<std::size_t>(sy) * whole->width + sx) * 4 + 3];
        const int b = part->frames[0].rgba[(static_cast<std::size_t>(oy) * part->width + ox) * 4 + 3];
        worst = std::max(worst, std::abs(a - b));
      }
    }
    EXPECT_LE(worst, 12);
  }
}

// A progressive 4:4:4 picture whose coefficients (168 MB) exceed the old fixed 160 MB
// budget opens reduced; its whole decode, which adds 112 MB of pixels, is refused.
TEST(ImageBounds, AProgressivePictureWithinTheLimitOpensReduced) {
  const std::string big = imagetest::jpeg(5600, 5000, false, true, 0, true);
  net::StillOptions quarter;
  quarter.scaleEighths = 2;
  auto reduced = net::decodeStillImage(big, quarter);
  ASSERT_TRUE(reduced.ok()) << reduced.error().message;
  EXPECT_EQ(reduced->width, 1400);
  EXPECT_EQ(reduced->height, 1250);
  auto whole = net::decodeImage(big);
  ASSERT_FALSE(whole.ok());
  EXPECT_EQ(whole.error().code, static_cast<int>(net::ImageErrorCode::tooLarge));
}

// A picture from the network is weighed by its coded pictures too: a HEIF grid stating a
// small picture over one large tile is refused before the tile is decoded.
TEST(ImageBounds, AHeifGridIsWeighedByItsCodedTilesUnderABudget) {
  const std::string grid = foundation::readFile(kwltest::sourceDir() + "/fuzz/corpus/image/still.heic").valueOr("");
  ASSERT_FALSE(grid.empty());
  net::DecodeBudget budget;
  budget.stillPixels = 1000;  // the grid's 16 x 12 passes, its 64 x 64 tile does not
  auto refused = net::decodeImage(grid, budget);
  ASSERT_FALSE(refused.ok()) << "decoded " << refused->width << "x" << refused->height;
  EXPECT_EQ(refused.error().code, static_cast<int>(net::ImageErrorCode::tooLarge));
  EXPECT_NE(refused.error().message.find("coded picture 64x64 is beyond the limit"), std::string::npos) << refused.error().message;
  budget.stillPixels = 4096;
  EXPECT_TRUE(net::decodeImage(grid, budget).ok());
}

// Decodes under a budget hold at most its memory each, a progressive JPEG's coefficients
// counted whatever its output scale, and together at most their pool's bytes.
TEST(ImageBounds, DecodesSideBySideHoldTheirMemoryWithinASharedPool) {
  // 4000 x 4000 4:4:4 progressive: 96 MB of coefficients, beside a reduced output.
  const std::string large = imagetest::jpeg(4000, 4000, false, true, 0, true);
  auto refused = net::decodeImage(large, net::kNetworkBudget);
  ASSERT_FALSE(refused.ok()) << "decoded " << refused->width << "x" << refused->height;
  EXPECT_EQ(refused.error().code, static_cast<int>(net::ImageErrorCode::tooLarge));
  EXPECT_NE(refused.error().message.find("(progressive) needs"), std::string::npos) << refused.error().message;
  EXPECT_NE(refused.error().message.find("for this use"), std::string::npos) << refused.error().message;
  EXPECT_TRUE(net::decodeImage(large).ok()) << "within the general bounds";

  // 1000 x 1000 progressive 4:4:4: 6 MB of coefficients and 4 MB of output each; a pool
  // with room for one at a time.
  const std::string avatar = imagetest::jpeg(1000, 1000, false, true);
  net::DecodeMemoryPool pool{12ull << 20};
  net::DecodeBudget budget = net::kNetworkBudget;
  budget.pool = &pool;
  budget.memoryBytes = 12ull << 20;
  std::vector<std::thread> threads;
  std::atomic<int> decoded{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      if (net::decodeImage(avatar, budget).ok()) ++decoded;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(decoded.load(), 4);
  EXPECT_GT(pool.peakReserved(), 8ull << 20) << "the decode reserved what it holds";
  EXPECT_LE(pool.peakReserved(), pool.total);
  EXPECT_EQ(pool.reserved(), 0u) << "every reservation was given back";
}

}  // namespace
