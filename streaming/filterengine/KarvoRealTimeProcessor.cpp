/*
 * Runs a picture through a blur pyramid and a generated post-process program, then copies the
 * result into the caller's buffer. Setters change tunables_ under mutex_ and raise needUpdate
 * flags; the GL work itself waits for queue_ or for effectPixelBuffer, which belongs on that
 * queue. A frame copies the tunables once, rebuilds what the flags or a new size call for, clears
 * the flags it served, and then uploads, blurs, draws and reads back. Inputs wider than
 * kWidestDrawnInput stop after the blur.
 */
#include "streaming/filterengine/KarvoRealTimeProcessor.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/gl/GLContext.h"
#include "streaming/filterengine/KarvoFilterDescriptor.h"
#include "streaming/filterengine/KarvoProcessHelpers.h"
#include "streaming/filterengine/KarvoShaderTexts.h"
#include "streaming/filterengine/KarvoStageGaussianBlur.h"

namespace {

constexpr const char* kLog = "KarvoRealTimeProcessor";
constexpr double kTwoPi = 6.283185307179586;
// Both arrays list corners in strip order. Corner (-1, -1) pairs with (0, 0), the first uploaded
// row, and glReadPixels also starts at that corner, so rows keep their order unless a shader flips
// them.
constexpr float kSquareVertices[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
constexpr float kTextureVertices[8] = {0, 0, 1, 0, 0, 1, 1, 1};
// The post-process pass is drawn for inputs up to this width.
constexpr int kWidestDrawnInput = 649;
// The status the wrap of a missing or empty picture reports (the platform's invalid argument).
constexpr int kInvalidPictureStatus = -6661;

KarvoFilterDescriptor& descriptors() { return KarvoFilterDescriptor::sharedInstance(); }

}  // namespace

// Settles the ES version before setupGL queues the program build, because that build picks its
// shader texts by version. With no context the object still accepts settings, and its queued GL
// steps return early.
KarvoRealTimeProcessor::KarvoRealTimeProcessor(int api, const media::GLContext* sharegroup)
    : queue_(std::make_unique<foundation::SerialQueue>("RealTimeProcessor")) {
  std::string error;
  context_ = media::GLContext::create(sharegroup, &error);
  if (!context_) foundation::logError(kLog, "no GL context: " + error);
  if (api == 3 && context_) {
    // OpenGL ES 3 only where the context made offers it.
    queue_->sync([&] {
      context_->makeCurrent();
      const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
      if (version && std::strncmp(version, "OpenGL ES 3", 11) == 0) api_ = 3;
    });
  }
  setupGL();
}

// Releases the GL objects on the queue and waits for it, since names can be deleted only with
// their context current and the task uses this. The blur stage is destroyed inside the task for
// the same reason.
KarvoRealTimeProcessor::~KarvoRealTimeProcessor() {
  queue_->sync([this] {
    if (!context_ || !context_->makeCurrent()) return;
    freeAllTextures();
    stageGaussianBlur_.reset();
    if (programPostProcess_) glDeleteProgram(programPostProcess_);
    if (programWatermark_) glDeleteProgram(programWatermark_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    media::GLContext::clearCurrent();
  });
  // The queue goes first, ahead of the members that its tasks reach through this.
  queue_.reset();
}

// Queued, so construction does not wait for shader compilation. Until the task has run, the
// programs and the blur stage are missing, which is why later steps test for them.
void KarvoRealTimeProcessor::setupGL() {
  queue_->async([this] {
    if (!context_ || !context_->makeCurrent()) return;
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    Tunables t;
    {
      std::lock_guard lock(mutex_);
      t = tunables_;
    }
    // Builds with the settings that have arrived by now. Their flags are not cleared here, so the
    // first frame still loads the pictures those settings need.
    updateProgrameLens(t);
    programWatermark_ = KarvoProcessHelpers::load2TexCoordShadersWithPathForEncryptedVsh(
        karvo_shaders::text("watermark_vertex"), karvo_shaders::text("watermark_fragment"));
    stageGaussianBlur_ = std::make_unique<KarvoStageGaussianBlur>();
    stageGaussianBlur_->setupGL();
  });
}

// ---- tunables ----

void KarvoRealTimeProcessor::setStyleFilter(std::int64_t id) {
  std::lock_guard lock(mutex_);
  // An unchanged id raises no flag and so costs no program rebuild.
  if (tunables_.styleFilter == id) return;
  tunables_.styleFilter = id;
  tunables_.needUpdateStyle = true;
}

// Returns at once for an unchanged id, with no flag and no notice. The flag makes the next frame
// rebuild the program and the lens texture.
void KarvoRealTimeProcessor::setLensFilter(std::int64_t id) {
  {
    std::lock_guard lock(mutex_);
    if (tunables_.lensFilter == id) return;
    tunables_.lensFilter = id;
    tunables_.needUpdateLens = true;
  }
  // The shown argument follows on the queue and is looked up for the lens current at that time, so
  // after several quick changes it ends on the last lens. The lock is released before notify,
  // which takes it again.
  queue_->async([this] {
    {
      std::lock_guard lock(mutex_);
      tunables_.commonLensArg = lensParameter(tunables_, tunables_.lensFilter);
    }
    notify("commonLensArg");
  });
}

// Negative values are ignored. Beauty is built into the generated shader, so it shares the lens
// flag to get the program rebuilt.
void KarvoRealTimeProcessor::setBeauty(int beauty) {
  if (beauty < 0) return;
  std::lock_guard lock(mutex_);
  tunables_.beauty = beauty;
  tunables_.needUpdateLens = true;
}

void KarvoRealTimeProcessor::setLocalToneMappingType(int type) {
  if (type < 0) return;
  std::lock_guard lock(mutex_);
  tunables_.localToneMappingType = type;
  tunables_.needUpdateLens = true;
}

// NaN is unequal to itself and becomes 1 before the clamp, which would otherwise let it through. 5
// becomes 3.5 and 0.2 becomes 1, so the division for invZoom never meets zero from here.
void KarvoRealTimeProcessor::setDigitalZoom(float zoom) {
  std::lock_guard lock(mutex_);
  tunables_.digitalZoom = std::clamp(zoom == zoom ? zoom : 1.0f, 1.0f, 3.5f);
}

void KarvoRealTimeProcessor::setLensZoom(float zoom) {
  std::lock_guard lock(mutex_);
  tunables_.lensZoom = zoom;
}

// Each axis is handled alone: (0.9, NaN) is kept as (0.75, 0.5). The notice goes out even when the
// stored value did not change.
void KarvoRealTimeProcessor::setTiltOffset(Point offset) {
  {
    std::lock_guard lock(mutex_);
    tunables_.tiltOffset = {std::clamp(offset.x == offset.x ? offset.x : 0.5, 0.25, 0.75),
                            std::clamp(offset.y == offset.y ? offset.y : 0.5, 0.25, 0.75)};
  }
  notify("tiltOffset");
}

// Keeps the angle within one positive turn: -1 becomes about 5.283 and 7 about 0.717. Infinities
// and NaN become 0 first, since fmod would give NaN for them. The value changes on the queue, so a
// getter called straight afterwards may still return the old angle.
void KarvoRealTimeProcessor::setTiltAngle(float radians) {
  queue_->async([this, radians] {
    double a = radians;
    if (!std::isfinite(a)) a = 0;
    // Whole turns at once, then the last step, so a huge angle does not loop for long.
    a = std::fmod(a, kTwoPi);
    while (a < 0) a += kTwoPi;
    while (a >= kTwoPi) a -= kTwoPi;
    std::lock_guard lock(mutex_);
    tunables_.tiltAngle = static_cast<float>(a);
  });
}

void KarvoRealTimeProcessor::setTiltRadius(float radius) {
  std::lock_guard lock(mutex_);
  tunables_.tiltRadius = std::clamp(radius == radius ? radius : 0.25f, 0.125f, 0.45f);
}

// Stores the value twice: as the shown argument and, for the four lenses that take one, in that
// lens's own field. Lens 7 set to 0.4 therefore has 0.4 again after a switch to lens 3 and back.
// For other lenses the value lasts only until the lens changes.
void KarvoRealTimeProcessor::setCommonLensArg(float value) {
  {
    std::lock_guard lock(mutex_);
    tunables_.commonLensArg = value;
    switch (tunables_.lensFilter) {
      case 3: tunables_.perspective = value; break;
      case 7: tunables_.vignette = value; break;
      case 19: tunables_.elongation = value; break;
      case 34: tunables_.swirl = value; break;
      default: break;
    }
  }
  notify("commonLensArg");
}

// A null picture only drops the stored one; the size and the flags stay as they were.
void KarvoRealTimeProcessor::setWatermarkImage(std::shared_ptr<media::PixelBuffer> image, Point size) {
  std::lock_guard lock(mutex_);
  tunables_.watermarkImage = std::move(image);
  if (tunables_.watermarkImage) {
    tunables_.watermarkSize = size;
    tunables_.needUpdateWatermarkTexture = true;
    tunables_.needUpdateWatermarkDisplay = true;
  }
}

void KarvoRealTimeProcessor::setWatermarkPosition(Point position) {
  std::lock_guard lock(mutex_);
  tunables_.watermarkPosition = position;
  tunables_.needUpdateWatermarkDisplay = true;
}

void KarvoRealTimeProcessor::setChangeObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

// Copies the observer under the lock and calls it without, so an observer may call setters and
// getters here. One that has just been replaced can still receive a call already under way.
void KarvoRealTimeProcessor::notify(const std::string& key) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(key);
}

// The reading side of the switch in setCommonLensArg; effectPixelBuffer has a third switch over
// the same ids. A new lens with an argument needs a case in all three.
float KarvoRealTimeProcessor::lensParameter(const Tunables& t, std::int64_t lens) {
  switch (lens) {
    case 3: return t.perspective;
    case 7: return t.vignette;
    case 19: return t.elongation;
    case 34: return t.swirl;
    default: return 0;
  }
}

// ---- queries ----

#define KWL_TUNABLE_GETTER(type, name, expr) \
  type KarvoRealTimeProcessor::name() const { \
    std::lock_guard lock(mutex_);             \
    return tunables_.expr;                    \
  }
// Each getter takes the lock for itself, so two calls in a row can straddle a change. Code that
// needs matching values copies tunables_ under one lock, as effectPixelBuffer does.
KWL_TUNABLE_GETTER(float, getRealZoom, digitalZoom)
KWL_TUNABLE_GETTER(std::int64_t, styleFilter, styleFilter)
KWL_TUNABLE_GETTER(std::int64_t, lensFilter, lensFilter)
KWL_TUNABLE_GETTER(int, beauty, beauty)
KWL_TUNABLE_GETTER(int, localToneMappingType, localToneMappingType)
KWL_TUNABLE_GETTER(float, digitalZoom, digitalZoom)
KWL_TUNABLE_GETTER(float, lensZoom, lensZoom)
KWL_TUNABLE_GETTER(float, tiltAngle, tiltAngle)
KWL_TUNABLE_GETTER(KarvoRealTimeProcessor::Point, tiltOffset, tiltOffset)
KWL_TUNABLE_GETTER(float, tiltRadius, tiltRadius)
KWL_TUNABLE_GETTER(float, commonLensArg, commonLensArg)
KWL_TUNABLE_GETTER(float, perspective, perspective)
KWL_TUNABLE_GETTER(float, vignette, vignette)
KWL_TUNABLE_GETTER(float, elongation, elongation)
KWL_TUNABLE_GETTER(float, swirl, swirl)
KWL_TUNABLE_GETTER(bool, needUpdateLens, needUpdateLens)
KWL_TUNABLE_GETTER(bool, needUpdateStyle, needUpdateStyle)
#undef KWL_TUNABLE_GETTER

bool KarvoRealTimeProcessor::shouldEnableProcess() const {
  // The exact comparison with 1.0f works because setDigitalZoom clamps to exactly that value. Lens
  // zoom and the tilt settings do not count, as they turn nothing on by themselves here.
  std::lock_guard lock(mutex_);
  const auto& t = tunables_;
  return t.styleFilter != 0 || t.lensFilter != 0 || t.beauty != 0 || t.localToneMappingType != 0 || t.digitalZoom != 1.0f;
}

// Beauty, tone mapping and styles that force HDR need all three blur levels; otherwise the lens
// decides. A lens asking for 2 gives 2, for 5 gives 3, and a negative answer gives 0. It takes
// mutex_ itself, so call it with the lock released.
int KarvoRealTimeProcessor::CalculateBlurLevel() const {
  Tunables t;
  {
    std::lock_guard lock(mutex_);
    t.beauty = tunables_.beauty;
    t.localToneMappingType = tunables_.localToneMappingType;
    t.styleFilter = tunables_.styleFilter;
    t.lensFilter = tunables_.lensFilter;
  }
  const int b = descriptors().getFilterRequreBlur(t.lensFilter);
  if (t.beauty != 0 || t.localToneMappingType != 0 || descriptors().getStyleFilterForceHDR(t.styleFilter) != 0 || b >= 3) {
    return 3;
  }
  return std::max(0, b);
}

// ---- GL steps (queue only) ----

void KarvoRealTimeProcessor::updateProgrameLens(const Tunables& t) {
  // The old program goes first, whatever happens next. A failed build leaves 0 here, and
  // effectPixelBuffer then skips the drawing pass until a later rebuild succeeds.
  if (programPostProcess_) glDeleteProgram(programPostProcess_);
  programPostProcess_ = KarvoProcessHelpers::loadPostProcessShaderWithfilterIndex(
      t.styleFilter, t.lensFilter, t.beauty, t.localToneMappingType, isGLES3());
}

void KarvoRealTimeProcessor::allocatemipmapLevelBuffer(int width, int height) {
  if (stageGaussianBlur_) stageGaussianBlur_->resizewithWidth(width, height);
}

namespace {

// The named picture of the texture folder into a 2D texture, when it resolves and decodes.
void loadNamedImage(const std::optional<std::string>& name, unsigned* texture) {
  // A name that is absent, does not resolve or does not decode leaves the texture slot as it was.
  const auto path = KarvoProcessHelpers::pathFromImage(name, std::nullopt);
  if (!path) return;
  const auto image = KarvoProcessHelpers::imageWithContentsOfFile(*path);
  if (!image) return;
  KarvoProcessHelpers::loadImage(image.get(), texture);
}

}  // namespace

// Loads the lens's picture if it has one. Lenses that need the max-min texture get an empty one of
// the input's size in the same slot instead, so the allocated sizes must be up to date before this
// is called.
void KarvoRealTimeProcessor::updateLensFilter(const Tunables& t) {
  loadNamedImage(descriptors().getLensAuxilaryName(t.lensFilter), &lensAuxilaryTexture_);
  if (descriptors().doesFilterRequreMaxMin(t.lensFilter)) {
    if (lensAuxilaryTexture_) glDeleteTextures(1, &lensAuxilaryTexture_);
    glGenTextures(1, &lensAuxilaryTexture_);
    glBindTexture(GL_TEXTURE_2D, lensAuxilaryTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(alloctedWidth_), static_cast<GLsizei>(alloctedHeight_), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    KarvoProcessHelpers::set2DTextureParameters();
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

void KarvoRealTimeProcessor::updateStyleFilter(const Tunables& t) {
  // The style's look-up picture is sampled as a 2D texture.
  loadNamedImage(descriptors().getStyleFilter3DLUTImageName(t.styleFilter), &style3DLUTTexture_);
  loadNamedImage(descriptors().getStyleAuxilaryName(t.styleFilter), &styleAuxilaryTexture_);
}

// Unbinds the 2D textures from 16 units and deletes the ones held here, after glFinish has let
// pending drawing end. The zeroed sizes make the next frame with pictures see a size change and
// allocate its input and output textures again.
void KarvoRealTimeProcessor::freeAllTextures() {
  if (!context_ || !context_->makeCurrent()) return;
  glFinish();
  for (int unit = 0; unit < 16; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  if (stageGaussianBlur_) stageGaussianBlur_->freeTextures();
  for (unsigned* t : {&inputTexture_, &outputTexture_, &lensAuxilaryTexture_, &styleAuxilaryTexture_, &style3DLUTTexture_,
                      &watermarkTexture_}) {
    if (*t) glDeleteTextures(1, t);
    *t = 0;
  }
  alloctedWidth_ = alloctedHeight_ = alloctedOutputWidth_ = alloctedOutputHeight_ = 0;
}

// Fills the storage that step 5 of effectPixelBuffer allocated; glTexSubImage2D cannot create or
// resize it. Rows without padding go up straight from the picture, others through uploadScratch_.
bool KarvoRealTimeProcessor::upload(const media::PixelBuffer& picture) {
  const int w = picture.width(), h = picture.height();
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  const std::uint8_t* bytes = picture.baseAddress();
  if (static_cast<std::size_t>(picture.bytesPerRow()) != row) {
    // ES2 reads packed rows only: repack into a buffer kept between frames.
    uploadScratch_.resize(row * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
      std::memcpy(uploadScratch_.data() + row * static_cast<std::size_t>(y),
                  bytes + static_cast<std::size_t>(picture.bytesPerRow()) * static_cast<std::size_t>(y), row);
    }
    bytes = uploadScratch_.data();
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, inputTexture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bytes);
  return true;
}

// Reads from the framebuffer bound at the time, so it must follow the draw directly. When the
// output's rows have padding, the pixels pass through readScratch_ and are copied row by row,
// leaving the padding bytes alone.
void KarvoRealTimeProcessor::readBack(media::PixelBuffer& output) {
  const int w = output.width(), h = output.height();
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (static_cast<std::size_t>(output.bytesPerRow()) == row) {
    glReadPixels(0, 0, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, output.baseAddress());
    return;
  }
  readScratch_.resize(row * static_cast<std::size_t>(h));
  glReadPixels(0, 0, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, readScratch_.data());
  for (int y = 0; y < h; ++y) {
    std::memcpy(output.baseAddress() + static_cast<std::size_t>(output.bytesPerRow()) * static_cast<std::size_t>(y),
                readScratch_.data() + row * static_cast<std::size_t>(y), row);
  }
}

// Handles one frame in a fixed order: program, sizes, pictures, flags, upload, blur, draw, read
// back. The output buffer is written only by readBack in the drawing pass; otherwise it keeps what
// it held.
void KarvoRealTimeProcessor::effectPixelBuffer(const media::SampleBuffer& sample, media::PixelBuffer& output, bool mirror,
                                               int orientation, double /*recordSec*/) {
  // 1. The counter the program sees runs 1 ... 12001 and starts again.
  if (frameCount_ < 0 || frameCount_ > 12000) frameCount_ = 0;
  ++frameCount_;
  // Set again only after readBack, so an early return or a skipped pass counts as a frame not
  // drawn.
  lastFrameDrew_ = false;

  // 2.
  const media::PixelBuffer* input = sample.pixelBuffer.get();
  const int w = input ? input->width() : 0, h = input ? input->height() : 0;
  const int ow = output.width(), oh = output.height();
  // Leaves before any flag is cleared, so pending changes wait for a frame that has a context.
  if (!context_ || !context_->makeCurrent()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);

  // One copy serves the whole frame, so a setter on another thread cannot mix two states in it or
  // be held up by GL work.
  Tunables t;
  {
    std::lock_guard lock(mutex_);
    // 3.
    if (orientation != currentDirection_) tunables_.needUpdateWatermarkDisplay = true;
    t = tunables_;
  }
  // 4.
  if (t.needUpdateLens || t.needUpdateStyle) updateProgrameLens(t);

  // 5. Sizes: the pyramid, the wrapped input and output textures, the centre crop.
  if (w > 0 && h > 0 && ow > 0 && oh > 0 &&
      (static_cast<std::uint64_t>(w) != alloctedWidth_ || static_cast<std::uint64_t>(h) != alloctedHeight_ ||
       static_cast<std::uint64_t>(ow) != alloctedOutputWidth_ || static_cast<std::uint64_t>(oh) != alloctedOutputHeight_)) {
    // Back to the full picture first, because the crop below changes only one axis and would
    // otherwise keep the other axis's old margins.
    trimmedTextureVertices_ = {0, 0, 1, 0, 0, 1, 1, 1};
    allocatemipmapLevelBuffer(w, h);
    // The input is BGRA because upload sends BGRA, and ES 2 requires both formats to agree. The
    // output is an RGBA texture that the framebuffer draws into.
    for (auto [texture, tw, th] : {std::tuple{&inputTexture_, w, h}, std::tuple{&outputTexture_, ow, oh}}) {
      if (*texture) glDeleteTextures(1, texture);
      glGenTextures(1, texture);
      glBindTexture(GL_TEXTURE_2D, *texture);
      glTexImage2D(GL_TEXTURE_2D, 0, texture == &inputTexture_ ? GL_BGRA_EXT : GL_RGBA, tw, th, 0,
                   texture == &inputTexture_ ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    alloctedWidth_ = static_cast<std::uint64_t>(w);
    alloctedHeight_ = static_cast<std::uint64_t>(h);
    alloctedOutputWidth_ = static_cast<std::uint64_t>(ow);
    alloctedOutputHeight_ = static_cast<std::uint64_t>(oh);
    // Set on the copy, after the program check in step 4, so a new size renews the lens texture
    // without compiling the program again.
    t.needUpdateLens = true;
    // Trims the input evenly on two sides so that its shape matches the output without stretching.
    // For 640 x 480 into 480 x 480, a = 1.333 and o = 1, so m = (1 - 0.75) / 2 = 0.125 and x runs
    // from 0.125 to 0.875. 480 x 640 gives the same margin in y.
    const double a = double(w) / h, o = double(ow) / oh;
    if (a > o) {
      const float m = static_cast<float>((1.0 - o / a) * 0.5);
      trimmedTextureVertices_[0] = trimmedTextureVertices_[4] = m;
      trimmedTextureVertices_[2] = trimmedTextureVertices_[6] = 1 - m;
    } else if (a < o) {
      const float m = static_cast<float>((1.0 - (double(oh) / ow) / (double(h) / w)) * 0.5);
      trimmedTextureVertices_[1] = trimmedTextureVertices_[3] = m;
      trimmedTextureVertices_[5] = trimmedTextureVertices_[7] = 1 - m;
    }
    t.needUpdateWatermarkDisplay = true;
  }

  // 6.
  if (t.needUpdateLens) updateLensFilter(t);
  if (t.needUpdateStyle) updateStyleFilter(t);
  // 7. The mark's texture; its placement is kept with the position (no pass draws it).
  if (t.needUpdateWatermarkTexture && t.watermarkImage) {
    KarvoProcessHelpers::loadImage(t.watermarkImage.get(), &watermarkTexture_);
  }
  {
    // Compares the live settings with the copy: if the lens went from 3 to 7 during this frame,
    // the flag stays up and the next frame builds for 7. This comes before the picture checks, so
    // a frame without a picture also settles its changes.
    std::lock_guard lock(mutex_);
    // Clear what this frame took care of; a change made meanwhile stays pending.
    const bool sameLens = tunables_.lensFilter == t.lensFilter && tunables_.beauty == t.beauty &&
                          tunables_.localToneMappingType == t.localToneMappingType;
    if (sameLens) tunables_.needUpdateLens = false;
    if (tunables_.styleFilter == t.styleFilter) tunables_.needUpdateStyle = false;
    tunables_.needUpdateWatermarkDisplay = false;
    if (tunables_.watermarkImage == t.watermarkImage) tunables_.needUpdateWatermarkTexture = false;
  }

  // 8.
  blurLevel_ = CalculateBlurLevel();

  // 9. The input and output pictures as textures.
  if (w <= 0 || h <= 0 || !input->baseAddress()) {
    // A missing picture counts as 0 x 0, so the size test catches it before the pointer is used.
    // The sizes allocated earlier stay valid for the next good frame.
    foundation::logError(kLog, "Create texture from image for input texture (error: " +
                                   std::to_string(kInvalidPictureStatus) + ")");
    return;
  }
  if (ow <= 0 || oh <= 0 || !output.baseAddress()) {
    foundation::logError(kLog, "Create texture from image for output texture (error: " +
                                   std::to_string(kInvalidPictureStatus) + ")");
    return;
  }
  // From here both pictures have a size and memory, and step 5 has made textures of exactly these
  // sizes.
  upload(*input);

  // 10.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, inputTexture_);
  KarvoProcessHelpers::set2DTextureParameters();
  glBindTexture(GL_TEXTURE_2D, outputTexture_);
  KarvoProcessHelpers::set2DTextureParameters();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture_, 0);
  // An incomplete framebuffer is only logged; the frame carries on.
  if (const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER); status != GL_FRAMEBUFFER_COMPLETE) {
    char text[64];
    std::snprintf(text, sizeof text, "failed to make complete framebuffer object %x", status);
    foundation::logError(kLog, text);
  }

  // 11.
  if (stageGaussianBlur_) {
    // Has to follow the upload, because the levels are made from inputTexture_. It runs for wide
    // inputs too, although the pass below does not draw them.
    stageGaussianBlur_->processLevel(blurLevel_, inputTexture_, w, h, t.digitalZoom, kSquareVertices, kTextureVertices);
  }

  // 12-14.
  if (w <= kWidestDrawnInput && programPostProcess_ != 0 && stageGaussianBlur_) {
    // Target and viewport are set again, so the pass does not depend on what the blur stage
    // attached or how large its levels were.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture_, 0);
    glViewport(0, 0, ow, oh);
    const unsigned p = programPostProcess_;
    glUseProgram(p);
    // A name that the generated program does not contain gives location -1, which glUniform calls
    // ignore. That is why most uniforms can be set without asking which style or lens is active.
    const auto loc = [p](const char* name) { return glGetUniformLocation(p, name); };
    const auto bind = [](int unit, unsigned texture) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, texture);
    };
    bind(0, inputTexture_);
    glUniform1i(loc("original"), 0);
    // Level k sits on unit k, so units 1 to 3 are taken. Unit 0 holds the input, 4 the lens
    // picture, 6 the look-up picture and 7 the style picture; a sampler's value must equal its
    // unit.
    for (int k = 1; k <= 3; ++k) {
      bind(k, stageGaussianBlur_->levelGaussianTexture(k));
      const std::string name = "gaussianLevel" + std::to_string(k);
      glUniform1i(loc(name.c_str()), k);
    }
    if (descriptors().doesFilterRequreLensAuxilary(t.lensFilter)) {
      bind(4, lensAuxilaryTexture_);
      glUniform1i(loc("lens_auxilary"), 4);
    }
    bind(6, style3DLUTTexture_);
    glUniform1i(loc("lut"), 6);
    if (descriptors().getStyleAuxilaryName(t.styleFilter)) {
      bind(7, styleAuxilaryTexture_);
      glUniform1i(loc("style_auxilary"), 7);
    }

    glUniform1i(loc("mirror"), mirror ? 1 : 0);
    glUniform1i(loc("beautify"), t.beauty);
    glUniform1i(loc("imageWidth"), w);
    glUniform1i(loc("blurlevel"), blurLevel_);
    // A tone-mapping type chosen by the caller wins; the style's forced one only fills in for 0.
    // Forced 2 with type 0 gives 2, with type 1 it stays 1.
    const int forced = descriptors().getStyleFilterForceHDR(t.styleFilter);
    glUniform1i(loc("localtonemappingtype"),
                forced != 0 && t.localToneMappingType == 0 ? forced : t.localToneMappingType);
    // The size of one input pixel in texture coordinates: 640 x 480 gives about 0.00156 and
    // 0.00208.
    glUniform2f(loc("imagestep"), 1.0f / w, 1.0f / h);
    glUniform2f(loc("wvh"), float(w) / h, float(h) / w);
    glUniform1f(loc("frameCount"), static_cast<float>(frameCount_));
    // The two low bits give whole numbers from 0 to 3, drawn afresh for each use, so the values
    // change from frame to frame.
    const auto randomPair = [this] {
      return std::array<float, 2>{static_cast<float>(random_() & 3u), static_cast<float>(random_() & 3u)};
    };
    if (descriptors().getStyleFilterType(t.styleFilter) == 1) {
      for (const char* name : {"tex1Idx", "tex2Idx", "tex3Idx"}) {
        const auto r = randomPair();
        glUniform2f(loc(name), r[0], r[1]);
      }
    }
    if (descriptors().getLensFilterType(t.lensFilter) == 2) {
      const auto r = randomPair();
      glUniform2f(loc("lensTexIdx"), r[0], r[1]);
    }
    // Mirroring exchanges directions 3 and 4 and leaves the others alone.
    int direction = orientation;
    if (mirror && direction == 3) direction = 4;
    else if (mirror && direction == 4) direction = 3;
    glUniform1i(loc("direction"), direction);
    lastDirection_ = direction;
    // The offset follows the mirror as well: y of 0.25 becomes 0.75. Only this frame's value is
    // changed; the stored tunable keeps the caller's.
    lastOffset_ = t.tiltOffset;
    if (mirror) lastOffset_.y = 1 - lastOffset_.y;
    if (descriptors().doesFilterRequrePosition(t.lensFilter)) {
      glUniform2f(loc("offset"), static_cast<float>(lastOffset_.x), static_cast<float>(lastOffset_.y));
      glUniform1f(loc("angle"), t.tiltAngle);
      glUniform1f(loc("radius"), t.tiltRadius);
    }
    // Taken from the lens's own field and not from commonLensArg, which catches up on the queue
    // only some time after a lens change. Swirl is shifted by one: -1 gives 0, 0 gives 1 and 1
    // gives 2.
    float commonInput = 0;
    switch (t.lensFilter) {
      case 19: commonInput = t.elongation; break;
      case 7: commonInput = t.vignette; break;
      case 3: commonInput = t.perspective; break;
      case 34: commonInput = (t.swirl * 0.5f + 0.5f) * 2.0f; break;
      default: break;
    }
    glUniform1f(loc("commonInput"), commonInput);
    // Zoom 2 gives 0.5 and the largest zoom, 3.5, about 0.286.
    glUniform1f(loc("invZoom"), 1.0f / t.digitalZoom);
    // The centre crop enters here, through the texture coordinates; the quad itself always fills
    // the output.
    KarvoProcessHelpers::renderWithSquareVertices(kSquareVertices, trimmedTextureVertices_.data());
    readBack(output);
    lastFrameDrew_ = true;
    // Counts down so that unit 0 is the active one at the end, which the unbinding after this
    // block and the next frame's texture calls start from.
    for (int unit = 7; unit >= 0; --unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  }

  // 15.
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Hands the remaining commands to the GPU without waiting for them.
  glFlush();
}
