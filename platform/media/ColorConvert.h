#pragma once
// Picture format conversion without scaling. Any thread; pure functions over buffers.
#include <cstdint>

namespace media {

// BGRA (8 bits each, any row stride) to planar YUV 4:2:0, BT.601 limited range, the
// chroma of each 2x2 block averaged. Odd widths and heights take the last column or
// row alone. The destination planes must hold width x height and ceil(w/2) x ceil(h/2).
void convertBgraToI420(const std::uint8_t* bgra, int bgraStride, int width, int height, std::uint8_t* y,
                       int yStride, std::uint8_t* u, int uStride, std::uint8_t* v, int vStride);

}  // namespace media
