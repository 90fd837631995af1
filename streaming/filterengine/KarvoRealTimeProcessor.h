#pragma once
// The real-time filter engine: renders one BGRA camera frame at a time into an output BGRA
// picture on the GPU. Each frame builds a pyramid of blurred, smaller copies of the input
// (KarvoStageGaussianBlur), then draws the post-process program assembled for the selected
// style, lens, beauty and tone mapping (KarvoFilterGenerator), centre-cropped to the output's
// aspect. Programs and textures are rebuilt only when a tunable or a size changes.
//
// Threads: effectPixelBuffer runs on queue() (callers post it there); the tunables may be
// set from any thread and are picked up at the next frame; queries from any thread.
// Pictures go in with one upload and come back with one read (no texture caches here); both
// reuse buffers kept between frames.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace foundation {
class SerialQueue;
}
namespace media {
class GLContext;
class PixelBuffer;
struct SampleBuffer;
}  // namespace media
class KarvoStageGaussianBlur;

class KarvoRealTimeProcessor {
 public:
  struct Point {
    double x = 0, y = 0;
  };

  static std::string RealTimeProcessorVersion() { return "1.0.1"; }

  // `api` 2 or 3 (3 is used only when the context made offers OpenGL ES 3); `sharegroup`
  // shares textures and programs with that context. Queues the GL set-up.
  KarvoRealTimeProcessor(int api, const media::GLContext* sharegroup);
  ~KarvoRealTimeProcessor();
  KarvoRealTimeProcessor(const KarvoRealTimeProcessor&) = delete;
  KarvoRealTimeProcessor& operator=(const KarvoRealTimeProcessor&) = delete;

  foundation::SerialQueue& queue() { return *queue_; }
  void setupGL();

  // Renders `sample`'s picture into `output` (orientation 1-4; `recordSec` is not used). On
  // queue() only.
  void effectPixelBuffer(const media::SampleBuffer& sample, media::PixelBuffer& output, bool mirror, int orientation,
                         double recordSec);

  // Tunables.
  void setStyleFilter(std::int64_t id);
  void setLensFilter(std::int64_t id);
  void setBeauty(int beauty);
  void setLocalToneMappingType(int type);
  void setDigitalZoom(float zoom);
  void setLensZoom(float zoom);
  void setTiltOffset(Point offset);
  void setTiltAngle(float radians);
  void setTiltRadius(float radius);
  void setCommonLensArg(float value);
  void setCommonStyleArg(float) {}
  void setEstimator(const void*) {}
  void denoise(bool) {}
  void stabilization(bool) {}
  // Stores a mark picture and its size; the frame uploads it into a texture (no pass draws it).
  void setWatermarkImage(std::shared_ptr<media::PixelBuffer> image, Point size);
  void setWatermarkPosition(Point position);
  // Called with "tiltOffset" or "commonLensArg" after either changes (on the changing thread).
  void setChangeObserver(std::function<void(const std::string& key)> observer);

  // Queries.
  float getRealZoom() const;
  bool isGLES3() const { return api_ == 3; }
  bool shouldEnableProcess() const;
  unsigned genStabilizationMarkerTexture() const { return 0; }
  std::int64_t styleFilter() const;
  std::int64_t lensFilter() const;
  int beauty() const;
  int localToneMappingType() const;
  float digitalZoom() const;
  float lensZoom() const;
  float tiltAngle() const;
  Point tiltOffset() const;
  float tiltRadius() const;
  float commonLensArg() const;
  float perspective() const;
  float vignette() const;
  float elongation() const;
  float swirl() const;
  bool needUpdateLens() const;
  bool needUpdateStyle() const;
  // Read on queue(): the last frame's blur stage count and counter, the crop's coordinates,
  // the post-process program, and whether the last frame drew the post-process pass.
  int blurLevel() const { return blurLevel_; }
  int frameCount() const { return frameCount_; }
  const std::array<float, 8>& trimmedTextureVertices() const { return trimmedTextureVertices_; }
  unsigned programPostProcess() const { return programPostProcess_; }
  bool lastFrameDrewPostProcess() const { return lastFrameDrew_; }
  int lastDirectionSent() const { return lastDirection_; }
  Point lastOffsetSent() const { return lastOffset_; }

  // Frees every texture and forgets the sizes, so the next frame allocates afresh. On queue().
  void freeAllTextures();
  // The stage count for the current tunables.
  int CalculateBlurLevel() const;

 private:
  struct Tunables {
    std::int64_t styleFilter = 0, lensFilter = 0;
    int beauty = 0, localToneMappingType = 0;
    float digitalZoom = 1.0f, lensZoom = 1.0f, tiltAngle = 0, tiltRadius = 0.25f;
    Point tiltOffset{0.5, 0.5};
    float perspective = 0, vignette = 0, elongation = 0, swirl = 0, commonLensArg = 0;
    bool needUpdateLens = true, needUpdateStyle = true, needUpdateWatermarkTexture = true,
         needUpdateWatermarkDisplay = true;
    std::shared_ptr<media::PixelBuffer> watermarkImage;
    Point watermarkSize, watermarkPosition;
  };

  void updateProgrameLens(const Tunables& t);
  void allocatemipmapLevelBuffer(int width, int height);
  void updateLensFilter(const Tunables& t);
  void updateStyleFilter(const Tunables& t);
  static float lensParameter(const Tunables& t, std::int64_t lens);
  void notify(const std::string& key);
  bool upload(const media::PixelBuffer& picture);
  void readBack(media::PixelBuffer& output);

  int api_ = 2;
  std::shared_ptr<media::GLContext> context_;
  mutable std::mutex mutex_;  // guards tunables_ and observer_
  Tunables tunables_;
  std::function<void(const std::string&)> observer_;

  // On queue() only.
  unsigned framebuffer_ = 0;
  unsigned programPostProcess_ = 0;
  unsigned programWatermark_ = 0;
  std::unique_ptr<KarvoStageGaussianBlur> stageGaussianBlur_;
  unsigned inputTexture_ = 0, outputTexture_ = 0;
  unsigned lensAuxilaryTexture_ = 0, styleAuxilaryTexture_ = 0, style3DLUTTexture_ = 0, watermarkTexture_ = 0;
  int blurLevel_ = 0;
  int currentDirection_ = -1;
  int frameCount_ = 0;
  std::uint64_t alloctedWidth_ = 0, alloctedHeight_ = 0, alloctedOutputWidth_ = 0, alloctedOutputHeight_ = 0;
  std::array<float, 8> trimmedTextureVertices_{0, 0, 1, 0, 0, 1, 1, 1};
  std::vector<std::uint8_t> uploadScratch_, readScratch_;
  std::minstd_rand random_{0x4b57u};
  bool lastFrameDrew_ = false;
  int lastDirection_ = 0;
  Point lastOffset_;

  std::unique_ptr<foundation::SerialQueue> queue_;  // last: goes first, finishing its tasks
};
