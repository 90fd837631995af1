#pragma once
// A capture session's audio output: every block the session reads from its microphone is
// handed to the handler on the output's queue, in order; audio is never dropped. Any thread.
#include "platform/media/CaptureDataOutput.h"

namespace media {

class CaptureAudioDataOutput : public CaptureDataOutput {
 public:
  // Hands one block to the handler (the session calls this).
  void deliver(std::shared_ptr<SampleBuffer> sample);
};

}  // namespace media
