/*
 * Passes each block on as a queued task; with no handler or queue set the block is discarded,
 * since nothing is kept for later.
 */
#include "platform/media/CaptureAudioDataOutput.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/SampleBuffer.h"

namespace media {

void CaptureAudioDataOutput::deliver(std::shared_ptr<SampleBuffer> sample) {
  Handler handler;
  std::shared_ptr<foundation::DispatchQueue> queue;
  if (!currentDelegate(handler, queue)) return;
  queue->async([handler = std::move(handler), sample = std::move(sample)]() mutable { handler(std::move(sample)); });
}

}  // namespace media
