/*
 * Draws video frames through the beauty shader into an offscreen renderbuffer, reads the pixels
 * back and hands them to the layer as an image. Each frame enters through displayPixelBuffer,
 * which rebuilds the GL objects when the video size changes, refits the view, and then uploads,
 * draws and reads back. Every GL step needs this view's context to be current, so the methods that
 * create, delete or draw make it so first. The framebuffer handle and the linked program together
 * mark the view as ready to draw.
 */
#include "streaming/filters/KWLGLKView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/media/PixelBuffer.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/gl/GLProgram.h"
#include "platform/media/gl/GPUShaders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "streaming/filters/KWLGPUImageBeautyFilter.h"

namespace {
// Triangle-strip order: bottom right, top right, bottom left, top left. The mirrored set negates x
// while the texture coordinates stay the same, which flips the picture left to right.
constexpr float kPositions[8] = {1, -1, 1, 1, -1, -1, -1, 1};
constexpr float kMirroredPositions[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
// Row 0 of the texture is the top of the picture; the drawable is read back top row first.
constexpr float kTextureCoordinates[8] = {1, 1, 1, 0, 0, 1, 0, 0};
}  // namespace

KWLGLKView::KWLGLKView(const ui::Rect& frame) : ui::View(frame), _initFrame(frame) {
  setBackgroundColor(ui::Color::blackColor());
  _context = media::GLContext::create(nullptr);
  if (_context && _context->makeCurrent() && !frameBufferHandle_) initializeBuffers();
  _videoGravity = 1;
  resize();
}

KWLGLKView::~KWLGLKView() { reset(); }

// For a 100 x 200 video in a 200 x 200 frame the scales are 2 and 1. Gravity 0 takes the smaller:
// 100 x 200 at x 50, with y at the top inset. Gravity 1 takes the larger: 200 x 400 at (0, -100),
// overflowing equally above and below. Sizes that are not positive give no result, and the caller
// then keeps its current frame.
std::optional<ui::Rect> KWLGLKView::resizedFrame(ui::Size videoSize, ui::Rect initFrame, std::int64_t gravity,
                                                 float topInset) {
  const float a = static_cast<float>(videoSize.width), b = static_cast<float>(videoSize.height);
  const float W = static_cast<float>(initFrame.width()), H = static_cast<float>(initFrame.height());
  if (a <= 0 || b <= 0 || W <= 0 || H <= 0) return std::nullopt;
  const float sx = W / a, sy = H / b;
  switch (gravity) {
    case 0: {
      const float s = std::min(sx, sy);
      return ui::Rect((W - a * s) / 2, topInset, a * s, b * s);
    }
    case 1: {
      const float s = std::max(sx, sy);
      return ui::Rect((W - a * s) / 2, (H - b * s) / 2, a * s, b * s);
    }
    case 2: return initFrame;
    default: return ui::Rect();
  }
}

void KWLGLKView::setVideoGravity(std::int64_t gravity) {
  _videoGravity = gravity;
  resize();
}

void KWLGLKView::resize() {
  // Fitting starts from the initial frame, not the current one, so repeated calls do not compound.
  if (auto frame = resizedFrame(_videoSize, _initFrame, _videoGravity, _topInset)) setFrame(*frame);
}

// Succeeds only if the framebuffer is complete and the program links; otherwise everything created
// so far is released, so no half-built state remains.
bool KWLGLKView::initializeBuffers() {
  if (!_context || !_context->makeCurrent()) return false;
  const double scale = ui::Screen::main().scale();
  glDisable(GL_DEPTH_TEST);
  glGenFramebuffers(1, &frameBufferHandle_);
  glBindFramebuffer(GL_FRAMEBUFFER, frameBufferHandle_);
  glGenRenderbuffers(1, &colorBufferHandle_);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBufferHandle_);
  // The drawable: the view's bounds in pixels.
  width_ = std::max(1, static_cast<int>(std::lround(bounds().width() * scale)));
  // Bounds are in points, so 375 at scale 2 becomes 750 pixels. The minimum of 1 avoids empty
  // storage.
  height_ = std::max(1, static_cast<int>(std::lround(bounds().height() * scale)));
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width_, height_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBufferHandle_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glGenTextures(1, &texture_);
    auto program = std::make_unique<media::GLProgram>(media::kGPUVertexShaderString(),
                                                      KWLGPUImageBeautyFilter::fragmentShaderString());
    // GL applies attribute locations at link time, so both bindings must precede link(). The
    // numbers 0 and 3 must match those in renderWithSquareVertices.
    program->bindAttribute("position", 0);
    program->bindAttribute("inputTextureCoordinate", 3);
    if (program->link()) passThroughProgram_ = std::move(program);
  }
  if (passThroughProgram_) return true;
  reset();
  return false;
}

void KWLGLKView::reset() {
  if (!_context || !_context->makeCurrent()) return;
  if (frameBufferHandle_) glDeleteFramebuffers(1, &frameBufferHandle_);
  if (colorBufferHandle_) glDeleteRenderbuffers(1, &colorBufferHandle_);
  if (texture_) glDeleteTextures(1, &texture_);
  // Zeroed handles make a second reset harmless and stop displayPixelBuffer from drawing until the
  // buffers are rebuilt.
  frameBufferHandle_ = colorBufferHandle_ = texture_ = 0;
  passThroughProgram_.reset();
}

void KWLGLKView::setBeautyLevel(int uniform, int level) {
  // A level outside 1 to 5 leaves the uniform as it was.
  if (level < 1 || level > 5) return;
  const auto p = KWLGPUImageBeautyFilter::paramsForBeautyLevel(level);
  glUniform4f(uniform, p[0], p[1], p[2], p[3]);
}

// GL reads these client arrays during the draw call, so they must stay valid until it returns.
// Each holds four tightly packed pairs of floats.
void KWLGLKView::renderWithSquareVertices(const float* squareVertices, const float* textureVertices) {
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, squareVertices);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, textureVertices);
  glEnableVertexAttribArray(3);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void KWLGLKView::displayPixelBuffer(const media::PixelBuffer& pixelBuffer) {
  const int w = pixelBuffer.width(), h = pixelBuffer.height();
  if (w == 0 || h == 0 || !pixelBuffer.baseAddress()) return;
  // Runs before the update and application-state checks, so the video size is tracked even while
  // drawing is paused.
  if (w != _videoSize.width || h != _videoSize.height) {
    _videoSize = {double(w), double(h)};
    reset();
    initializeBuffers();
  }
  if (!_enableUpdate) return;
  if (_videoGravity != 2) {
    const float frameRatio = static_cast<float>(w) / static_cast<float>(h);
    const float viewRatio = static_cast<float>(bounds().width()) / static_cast<float>(bounds().height());
    // Gravities 0 and 1 give the view the video's own ratio, so one resize normally settles this
    // test; the tolerance absorbs rounding.
    if (std::fabs(frameRatio - viewRatio) > 0.01f) resize();
  }
  if (ui::Application::shared().state() != ui::ApplicationState::Active) return;
  if (!_context || !_context->makeCurrent() || !frameBufferHandle_ || !passThroughProgram_) return;
  glBindFramebuffer(GL_FRAMEBUFFER, frameBufferHandle_);
  glViewport(0, 0, width_, height_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // No texture cache here: the frame goes up by copy.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The row length is counted in pixels: a 360-pixel row stored in 1,472 bytes needs 368. It is
  // context state, so it is put back to 0 after the upload to keep later uploads unaffected.
  if (pixelBuffer.bytesPerRow() != w * 4) glPixelStorei(0x0CF2 /* UNPACK_ROW_LENGTH */, pixelBuffer.bytesPerRow() / 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, w, h, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixelBuffer.baseAddress());
  glPixelStorei(0x0CF2, 0);
  // The default minifying filter expects mipmaps, which are never uploaded here, and OpenGL ES 2.0
  // needs edge clamping for sizes that are not powers of two. Without these settings the texture
  // could sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  passThroughProgram_->use();
  glUniform1i(passThroughProgram_->uniformIndex("inputImageTexture"), 0);
  // Texture coordinates span 0 to 1, so this is a step of two drawable pixels: about 0.0027 for a
  // width of 750.
  glUniform2f(passThroughProgram_->uniformIndex("singleStepOffset"), 2.0f / width_, 2.0f / height_);
  setBeautyLevel(passThroughProgram_->uniformIndex("params"), 4);
  renderWithSquareVertices(_mirror ? kMirroredPositions : kPositions, kTextureCoordinates);
  glBindTexture(GL_TEXTURE_2D, 0);
  // "Present": the drawable becomes the layer's contents (straight RGBA, top row first).
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) * height_ * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Must come before the framebuffer is unbound, since it reads from the one currently bound.
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL's first row is the bottom of the drawable (the screen shows y = +1 at the top).
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
  // Rows are swapped in pairs from the outside in. With five rows, 0 and 4 then 1 and 3 trade
  // places, and row 2 stays.
  for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * rowBytes),
                     rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowBytes),
                     rgba.begin() + static_cast<std::ptrdiff_t>(bottom * rowBytes));
  }
  layer().setContents(ui::Image::fromRGBA(width_, height_, rgba.data(), ui::Screen::main().scale()));
  // Counts only frames that reached the layer; those skipped by the early returns are left out.
  ++drawn_;
}
