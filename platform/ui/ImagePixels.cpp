/*
 * Makes opaque black images and hands out the address and stride of an image's own Cairo pixels
 * for overwriting.
 */
#include "platform/ui/ImagePixels.h"

#include <cairo.h>

#include <vector>

#include "platform/ui/Image.h"

namespace ui {

std::shared_ptr<const Image> makeWritableImage(int pixelWidth, int pixelHeight, double scale) {
  if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > 16384 || pixelHeight > 16384) return nullptr;
  std::vector<std::uint8_t> black(std::size_t(pixelWidth) * pixelHeight * 4, 0);
  // Alpha is the fourth byte of each pixel: 3, 7, 11 and so on.
  for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 0xFF;
  return Image::fromRGBA(pixelWidth, pixelHeight, black.data(), scale);
}

ImagePixels pixelsForWriting(const Image& image) {
  cairo_surface_t* surface = image.surface();
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    return {};
  }
  // Flushing comes first, so that pending drawing reaches the memory before the caller writes
  // there.
  cairo_surface_flush(surface);
  cairo_surface_mark_dirty(surface);
  return {cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface)};
}

}  // namespace ui
