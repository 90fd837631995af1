/*
 * Paints numbered test frames and delivers them from a thread of its own. startRunning's loop asks
 * sampleAt for frames 0, 1, 2 and so on; sampleAt has renderFrame paint a new buffer, turns it if
 * asked, and stamps it. readFrameNumber undoes the number plate, so it must share cellSize, the
 * glyph table and the cell offsets with renderFrame. The atomic running_ is how the controlling
 * thread tells the capture thread to end.
 */
#include "platform/media/SyntheticCamera.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>
#include <pthread.h>

#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"

namespace media {

namespace {

// 3 x 5 glyphs of the digits, one row per 3 bits, top row first.
constexpr std::uint16_t kDigits[10] = {
    0b111101101101111, 0b010110010010111, 0b111001111100111, 0b111001111001111, 0b101101111001001,
    0b111100111001111, 0b111100111101111, 0b111001001001001, 0b111101111101111, 0b111101111001111,
};
// Numbers from 100,000,000 on lose their leading digits in the picture.
constexpr int kDigitCount = 8;

// The plate with its left and top margin takes 34 cells across and 8 down, so 640x480 gets min(18,
// 60) = 18 pixels a cell. The minimum of 2 can outgrow a very small picture: drawing is then
// clipped, and reading back gives -1.
int cellSize(int width, int height) { return std::max(2, std::min(width / (kDigitCount * 4 + 2), height / 8)); }

void fillRect(PixelBuffer& p, int x0, int y0, int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  // The far edges are worked out before x0 and y0 are clamped, so a rectangle starting outside the
  // picture is cut, not shifted.
  const int x1 = std::min(p.width(), x0 + w), y1 = std::min(p.height(), y0 + h);
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow();
    for (int x = x0; x < x1; ++x) {
      row[x * 4 + 0] = b;
      row[x * 4 + 1] = g;
      row[x * 4 + 2] = r;
      row[x * 4 + 3] = 255;
    }
  }
}

}  // namespace

SyntheticCamera::SyntheticCamera(int width, int height, int frameRate, std::function<int()> sceneTurnDegrees)
    : width_(std::max(width, 16)),
      height_(std::max(height, 16)),
      frameRate_(std::max(frameRate, 1)),
      sceneTurnDegrees_(std::move(sceneTurnDegrees)) {}

SyntheticCamera::~SyntheticCamera() { stopRunning(); }

void SyntheticCamera::renderFrame(std::int64_t index, PixelBuffer& p) const {
  if (p.width() != width_ || p.height() != height_) return;
  // A still background (blue follows x, green follows y, red checker) under the moving
  // bar and the changing frame number, like a test card.
  const int shift = 0;
  // One row per thread, so renders on different threads do not share it. It is resized on each
  // call because the last camera drawn on this thread may have had another width.
  thread_local std::vector<std::uint8_t> blue;
  blue.resize(static_cast<std::size_t>(width_));
  for (int x = 0; x < width_; ++x) blue[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((x * 255 / width_ + shift) & 0xFF);
  for (int y = 0; y < height_; ++y) {
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow());
    const std::uint32_t g = static_cast<std::uint32_t>(y * 255 / height_) << 8;
    for (int x = 0; x < width_; ++x) {
      // Red alternates between 128 and 192 in diagonal bands, switching every 16 steps of x + y.
      const std::uint32_t r = 128u + (static_cast<std::uint32_t>((x + y + shift) >> 4) & 1u) * 64u;
      row[x] = blue[static_cast<std::size_t>(x)] | g | r << 16 | 0xFF000000u;  // B, G, R, A in memory order
    }
  }
  // A bar sweeping across once every two seconds.
  const int barWidth = std::max(4, width_ / 20);
  const std::int64_t period = static_cast<std::int64_t>(frameRate_) * 2;
  // Dividing by period - 1 brings the last frame of a sweep to the right edge. At 640 wide and 30
  // fps the bar is 32 wide, and frame 59 puts it at 59 * 608 / 59 = 608.
  const int barX = static_cast<int>((index % period) * (width_ - barWidth) / std::max<std::int64_t>(period - 1, 1));
  fillRect(p, barX, 0, barWidth, height_, 255, 255, 255);
  // The frame number: black cells for set bits on a white plate.
  const int c = cellSize(width_, height_);
  fillRect(p, c, c, (kDigitCount * 4 + 1) * c, 7 * c, 255, 255, 255);
  std::int64_t n = std::max<std::int64_t>(index, 0);
  // Filled from the right with leading zeros, as the reader expects all eight digits.
  for (int d = kDigitCount - 1; d >= 0; --d) {
    const int digit = static_cast<int>(n % 10);
    n /= 10;
    for (int gy = 0; gy < 5; ++gy) {
      for (int gx = 0; gx < 3; ++gx) {
        // Bit 14 is the glyph's top left cell and bit 0 its bottom right. Each digit takes four
        // columns: three of glyph and one of gap.
        if (kDigits[digit] >> (14 - (gy * 3 + gx)) & 1) fillRect(p, c * (2 + d * 4 + gx), c * (2 + gy), c, c, 0, 0, 0);
      }
    }
  }
}

std::int64_t SyntheticCamera::readFrameNumber(const PixelBuffer& p) {
  const int c = cellSize(p.width(), p.height());
  std::int64_t value = 0;
  for (int d = 0; d < kDigitCount; ++d) {
    std::uint16_t bits = 0;
    for (int gy = 0; gy < 5; ++gy) {
      for (int gx = 0; gx < 3; ++gx) {
        // Samples the middle of each cell, away from its edges.
        const int x = c * (2 + d * 4 + gx) + c / 2, y = c * (2 + gy) + c / 2;
        if (x >= p.width() || y >= p.height()) return -1;
        const std::uint8_t* px = p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow() + x * 4;
        const bool dark = (px[0] + px[1] + px[2]) < 3 * 128;
        bits = static_cast<std::uint16_t>(bits << 1 | (dark ? 1 : 0));
      }
    }
    const auto* found = std::find(std::begin(kDigits), std::end(kDigits), bits);
    // A blank white plate gives 0, which is no digit's pattern.
    if (found == std::end(kDigits)) return -1;
    value = value * 10 + (found - std::begin(kDigits));
  }
  return value;
}

std::shared_ptr<SampleBuffer> SyntheticCamera::sampleAt(std::int64_t index) const {
  auto picture = std::make_shared<PixelBuffer>(width_, height_);
  // Asked once per frame, so one frame cannot mix two turns. Anything but 90 or -90 draws
  // unturned.
  const int turn = sceneTurnDegrees_ ? sceneTurnDegrees_() : 0;
  if (turn == 90 || turn == -90) {
    // The upright scene at the swapped size, turned into the sensor's rows.
    SyntheticCamera upright(height_, width_, frameRate_);
    // Must have the size of `upright`, or renderFrame would return without drawing.
    PixelBuffer scene(height_, width_);
    upright.renderFrame(index, scene);
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(picture->baseAddress() + static_cast<std::size_t>(y) * picture->bytesPerRow());
      for (int x = 0; x < width_; ++x) {
        // Clockwise: output (x, y) shows scene (y, H-1-x) of the scene's height H = width_.
        const int sx = turn == 90 ? y : height_ - 1 - y;
        // For a 640x480 camera the scene is 480x640: output (0, 0) shows scene (0, 639) at 90 and
        // (479, 0) at -90.
        const int sy = turn == 90 ? width_ - 1 - x : x;
        std::memcpy(&row[x], scene.baseAddress() + static_cast<std::size_t>(sy) * scene.bytesPerRow() + sx * 4, 4);
      }
    }
  } else {
    renderFrame(index, *picture);
  }
  // In microseconds, worked out from the index so that rounding does not add up: at 30 fps frame 1
  // is at 33,333 and frame 3 at 100,000.
  return SampleBuffer::video(std::move(picture), index * 1'000'000 / frameRate_);
}

void SyntheticCamera::startRunning(Output output) {
  // A start while already running is ignored, along with its `output`.
  if (running_.exchange(true)) return;
  thread_ = std::thread([this, output = std::move(output)] {
    pthread_setname_np(pthread_self(), "Video Capture");
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; running_.load(); ++i) {
      // Deadlines count from the start, not from the last frame, so a slow `output` causes no
      // lasting drift: late frames follow at once until the loop has caught up.
      std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1'000'000 / frameRate_));
      if (!running_.load()) break;
      if (output) output(sampleAt(i));
    }
  });
}

void SyntheticCamera::stopRunning() {
  running_.store(false);
  // Waits for an `output` call in progress to return, so this must not be called from within
  // `output`. The thread uses `this`, which is why the destructor stops it first.
  if (thread_.joinable()) thread_.join();
}

}  // namespace media
