#pragma once
// What the capture outputs share: the sample-buffer handler and the queue it runs on.
// Any thread.
#include <functional>
#include <memory>
#include <mutex>

namespace foundation {
class DispatchQueue;
}

namespace media {

struct SampleBuffer;

class CaptureDataOutput {
 public:
  using Handler = std::function<void(std::shared_ptr<SampleBuffer>)>;
  void setSampleBufferDelegate(Handler handler, std::shared_ptr<foundation::DispatchQueue> queue);

 protected:
  ~CaptureDataOutput() = default;
  // The handler and its queue as they are now; false while either is missing.
  bool currentDelegate(Handler& handler, std::shared_ptr<foundation::DispatchQueue>& queue);

 private:
  std::mutex mutex_;
  Handler handler_;
  std::shared_ptr<foundation::DispatchQueue> queue_;
};

}  // namespace media
