/*
 * Uploads BGRA frames into cached textures and passes them down the chain in two separate steps.
 * uploadBytes swaps in a new output framebuffer and waits for the processing queue;
 * processDataForTimestamp then posts a hand-over that gives the current framebuffer to the
 * targets. A binary semaphore, held from posting until the hand-over ends, limits the queue to one
 * waiting frame.
 */
#include "streaming/filters/KWLGPUImageRawDataInput.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "platform/media/gl/GPUFramebuffer.h"
#include "platform/media/gl/GPUFramebufferCache.h"
#include "platform/media/gl/GPUInput.h"
#include "platform/media/gl/GPUProcessingContext.h"

#ifndef GL_UNPACK_ROW_LENGTH_EXT
#define GL_UNPACK_ROW_LENGTH_EXT 0x0CF2
#endif

KWLGPUImageRawDataInput::KWLGPUImageRawDataInput(media::GPUSize size) : width_(size.width), height_(size.height) {}

KWLGPUImageRawDataInput::~KWLGPUImageRawDataInput() {
  // A hand-over already posted refers to this stage: let it finish first.
  auto& context = media::GPUProcessingContext::sharedImageProcessingContext();
  context.runSynchronously([&] {
    if (auto framebuffer = framebufferForOutput()) framebuffer->unlock();
    removeOutputFramebuffer();
  });
}

media::GPUSize KWLGPUImageRawDataInput::uploadedImageSize() const { return {width_.load(), height_.load()}; }

void KWLGPUImageRawDataInput::updateDataFromBytes(const std::uint8_t* bytes, media::GPUSize size, int bytesPerRow) {
  width_.store(size.width);
  height_.store(size.height);
  uploadBytes(bytes, bytesPerRow);
}

void KWLGPUImageRawDataInput::uploadBytes(const std::uint8_t* bytes, int bytesPerRow) {
  const media::GPUSize size = uploadedImageSize();
  if (!bytes || size.isEmpty()) return;
  const int width = size.pixelWidth(), height = size.pixelHeight();
  // For a width of 1080 the least accepted stride is 4320 bytes; 0 stands for packed rows.
  if (bytesPerRow != 0 && bytesPerRow < width * 4) return;  // rows would overlap: refuse
  auto& context = media::GPUProcessingContext::sharedImageProcessingContext();
  // On the processing queue: the context is used by one thread at a time, and the swap of
  // the output framebuffer cannot race with a hand-over reading it.
  context.runSynchronously([&] {
    if (!context.isValid() || !context.useAsCurrentContext()) return;
    auto framebuffer = context.framebufferCache().fetchFramebufferForSize(size, outputTextureOptions(), true);
    // The previous framebuffer is released only once its successor has been fetched, so the two
    // are distinct while both are locked.
    if (auto previous = framebufferForOutput()) previous->unlock();
    setOutputFramebuffer(framebuffer);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, framebuffer->texture());
    const bool padded = bytesPerRow != 0 && bytesPerRow != width * 4;
    // GL counts the row length in pixels: a stride of 4352 bytes becomes 1088.
    if (padded) glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, bytesPerRow / 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GLES takes BGRA bytes only into BGRA storage; it samples as RGBA all the same.
    if (framebuffer->textureStorageDefined()) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bytes);
    } else {
      // The first upload into a framebuffer defines its storage; later ones only replace the
      // pixels.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bytes);
      framebuffer->setTextureStorageDefined(true);
    }
    // Unpack state belongs to the context and would skew later uploads if left set.
    if (padded) glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, 0);
  });
}

bool KWLGPUImageRawDataInput::isHandOverPending() {
  // The probe takes the semaphore without waiting and gives it straight back.
  if (!dataUpdateSemaphore_.try_acquire()) return true;
  dataUpdateSemaphore_.release();
  return false;
}

void KWLGPUImageRawDataInput::processDataForTimestamp(std::int64_t frameTimeUs) {
  if (!dataUpdateSemaphore_.try_acquire()) {
    dropped_.fetch_add(1);
    return;
  }
  auto& context = media::GPUProcessingContext::sharedImageProcessingContext();
  context.runAsynchronously([this, frameTimeUs] {
    const media::GPUSize size = outputImageSize();
    // Read when the block runs, so an upload made after posting is the one handed over.
    auto framebuffer = framebufferForOutput();
    if (framebuffer) {
      targetsSnapshot(handOverTargets_, handOverIndices_);
      for (std::size_t i = 0; i < handOverTargets_.size(); ++i) {
        auto& target = *handOverTargets_[i];
        // Size and framebuffer come before the frame call, because a target such as the video
        // output takes its framebuffer there.
        target.setInputSize(size, handOverIndices_[i]);
        target.setInputFramebuffer(framebuffer, handOverIndices_[i]);
        target.newFrameReadyAtTime(frameTimeUs, handOverIndices_[i]);
      }
      // Drops the references, so an unlinked target is not kept alive until the next frame.
      handOverTargets_.clear();
    }
    // Released even when there was no framebuffer; otherwise every later frame would be dropped.
    dataUpdateSemaphore_.release();
  });
}
