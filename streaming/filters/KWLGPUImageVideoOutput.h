#pragma once
// The end stage of the GPU chain: renders its input, turned by `inputRotation`, at
// `videoSize` with a GL context of its own (sharing the pipeline's objects) on that
// context's serial queue, reads the picture back as BGRA into a pixel buffer and hands it to
// the delegate as a sample buffer with the frame's time. An unturned input of the output's
// size is read back directly, without the render pass. Pixel buffers and sample buffers
// come from small pools, so a steady stream allocates no pictures after the first frames.
// Construction: any thread. GPUInput calls: the pipeline's processing queue. dataOutput
// runs on this stage's own queue.
#include <atomic>
#include <memory>
#include <vector>

#include "platform/media/gl/GPUInput.h"

namespace media {
class GLProgram;
class GPUProcessingContext;
class PixelBufferPool;
struct SampleBuffer;
}  // namespace media

class KWLGPUImageVideoOutputDelegate;

class KWLGPUImageVideoOutput : public media::GPUInput, public std::enable_shared_from_this<KWLGPUImageVideoOutput> {
 public:
  explicit KWLGPUImageVideoOutput(media::GPUSize size);
  ~KWLGPUImageVideoOutput() override;

  std::shared_ptr<KWLGPUImageVideoOutputDelegate> delegate() const;
  void setDelegate(std::weak_ptr<KWLGPUImageVideoOutputDelegate> delegate);
  std::shared_ptr<media::GPUProcessingContext> movieWriterContext() const { return _movieWriterContext; }
  void setMovieWriterContext(std::shared_ptr<media::GPUProcessingContext> context);

  media::GPUSize videoSize() const { return videoSize_; }
  media::GPURotationMode inputRotation() const { return inputRotation_.load(); }

  // GPUInput
  int nextAvailableTextureIndex() override { return 0; }
  void setInputFramebuffer(std::shared_ptr<media::GPUFramebuffer> framebuffer, int textureIndex) override;
  void setInputRotation(media::GPURotationMode rotation, int textureIndex) override;
  void setInputSize(media::GPUSize, int) override {}  // the output size never changes
  media::GPUSize maximumOutputSize() override { return videoSize_; }
  void newFrameReadyAtTime(std::int64_t frameTimeUs, int textureIndex) override;
  void endProcessing() override {}
  void setCurrentlyReceivingMonochromeInput(bool) override {}
  bool shouldIgnoreUpdatesToThisTarget() override { return false; }
  bool wantsMonochromeInput() override { return false; }

  // Steps of one frame, on the stage's own queue.
  void createDataFBO();
  void destroyDataFBO();
  void setFilterFBO();
  void renderAtInternalSizeUsingFramebuffer(const std::shared_ptr<media::GPUFramebuffer>& framebuffer);

  // Frames handed to the delegate, and frames lost (no picture could be made).
  std::int64_t deliveredFrameCount() const { return delivered_.load(); }
  std::int64_t lostFrameCount() const { return lost_.load(); }
  const std::string& programLog() const { return programLog_; }

 private:
  void outputFrame(const std::shared_ptr<media::GPUFramebuffer>& input, std::int64_t frameTimeUs);
  // Binds a framebuffer with the input's texture attached, for a BGRA read.
  void bindInputForReading(const media::GPUFramebuffer& input);
  std::shared_ptr<media::SampleBuffer> freeSampleBuffer();

  std::shared_ptr<media::GPUProcessingContext> _movieWriterContext;
  media::GPUSize videoSize_;
  std::atomic<media::GPURotationMode> inputRotation_{media::GPURotationMode::NoRotation};
  unsigned movieFramebuffer_ = 0;
  unsigned movieRenderbuffer_ = 0;
  unsigned readFramebuffer_ = 0;
  std::shared_ptr<media::GLProgram> colorSwizzlingProgram_;
  int colorSwizzlingPositionAttribute_ = -1;
  int colorSwizzlingTextureCoordinateAttribute_ = -1;
  int colorSwizzlingInputTextureUniform_ = -1;
  std::string programLog_;
  std::shared_ptr<media::GPUFramebuffer> firstInputFramebuffer_;
  std::weak_ptr<KWLGPUImageVideoOutputDelegate> _delegate;
  mutable std::mutex delegateMutex_;
  std::unique_ptr<media::PixelBufferPool> pixelBuffers_;
  std::vector<std::shared_ptr<media::SampleBuffer>> sampleBuffers_;
  std::atomic<std::int64_t> delivered_{0};
  std::atomic<std::int64_t> lost_{0};
};
