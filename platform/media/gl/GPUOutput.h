#pragma once
// A stage that hands frames on: an ordered list of targets, each with the texture index it
// was added at, the stage's current output framebuffer and the options of the textures it
// outputs. Target changes run on the shared processing context's queue, so they never race
// with a frame being handed on. Any thread.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/gl/GPUTypes.h"

namespace media {

class GPUFramebuffer;
class GPUInput;

class GPUOutput {
 public:
  GPUOutput();
  virtual ~GPUOutput();
  GPUOutput(const GPUOutput&) = delete;
  GPUOutput& operator=(const GPUOutput&) = delete;

  void addTarget(std::shared_ptr<GPUInput> target);
  void addTarget(std::shared_ptr<GPUInput> target, int textureIndex);
  void removeTarget(const std::shared_ptr<GPUInput>& target);
  void removeAllTargets();
  std::vector<std::shared_ptr<GPUInput>> targets() const;
  std::vector<int> targetTextureIndices() const;

  std::shared_ptr<GPUFramebuffer> framebufferForOutput() const;
  void removeOutputFramebuffer();

  const GPUTextureOptions& outputTextureOptions() const { return outputTextureOptions_; }
  void setOutputTextureOptions(const GPUTextureOptions& options) { outputTextureOptions_ = options; }

 protected:
  // The target list as it stands, for handing a frame on (on the processing queue).
  void targetsSnapshot(std::vector<std::shared_ptr<GPUInput>>& targets, std::vector<int>& indices) const;
  void setOutputFramebuffer(std::shared_ptr<GPUFramebuffer> framebuffer);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<GPUInput>> targets_;
  std::vector<int> targetTextureIndices_;
  std::shared_ptr<GPUFramebuffer> outputFramebuffer_;
  GPUTextureOptions outputTextureOptions_;
};

}  // namespace media
