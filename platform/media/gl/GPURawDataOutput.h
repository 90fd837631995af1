#pragma once
// An end stage that renders its input at a fixed size and lets its owner read the pixels
// back as BGRA (or RGBA) rows. newFrameAvailableBlock runs on the shared processing
// context's queue after each frame; rawBytesForImage and the lock/unlock pair belong on
// that queue too (inside the block, or through runSynchronously). As the preview of a
// chain it carries the fill mode its view is to show the picture with (any thread); a
// preview sized to follow its input renders each picture at the input's own size (turned
// with the input rotation), so the view can fit or fill it without stretching it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/media/gl/GPUInput.h"

namespace media {

class GLProgram;

class GPURawDataOutput : public GPUInput {
 public:
  GPURawDataOutput(GPUSize imageSize, bool bgra);
  ~GPURawDataOutput() override;

  std::function<void()> newFrameAvailableBlock;

  // The pixels of the latest frame, bytesPerRowInOutput() apart; read on first use per frame.
  const std::uint8_t* rawBytesForImage();
  int bytesPerRowInOutput() const { return imageSize_.pixelWidth() * 4; }
  GPUSize imageSize() const { return imageSize_; }
  void lockFramebufferForReading();
  void unlockFramebufferAfterReading();
  GPUFillMode fillMode() const { return fillMode_.load(); }
  void setFillMode(GPUFillMode mode) { fillMode_.store(mode); }
  // Set before the chain runs (processing queue afterwards).
  void setSizeFollowsInput(bool follows) { sizeFollowsInput_ = follows; }

  // GPUInput
  void newFrameReadyAtTime(std::int64_t frameTimeUs, int textureIndex) override;
  void setInputFramebuffer(std::shared_ptr<GPUFramebuffer> framebuffer, int textureIndex) override;
  void setInputSize(GPUSize size, int) override;
  void setInputRotation(GPURotationMode rotation, int) override;
  GPUSize maximumOutputSize() override { return imageSize_; }

 private:
  GPUSize imageSize_;
  GPURotationMode inputRotation_ = GPURotationMode::NoRotation;
  bool sizeFollowsInput_ = false;
  GPUSize inputSize_;
  std::shared_ptr<GLProgram> program_;
  int positionAttribute_ = -1, textureCoordinateAttribute_ = -1, inputTextureUniform_ = -1;
  std::shared_ptr<GPUFramebuffer> firstInputFramebuffer_;
  std::shared_ptr<GPUFramebuffer> outputFramebuffer_;
  std::vector<std::uint8_t> bytes_;
  bool bytesRead_ = false;
  std::atomic<GPUFillMode> fillMode_{GPUFillMode::PreserveAspectRatio};
};

}  // namespace media
