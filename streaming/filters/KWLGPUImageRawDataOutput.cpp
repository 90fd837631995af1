/*
 * Forwards each frame to the base class, then locks and unlocks its framebuffer without reading.
 */
#include "streaming/filters/KWLGPUImageRawDataOutput.h"

void KWLGPUImageRawDataOutput::newFrameReadyAtTime(std::int64_t frameTimeUs, int textureIndex) {
  media::GPURawDataOutput::newFrameReadyAtTime(frameTimeUs, textureIndex);
  lockFramebufferForReading();
  unlockFramebufferAfterReading();
}
