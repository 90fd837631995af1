/*
 * Draws each input texture into an output framebuffer and copies the pixels to memory only when
 * they are asked for. The input framebuffer must be set before newFrameReadyAtTime, which draws
 * it, gives it back and runs the block, from which rawBytesForImage can be called. Both
 * framebuffers are held through lock and unlock calls that have to stay paired.
 */
#include "platform/media/gl/GPURawDataOutput.h"

#include <GLES2/gl2.h>

#include "platform/foundation/Log.h"
#include "platform/media/gl/GLProgram.h"
#include "platform/media/gl/GPUFramebuffer.h"
#include "platform/media/gl/GPUFramebufferCache.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "platform/media/gl/GPUShaders.h"

namespace media {

namespace {
// The corner order must match the pairs of textureCoordinatesForRotation, or the picture is
// twisted.
constexpr float kImageVertices[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
}

GPURawDataOutput::GPURawDataOutput(GPUSize imageSize, bool bgra) : imageSize_(imageSize) {
  auto& context = GPUProcessingContext::sharedImageProcessingContext();
  // Runs synchronously so that the members are set when the constructor returns. With no context
  // or a failed link program_ stays null, and later frames are not drawn.
  context.runSynchronously([&] {
    if (!context.isValid()) return;
    context.useAsCurrentContext();
    auto program = context.programForVertexShaderString(
        kGPUVertexShaderString(), bgra ? kGPUColorSwizzlingFragmentShaderString() : kGPUPassthroughFragmentShaderString());
    // The program comes from the shared cache, so an earlier stage may have linked it already;
    // then only the locations are looked up.
    if (!program->isInitialized()) {
      program->addAttribute("position");
      program->addAttribute("inputTextureCoordinate");
      if (!program->link()) {
        foundation::logWarning("GPURawDataOutput", "program did not link: " + program->programLog());
        return;
      }
    }
    program_ = std::move(program);
    positionAttribute_ = program_->attributeIndex("position");
    textureCoordinateAttribute_ = program_->attributeIndex("inputTextureCoordinate");
    inputTextureUniform_ = program_->uniformIndex("inputImageTexture");
  });
}

GPURawDataOutput::~GPURawDataOutput() {
  GPUProcessingContext::sharedImageProcessingContext().runSynchronously([&] {
    if (firstInputFramebuffer_) firstInputFramebuffer_->unlock();
    if (outputFramebuffer_) outputFramebuffer_->unlock();
  });
}

void GPURawDataOutput::setInputFramebuffer(std::shared_ptr<GPUFramebuffer> framebuffer, int) {
  // A framebuffer still held here was set but not drawn, since newFrameReadyAtTime takes it out.
  if (firstInputFramebuffer_) firstInputFramebuffer_->unlock();
  firstInputFramebuffer_ = std::move(framebuffer);
  if (firstInputFramebuffer_) firstInputFramebuffer_->lock();
}

void GPURawDataOutput::setInputSize(GPUSize size, int) {
  inputSize_ = size;
  // An empty size leaves the last usable imageSize_ in place. With RotateRight, an input of 1920
  // by 1080 gives an image of 1080 by 1920.
  if (!sizeFollowsInput_ || size.isEmpty()) return;
  imageSize_ = rotationSwapsWidthAndHeight(inputRotation_) ? GPUSize{size.height, size.width} : size;
}

void GPURawDataOutput::setInputRotation(GPURotationMode rotation, int) {
  inputRotation_ = rotation;
  // Works the image size out again from the remembered input size, so size and rotation may arrive
  // in either order.
  setInputSize(inputSize_, 0);
}

void GPURawDataOutput::newFrameReadyAtTime(std::int64_t, int) {
  auto& context = GPUProcessingContext::sharedImageProcessingContext();
  // Taking the input out of the member means that a second call without a new framebuffer returns
  // early.
  auto input = std::move(firstInputFramebuffer_);
  firstInputFramebuffer_.reset();
  if (!input) return;
  if (program_ && !imageSize_.isEmpty()) {
    context.setContextShaderProgram(program_.get());
    // This unlock and the destructor's pair with the fetch below, after which no lock is taken
    // here.
    if (outputFramebuffer_) outputFramebuffer_->unlock();
    outputFramebuffer_ = context.framebufferCache().fetchFramebufferForSize(imageSize_, GPUTextureOptions{}, false);
    outputFramebuffer_->activateFramebuffer();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, input->texture());
    // The sampler's value is the number of the texture unit, so 4 has to match GL_TEXTURE4.
    glUniform1i(inputTextureUniform_, 4);
    glEnableVertexAttribArray(static_cast<GLuint>(positionAttribute_));
    glEnableVertexAttribArray(static_cast<GLuint>(textureCoordinateAttribute_));
    // These pointers are to client memory that GL reads during glDrawArrays; both arrays are
    // static, so they outlive the call.
    glVertexAttribPointer(static_cast<GLuint>(positionAttribute_), 2, GL_FLOAT, GL_FALSE, 0, kImageVertices);
    glVertexAttribPointer(static_cast<GLuint>(textureCoordinateAttribute_), 2, GL_FLOAT, GL_FALSE, 0,
                          textureCoordinatesForRotation(inputRotation_).data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    bytesRead_ = false;
  }
  input->unlock();
  // The block also runs when nothing was drawn; rawBytesForImage then gives the earlier pixels, or
  // null if there were none.
  if (newFrameAvailableBlock) newFrameAvailableBlock();
}

const std::uint8_t* GPURawDataOutput::rawBytesForImage() {
  if (!outputFramebuffer_) return nullptr;
  if (!bytesRead_) {
    auto& context = GPUProcessingContext::sharedImageProcessingContext();
    context.useAsCurrentContext();
    // A 640 by 480 image takes 2560 * 480 = 1228800 bytes. Rows are multiples of 4 bytes, so the
    // pack alignment adds no padding.
    bytes_.resize(static_cast<std::size_t>(bytesPerRowInOutput()) * static_cast<std::size_t>(imageSize_.pixelHeight()));
    outputFramebuffer_->activateFramebuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, imageSize_.pixelWidth(), imageSize_.pixelHeight(), GL_RGBA, GL_UNSIGNED_BYTE, bytes_.data());
    bytesRead_ = true;
  }
  // The pointer leads into bytes_, which the read of a later frame overwrites and may reallocate.
  return bytes_.data();
}

void GPURawDataOutput::lockFramebufferForReading() {
  if (outputFramebuffer_) outputFramebuffer_->lock();
}

void GPURawDataOutput::unlockFramebufferAfterReading() {
  if (outputFramebuffer_) outputFramebuffer_->unlock();
}

}  // namespace media
