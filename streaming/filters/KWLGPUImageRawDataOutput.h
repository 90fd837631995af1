#pragma once
// A raw-data end stage of the GPU chain that takes each frame and reads nothing (nothing in
// the app creates it). GPUInput calls: the pipeline's processing queue.
#include "platform/media/gl/GPURawDataOutput.h"

class KWLGPUImageRawDataOutput : public media::GPURawDataOutput {
 public:
  KWLGPUImageRawDataOutput(media::GPUSize imageSize, bool resultsInBGRAFormat)
      : media::GPURawDataOutput(imageSize, resultsInBGRAFormat) {}

  void newFrameReadyAtTime(std::int64_t frameTimeUs, int textureIndex) override;
};
