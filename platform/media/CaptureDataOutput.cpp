/*
 * Holds the handler and queue as a pair under one mutex and gives out copies, so the handler runs
 * unlocked and may itself set a new delegate.
 */
#include "platform/media/CaptureDataOutput.h"

#include "platform/foundation/DispatchQueue.h"

namespace media {

void CaptureDataOutput::setSampleBufferDelegate(Handler handler, std::shared_ptr<foundation::DispatchQueue> queue) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  queue_ = std::move(queue);
}

bool CaptureDataOutput::currentDelegate(Handler& handler, std::shared_ptr<foundation::DispatchQueue>& queue) {
  std::lock_guard lock(mutex_);
  handler = handler_;
  queue = queue_;
  return handler && queue;
}

}  // namespace media
