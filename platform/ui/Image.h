#pragma once
// An immutable bitmap with a size in points and a scale (pixels per point), the name it was
// loaded by (kept for tests), optional cap insets for stretching, and optional animation
// frames. Named images come from the image folder (`NAME@2x.png` preferred, then
// `NAME.png`, `NAME@3x.png`, then `NAME.svg` rasterised at the screen's scale); a missing name
// gives a visible placeholder and one log line per name. Readers: any thread; loading named
// images and the folder setting: main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Image {
 public:
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  static std::shared_ptr<const Image> named(std::string_view name);
  // Null when no resource has the name (no placeholder, no log).
  static std::shared_ptr<const Image> namedIfExists(std::string_view name);
  static bool exists(std::string_view name);
  // Straight (not premultiplied) RGBA8 rows, width*4 bytes each.
  static std::shared_ptr<const Image> fromRGBA(int pixelWidth, int pixelHeight, const std::uint8_t* rgba,
                                               double scale = 1);
  // The same, turning the buffer into the image's own pixels in place (no second copy of a
  // large picture); null when the size does not match the buffer.
  static std::shared_ptr<const Image> fromRGBA(int pixelWidth, int pixelHeight, std::vector<std::uint8_t>&& rgba,
                                               double scale = 1);
  // Takes over a Cairo image surface (platform/ui internal); null when it failed.
  static std::shared_ptr<const Image> adoptSurface(cairo_surface_t* surface, double scale);
  // Encoded bytes (PNG, JPEG, GIF, WebP: whatever the image decoder reads); an animated
  // GIF keeps its frames.
  static foundation::Result<std::shared_ptr<const Image>> fromBytes(std::string_view bytes, double scale = 1);
  static std::shared_ptr<const Image> withColor(const Color& color, Size size = {1, 1});
  // An image that shows `frames` in turn over `duration` seconds.
  static std::shared_ptr<const Image> animated(std::vector<std::shared_ptr<const Image>> frames, double duration);
  // The visible stand-in for missing images.
  static std::shared_ptr<const Image> placeholder();

  // The same pixels stretched by their middle, keeping the caps.
  std::shared_ptr<const Image> resizable(const EdgeInsets& capInsets) const;
  std::shared_ptr<const Image> stretchable(int leftCapWidth, int topCapHeight) const;
  std::shared_ptr<const Image> withName(std::string name) const;
  // The same pixels at another scale (pixels per point), so that their size in points changes.
  std::shared_ptr<const Image> withScale(double scale) const;

  Size size() const;
  double scale() const { return scale_; }
  int pixelWidth() const;
  int pixelHeight() const;
  const std::string& name() const { return name_; }
  bool isPlaceholder() const { return placeholder_; }
  const EdgeInsets& capInsets() const { return capInsets_; }
  const std::vector<std::shared_ptr<const Image>>& frames() const { return frames_; }
  double duration() const { return duration_; }
  // Straight RGBA8 of one pixel (0 outside).
  std::uint32_t pixelAt(int x, int y) const;
  foundation::Status writePng(const std::string& path) const;

  // The Cairo surface (premultiplied ARGB32); platform/ui internal.
  cairo_surface_t* surface() const;

  // Where named images are looked up: KWL_IMAGE_DIR, else $KWL_SOURCE_DIR/resources/images,
  // else the source tree's resources/images. Settable for tests.
  static void setImageDirectory(std::string dir);
  static std::string imageDirectory();
  static void clearNamedCache();

 private:
  friend class Renderer;
  struct Pixels;
  Image(std::shared_ptr<Pixels> pixels, double scale);
  static std::shared_ptr<const Image> adopt(cairo_surface_t* surface, double scale);
  static std::shared_ptr<const Image> loadNamed(std::string_view name);

  std::shared_ptr<Pixels> pixels_;
  double scale_ = 1;
  std::string name_;
  bool placeholder_ = false;
  EdgeInsets capInsets_;
  std::vector<std::shared_ptr<const Image>> frames_;
  double duration_ = 0;
};

}  // namespace ui
