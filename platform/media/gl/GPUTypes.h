#pragma once
// Value types of the GPU pipeline: sizes in pixels, texture options and rotation codes
// with their texture-coordinate table. Any thread.
#include <array>
#include <cstdint>
#include <limits>

namespace media {

struct GPUSize {
  double width = 0;
  double height = 0;
  bool operator==(const GPUSize&) const = default;
  int pixelWidth() const { return static_cast<int>(width); }
  int pixelHeight() const { return static_cast<int>(height); }
  bool isEmpty() const { return pixelWidth() <= 0 || pixelHeight() <= 0; }
};

// GL enumerations kept as plain numbers so that headers need no GL include.
struct GPUTextureOptions {
  unsigned minFilter = 0x2601;       // GL_LINEAR
  unsigned magFilter = 0x2601;       // GL_LINEAR
  unsigned wrapS = 0x812F;           // GL_CLAMP_TO_EDGE
  unsigned wrapT = 0x812F;           // GL_CLAMP_TO_EDGE
  unsigned internalFormat = 0x1908;  // GL_RGBA
  unsigned format = 0x80E1;          // GL_BGRA
  unsigned type = 0x1401;            // GL_UNSIGNED_BYTE
  bool operator==(const GPUTextureOptions&) const = default;
};

// How a stage samples its input: the code says how the picture is turned or flipped on the
// way through. The codes are fixed numbers that callers store.
enum class GPURotationMode : std::int32_t {
  NoRotation = 0,
  RotateLeft = 1,                 // a quarter turn counter-clockwise
  RotateRight = 2,                // a quarter turn clockwise
  FlipVertical = 3,
  FlipHorizontal = 4,
  RotateRightFlipVertical = 5,
  RotateRightFlipHorizontal = 6,
  Rotate180 = 7,
};

// How a preview view fits the picture into its bounds (the pipeline's fill modes).
enum class GPUFillMode : std::int32_t {
  Stretch = 0,                     // to the bounds, the aspect ratio lost
  PreserveAspectRatio = 1,         // the whole picture, with bars
  PreserveAspectRatioAndFill = 2,  // the bounds filled, the picture's overhang cut off
};

// Texture coordinates for the strip (-1,-1), (1,-1), (-1,1), (1,1): four (s, t) pairs.
// Texture row 0 is the first row in memory (the top of the picture) and is rendered into
// the first row that glReadPixels returns, so memory order is kept end to end.
const std::array<float, 8>& textureCoordinatesForRotation(GPURotationMode mode);
bool rotationSwapsWidthAndHeight(GPURotationMode mode);

// Media times in microseconds, as SampleBuffer keeps them.
inline constexpr std::int64_t kGPUInvalidTimeUs = std::numeric_limits<std::int64_t>::min();

}  // namespace media
