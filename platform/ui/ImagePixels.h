#pragma once
// Writing an image's pixels in place: for a producer (a video player) that fills a few
// images over and over instead of making a new one for each picture. The pixels are
// Cairo's: 32-bit words 0xAARRGGBB in the machine's byte order, premultiplied, `bytesPerRow`
// bytes a row. Write only an image no one else holds (no view shows it, no renderer draws
// from it). Any thread, for an image only that thread holds.
#include <cstdint>
#include <memory>

namespace ui {

class Image;

// A new opaque black image of the size, to be written in place; null for a bad size.
std::shared_ptr<const Image> makeWritableImage(int pixelWidth, int pixelHeight, double scale = 1);

struct ImagePixels {
  std::uint8_t* pixels = nullptr;  // null for an image without pixels
  int bytesPerRow = 0;
};
// The image's pixels for writing, marked as changed (nothing can have drawn from the image
// meanwhile, so marking before the writing is as good as after).
ImagePixels pixelsForWriting(const Image& image);

}  // namespace ui
