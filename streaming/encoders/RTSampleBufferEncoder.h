#pragma once
// Something that takes camera sample buffers and encodes them.
namespace media {
struct SampleBuffer;
}

class RTSampleBufferEncoder {
 public:
  virtual ~RTSampleBufferEncoder() = default;
  virtual bool encodeSampleBuffer(const media::SampleBuffer& sample) = 0;
};
