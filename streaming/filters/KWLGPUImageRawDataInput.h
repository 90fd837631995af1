#pragma once
// The source stage of the GPU chain: raw BGRA frame bytes go into a texture from the
// framebuffer cache, and each frame is handed to the targets on the pipeline's processing
// queue. While one hand-over waits on that queue, a further frame is dropped (and counted).
// Any thread (the recorder calls from its frame-writing queue); uploads run synchronously
// on the processing queue, hand-overs asynchronously there.
#include <atomic>
#include <cstdint>
#include <semaphore>
#include <vector>

#include "platform/media/gl/GPUOutput.h"

namespace media {
class GPUInput;
}

class KWLGPUImageRawDataInput : public media::GPUOutput {
 public:
  explicit KWLGPUImageRawDataInput(media::GPUSize size);
  ~KWLGPUImageRawDataInput() override;

  // Stores the size, then uploads `bytes`: height rows of width x 4 bytes, `bytesPerRow`
  // apart (0: packed rows). Null bytes or an empty size upload nothing.
  void updateDataFromBytes(const std::uint8_t* bytes, media::GPUSize size, int bytesPerRow = 0);
  void uploadBytes(const std::uint8_t* bytes, int bytesPerRow = 0);
  // Hands the latest upload to every target with `frameTimeUs`, or drops the frame while a
  // hand-over is still pending.
  void processDataForTimestamp(std::int64_t frameTimeUs);
  media::GPUSize outputImageSize() const { return uploadedImageSize(); }
  media::GPUSize uploadedImageSize() const;

  // Frames dropped because a hand-over was pending.
  std::int64_t droppedFrameCount() const { return dropped_.load(); }
  // Whether a hand-over is pending (the semaphore is taken).
  bool isHandOverPending();

 private:
  std::atomic<double> width_;
  std::atomic<double> height_;
  std::binary_semaphore dataUpdateSemaphore_{1};
  std::atomic<std::int64_t> dropped_{0};
  std::vector<std::shared_ptr<media::GPUInput>> handOverTargets_;
  std::vector<int> handOverIndices_;
};
