#include "platform/media/MicrophoneCapture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/Microphone.h"
#include "platform/media/MicrophoneTap.h"
#include "platform/media/SampleBuffer.h"

namespace media {

MicrophoneCapture::MicrophoneCapture(std::shared_ptr<Microphone> microphone, std::size_t blockSamples)
    : microphone_(std::move(microphone)), blockSamples_(std::max<std::size_t>(blockSamples, 1)) {}

MicrophoneCapture::~MicrophoneCapture() { stopRunning(); }

void MicrophoneCapture::startRunning(std::function<void(std::shared_ptr<SampleBuffer>)> output) {
  if (!microphone_ || running_.exchange(true)) return;
  tap_ = MicrophoneTap::open(microphone_);
  thread_ = std::thread([this, output = std::move(output)] {
    foundation::setCurrentThreadName("Audio Capture Queue");
    const int rate = std::max(microphone_->sampleRate(), 1);
    std::int64_t samplesRead = 0;
    while (true) {
      std::vector<std::int16_t> block(blockSamples_);
      if (!tap_->read(block.data(), block.size())) {
        if (running_.load()) {
          foundation::logWarning("MicrophoneCapture", "the microphone gave no more sound; audio capture ends");
        }
        break;
      }
      auto sample = SampleBuffer::audio(std::move(block), rate, 1, samplesRead * 1'000'000 / rate);
      sample->durationUs = static_cast<std::int64_t>(blockSamples_) * 1'000'000 / rate;
      samplesRead += static_cast<std::int64_t>(blockSamples_);
      if (output) output(std::move(sample));
    }
  });
}

void MicrophoneCapture::stopRunning() {
  running_.store(false);
  if (tap_) tap_->finish();
  if (thread_.joinable()) thread_.join();
  tap_.reset();
}

}  // namespace media
