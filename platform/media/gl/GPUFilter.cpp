/*
 * Draws one input texture through a program into a framebuffer fetched from the shared context's
 * cache, then passes the result to the targets. Upstream stores size and framebuffer first;
 * newFrameReadyAtTime then draws and hands over. Locks carry ownership along this path: the input
 * is locked when stored and unlocked after the draw, and the output keeps its fetch lock until the
 * targets have taken theirs. Uniform settings are stored as callbacks and replayed before each
 * draw.
 */
#include "platform/media/gl/GPUFilter.h"

#include <GLES2/gl2.h>

#include "platform/foundation/Log.h"
#include "platform/media/gl/GLProgram.h"
#include "platform/media/gl/GPUFramebuffer.h"
#include "platform/media/gl/GPUFramebufferCache.h"
#include "platform/media/gl/GPUProcessingContext.h"

namespace media {

namespace {
// Corners in triangle strip order: bottom left, bottom right, top left, top right, covering the
// whole viewport.
constexpr float kImageVertices[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
}

GPUFilter::GPUFilter(const std::string& vertexShader, const std::string& fragmentShader) {
  auto& context = GPUProcessingContext::sharedImageProcessingContext();
  context.runSynchronously([&] {
    if (!context.isValid()) {
      programLog_ = "no GL context: " + context.error();
      return;
    }
    context.useAsCurrentContext();
    auto program = context.programForVertexShaderString(vertexShader, fragmentShader);
    // The context can return a program that is already linked; its attribute indices are fixed by
    // then, so binding and linking are skipped.
    if (!program->isInitialized()) {
      program->addAttribute("position");
      program->addAttribute("inputTextureCoordinate");
      if (!program->link()) {
        programLog_ = program->programLog() + program->fragmentShaderLog() + program->vertexShaderLog();
        foundation::logWarning("GPUFilter", "program did not link: " + programLog_);
        // program_ stays null here, which the setters and the renderer take as the sign to do
        // nothing.
        return;
      }
    }
    program_ = std::move(program);
    positionAttribute_ = program_->attributeIndex("position");
    textureCoordinateAttribute_ = program_->attributeIndex("inputTextureCoordinate");
    inputTextureUniform_ = program_->uniformIndex("inputImageTexture");
    context.setContextShaderProgram(program_.get());
    glEnableVertexAttribArray(static_cast<GLuint>(positionAttribute_));
    glEnableVertexAttribArray(static_cast<GLuint>(textureCoordinateAttribute_));
  });
}

// Gives back the lock on a frame that was stored but not drawn, and clears the context's current
// program if it is this one, so that the context does not keep a raw pointer to it.
GPUFilter::~GPUFilter() {
  auto& context = GPUProcessingContext::sharedImageProcessingContext();
  context.runSynchronously([&] {
    if (firstInputFramebuffer_) firstInputFramebuffer_->unlock();
    firstInputFramebuffer_.reset();
    if (context.currentShaderProgram() == program_.get()) context.setContextShaderProgram(nullptr);
  });
}

int GPUFilter::uniformIndex(const std::string& name) const {
  int index = -1;
  auto& context = GPUProcessingContext::sharedImageProcessingContext();
  context.runSynchronously([&] {
    if (!program_) return;
    context.useAsCurrentContext();
    index = program_->uniformIndex(name);
  });
  return index;
}

void GPUFilter::setFloat(float value, const std::string& uniformName) {
  auto& context = GPUProcessingContext::sharedImageProcessingContext();
  context.runSynchronously([&] {
    if (!program_) return;
    context.useAsCurrentContext();
    const int uniform = program_->uniformIndex(uniformName);
    context.setContextShaderProgram(program_.get());
    // The lambda copies its values because it is stored and run again on later frames, after this
    // call has returned.
    setAndExecuteUniformStateCallbackAtIndex(uniform, program_.get(), [uniform, value] { glUniform1f(uniform, value); });
  });
}

void GPUFilter::setFloatVec4(const std::array<float, 4>& value, int uniform, GLProgram* program) {
  auto& context = GPUProcessingContext::sharedImageProcessingContext();
  context.runSynchronously([&] {
    if (!program) return;
    context.setContextShaderProgram(program);
    setAndExecuteUniformStateCallbackAtIndex(uniform, program,
                                             [uniform, value] { glUniform4fv(uniform, 1, value.data()); });
  });
}

// A negative index is what the lookup gives for a name the program lacks, so it is ignored. The
// callback runs from the map because `apply` has been moved from. glUniform calls act on the
// program in use, so that program must be made current first.
void GPUFilter::setAndExecuteUniformStateCallbackAtIndex(int uniform, GLProgram*, std::function<void()> apply) {
  if (uniform < 0 || !apply) return;
  uniformStateRestorationBlocks_[uniform] = std::move(apply);
  uniformStateRestorationBlocks_[uniform]();
}

// Uniform values live in the GL program object, which other stages may share, so this stage's
// values are set again before it draws.
void GPUFilter::setUniformsForProgramAtIndex(int) {
  for (auto& [uniform, apply] : uniformStateRestorationBlocks_) apply();
}

void GPUFilter::setInputFramebuffer(std::shared_ptr<GPUFramebuffer> framebuffer, int) {
  if (firstInputFramebuffer_) firstInputFramebuffer_->unlock();  // a frame that was never drawn
  firstInputFramebuffer_ = std::move(framebuffer);
  if (firstInputFramebuffer_) firstInputFramebuffer_->lock();
}

// Uses the rotation stored at this moment, so the rotation has to be set before the size. With a
// rotation that swaps the sides, 1920x1080 is stored as 1080x1920, which is also the output size.
void GPUFilter::setInputSize(GPUSize size, int) {
  if (rotationSwapsWidthAndHeight(inputRotation_)) std::swap(size.width, size.height);
  inputTextureSize_ = size;
}

void GPUFilter::setInputRotation(GPURotationMode rotation, int) { inputRotation_ = rotation; }

void GPUFilter::newFrameReadyAtTime(std::int64_t frameTimeUs, int) {
  renderToTextureWithVertices(kImageVertices, textureCoordinatesForRotation(inputRotation_).data());
  informTargetsAboutNewFrameAtTime(frameTimeUs);
}

void GPUFilter::renderToTextureWithVertices(const float* vertices, const float* textureCoordinates) {
  auto& context = GPUProcessingContext::sharedImageProcessingContext();
  // Taking the input out of the member moves its lock into this call: each way out below unlocks
  // it once, and the next setInputFramebuffer finds nothing to release.
  auto input = std::move(firstInputFramebuffer_);
  firstInputFramebuffer_.reset();
  if (!program_ || !input || sizeOfFBO().isEmpty()) {
    if (input) input->unlock();
    return;
  }
  if (!context.setContextShaderProgram(program_.get())) {
    input->unlock();  // no context to draw with: nothing is drawn
    return;
  }
  // Comes back locked once for this stage; informTargetsAboutNewFrameAtTime releases that lock.
  auto output = context.framebufferCache().fetchFramebufferForSize(sizeOfFBO(), outputTextureOptions(), false);
  setOutputFramebuffer(output);
  output->activateFramebuffer();
  setUniformsForProgramAtIndex(0);
  // A framebuffer reused from the cache still holds its earlier pixels.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Selected after the fetch, since making a new framebuffer switches the active unit to 1. The
  // sampler uniform below names the same unit, 2.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, input->texture());
  glUniform1i(inputTextureUniform_, 2);
  glVertexAttribPointer(static_cast<GLuint>(positionAttribute_), 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glVertexAttribPointer(static_cast<GLuint>(textureCoordinateAttribute_), 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++rendered_;
  input->unlock();
}

void GPUFilter::informTargetsAboutNewFrameAtTime(std::int64_t frameTimeUs) {
  // Null when nothing was drawn, because each handover clears the output; targets then hear
  // nothing about this frame.
  auto output = framebufferForOutput();
  if (!output) return;
  targetsSnapshot(handOverTargets_, handOverIndices_);
  // Every participating target gets the framebuffer before the stage unlocks it; unlocking sooner
  // could send it back to the cache while still needed. Drawing waits for the second loop, so the
  // framebuffer can be reused as soon as the last target lets go.
  for (std::size_t i = 0; i < handOverTargets_.size(); ++i) {
    if (handOverTargets_[i]->shouldIgnoreUpdatesToThisTarget()) continue;
    handOverTargets_[i]->setInputSize(outputFrameSize(), handOverIndices_[i]);
    handOverTargets_[i]->setInputFramebuffer(output, handOverIndices_[i]);
  }
  // The targets hold their own locks now; the stage lets the framebuffer go.
  output->unlock();
  removeOutputFramebuffer();
  for (std::size_t i = 0; i < handOverTargets_.size(); ++i) {
    if (handOverTargets_[i]->shouldIgnoreUpdatesToThisTarget()) continue;
    handOverTargets_[i]->newFrameReadyAtTime(frameTimeUs, handOverIndices_[i]);
  }
  // Drops the references so that removed targets are not kept alive; the vector keeps its capacity
  // for the next frame.
  handOverTargets_.clear();
}

}  // namespace media
