#pragma once
// A Gaussian blur approximated by three successive box blurs per axis (separable, linear in
// the picture size whatever the radius), on premultiplied 32-bit pixels in place. Edges
// repeat their outermost pixels. Any thread (no shared state).
#include <cstdint>

namespace ui {

// `stride` is the number of bytes between rows (at least width * 4). A sigma below 0.5
// pixels, an empty picture or a short stride leave the pixels untouched.
void gaussianBlurPixels(std::uint8_t* pixels, int width, int height, int stride, double sigma);

}  // namespace ui
