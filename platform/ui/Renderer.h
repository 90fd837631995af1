#pragma once
// Draws a window's view tree (or any view) with Cairo into an ARGB image at a scale factor:
// backgrounds (pattern images too), shadows, corner radii, borders, clipping, layer contents,
// each view's own drawing, transforms and alpha, all as presented at this instant (running
// animations included). Layout runs first. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"

namespace ui {

class Image;
class View;
class Window;

class Renderer {
 public:
  explicit Renderer(double scale = 2);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  double scale() const { return scale_; }
  // The window's size; its background is white where nothing draws.
  void render(Window& window);
  // Any view, with its bounds at the origin.
  void render(View& view);

  int pixelWidth() const;
  int pixelHeight() const;
  // Straight RGBA8 of one pixel of the last picture (0 outside).
  std::uint32_t pixelAt(int x, int y) const;
  foundation::Status writePng(const std::string& path) const;
  // The last picture as an image (scale = the renderer's).
  std::shared_ptr<const Image> image() const;

  // A view subtree drawn into a new image (a snapshot).
  static std::shared_ptr<const Image> snapshot(View& view, double scale);

 private:
  void renderInto(View& view, Size size, bool windowBackground);
  double scale_;
  std::shared_ptr<const Image> image_;
};

}  // namespace ui
