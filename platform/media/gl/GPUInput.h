#pragma once
// What a stage that takes frames offers to the stage before it. Upstream stages call these
// on the shared processing context's queue, per frame in this order: setInputSize,
// setInputFramebuffer (the target locks it while it needs it), newFrameReadyAtTime.
#include <cstdint>
#include <memory>

#include "platform/media/gl/GPUTypes.h"

namespace media {

class GPUFramebuffer;

class GPUInput {
 public:
  virtual ~GPUInput() = default;
  virtual void newFrameReadyAtTime(std::int64_t frameTimeUs, int textureIndex) = 0;
  virtual void setInputFramebuffer(std::shared_ptr<GPUFramebuffer> framebuffer, int textureIndex) = 0;
  virtual int nextAvailableTextureIndex() { return 0; }
  virtual void setInputSize(GPUSize size, int textureIndex) = 0;
  virtual void setInputRotation(GPURotationMode rotation, int textureIndex) = 0;
  virtual GPUSize maximumOutputSize() { return {}; }
  virtual void endProcessing() {}
  virtual bool shouldIgnoreUpdatesToThisTarget() { return false; }
  virtual bool wantsMonochromeInput() { return false; }
  virtual void setCurrentlyReceivingMonochromeInput(bool) {}
};

}  // namespace media
