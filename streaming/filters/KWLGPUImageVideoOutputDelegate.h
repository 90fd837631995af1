#pragma once
// Receives every frame of the GPU chain's video output, on the output's own queue. The
// delegate owns the sample buffer from then on.
#include <memory>

namespace media {
struct SampleBuffer;
}

class KWLGPUImageVideoOutputDelegate {
 public:
  virtual ~KWLGPUImageVideoOutputDelegate() = default;
  virtual void dataOutput(std::shared_ptr<media::SampleBuffer>) {}
};
