#pragma once
// A capture session's audio output: every block the session reads from its microphone is
// handed to the handler on the output's queue, in order; audio is never dropped. Any thread.
#include <functional>
#include <memory>
#include <mutex>

namespace foundation {
class DispatchQueue;
}

namespace media {

struct SampleBuffer;

class CaptureAudioDataOutput {
 public:
  using Handler = std::function<void(std::shared_ptr<SampleBuffer>)>;
  void setSampleBufferDelegate(Handler handler, std::shared_ptr<foundation::DispatchQueue> queue);

  // Hands one block to the handler (the session calls this).
  void deliver(std::shared_ptr<SampleBuffer> sample);

 private:
  std::mutex mutex_;
  Handler handler_;
  std::shared_ptr<foundation::DispatchQueue> queue_;
};

}  // namespace media
