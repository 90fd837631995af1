#pragma once
// A single-input filter stage: renders its input texture through a program made of a vertex
// and a fragment program text into a framebuffer from the cache, and hands that on to its
// targets. Uniform settings are registered per uniform and applied again whenever the
// program is made active. Constructed on any thread (the GL set-up runs synchronously on the
// shared processing context's queue); the GPUInput calls arrive on that queue; the uniform
// setters may be called from any thread and run on that queue.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/gl/GPUInput.h"
#include "platform/media/gl/GPUOutput.h"

namespace media {

class GLProgram;

class GPUFilter : public GPUOutput, public GPUInput {
 public:
  GPUFilter(const std::string& vertexShader, const std::string& fragmentShader);
  ~GPUFilter() override;

  // Null when the program did not link (or there is no GL); the stage then draws nothing.
  GLProgram* filterProgram() const { return program_.get(); }
  const std::string& programLog() const { return programLog_; }
  int uniformIndex(const std::string& name) const;

  void setFloat(float value, const std::string& uniformName);
  void setFloatVec4(const std::array<float, 4>& value, int uniform, GLProgram* program);
  // Keeps `apply` for `uniform` (replacing an earlier one) and runs it now; the stage runs
  // it again each time it makes `program` active. Call on the processing queue.
  void setAndExecuteUniformStateCallbackAtIndex(int uniform, GLProgram* program, std::function<void()> apply);
  void setUniformsForProgramAtIndex(int programIndex);

  // GPUInput
  void newFrameReadyAtTime(std::int64_t frameTimeUs, int textureIndex) override;
  void setInputFramebuffer(std::shared_ptr<GPUFramebuffer> framebuffer, int textureIndex) override;
  void setInputSize(GPUSize size, int textureIndex) override;
  void setInputRotation(GPURotationMode rotation, int textureIndex) override;
  GPUSize maximumOutputSize() override { return {}; }

  GPUSize sizeOfFBO() const { return inputTextureSize_; }
  GPUSize outputFrameSize() const { return inputTextureSize_; }
  // How many frames the stage has rendered.
  std::int64_t renderedFrameCount() const { return rendered_; }

 protected:
  virtual void renderToTextureWithVertices(const float* vertices, const float* textureCoordinates);
  void informTargetsAboutNewFrameAtTime(std::int64_t frameTimeUs);
  // For stages that draw their frame themselves instead of through the call above.
  void countRenderedFrame() { ++rendered_; }

  std::shared_ptr<GPUFramebuffer> firstInputFramebuffer_;
  GPUSize inputTextureSize_;
  GPURotationMode inputRotation_ = GPURotationMode::NoRotation;
  std::shared_ptr<GLProgram> program_;
  std::string programLog_;
  int positionAttribute_ = -1;
  int textureCoordinateAttribute_ = -1;
  int inputTextureUniform_ = -1;

 private:
  std::map<int, std::function<void()>> uniformStateRestorationBlocks_;
  std::vector<std::shared_ptr<GPUInput>> handOverTargets_;
  std::vector<int> handOverIndices_;
  std::int64_t rendered_ = 0;
};

}  // namespace media
