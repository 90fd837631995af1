#pragma once
// A self-contained preview view: draws BGRA frames with the beauty program (level 4, step
// two drawable pixels), optionally mirrored, and sizes itself to the frame's aspect ratio by
// its video gravity (0 fit below `topInset`, 1 fill, 2 the initial frame). Its drawable is an
// offscreen framebuffer of its own GL context; each drawn frame becomes the layer's contents
// (an image the UI toolkit's renderer composes). Nothing in the app creates it.
// displayPixelBuffer: any one thread at a time (it touches the view's frame and layer, so
// the main thread in practice). Layout and setters: main thread.
#include <memory>

#include "platform/ui/View.h"

namespace media {
class GLContext;
class GLProgram;
class PixelBuffer;
}  // namespace media

class KWLGLKView : public ui::View {
 public:
  explicit KWLGLKView(const ui::Rect& frame);
  ~KWLGLKView() override;

  // The frame for a video of size (a, b) in an initial frame of W x H, in single precision;
  // nothing (nullopt) when a size is not positive.
  static std::optional<ui::Rect> resizedFrame(ui::Size videoSize, ui::Rect initFrame, std::int64_t gravity, float topInset);

  void displayPixelBuffer(const media::PixelBuffer& pixelBuffer);
  void setVideoGravity(std::int64_t gravity);
  std::int64_t videoGravity() const { return _videoGravity; }
  void resize();
  bool initializeBuffers();
  void reset();
  // Loads the level's parameters into `uniform` (levels 1-5; others change nothing).
  void setBeautyLevel(int uniform, int level);

  bool enableUpdate() const { return _enableUpdate; }
  void setEnableUpdate(bool on) { _enableUpdate = on; }
  bool mirror() const { return _mirror; }
  void setMirror(bool on) { _mirror = on; }
  float topInset() const { return _topInset; }
  void setTopInset(float inset) { _topInset = inset; }
  std::int64_t orientation() const { return _orientation; }
  void setOrientation(std::int64_t o) { _orientation = o; }
  ui::Size videoSize() const { return _videoSize; }
  void setVideoSize(ui::Size size) { _videoSize = size; }
  ui::Rect initFrame() const { return _initFrame; }
  void setInitFrame(ui::Rect frame) { _initFrame = frame; }
  int drawableWidth() const { return width_; }
  int drawableHeight() const { return height_; }
  std::int64_t drawnFrameCount() const { return drawn_; }

 private:
  void renderWithSquareVertices(const float* squareVertices, const float* textureVertices);

  std::shared_ptr<media::GLContext> _context;
  unsigned frameBufferHandle_ = 0;
  unsigned colorBufferHandle_ = 0;
  unsigned texture_ = 0;
  std::unique_ptr<media::GLProgram> passThroughProgram_;
  int width_ = 0, height_ = 0;
  bool _enableUpdate = true;
  bool _mirror = true;
  float _topInset = 0;
  std::int64_t _videoGravity = 1;
  std::int64_t _orientation = 0;
  ui::Size _videoSize{1080, 1920};
  ui::Rect _initFrame;
  std::int64_t drawn_ = 0;
};
