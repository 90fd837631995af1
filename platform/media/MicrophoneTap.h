#pragma once
// One consumer's view of a shared microphone. A microphone has one reader thread
// ("Microphone Reader") while any tap on it is open; that thread reads blocks of
// kBlockSamples and hands every block to every open tap, so two consumers (the audio
// queue and a capture session's audio output) each hear the whole sound instead of
// taking turns, and the microphone itself is read by one thread only.
//
// A tap hears the blocks read after it was opened. The reader keeps at most
// kMaxBufferedSamples waiting in any tap: a consumer that falls that far behind holds the
// reader (and so the others) back rather than losing sound. finish() ends a tap after
// the read in progress, whose block it still receives, so every block read while a tap
// was open reaches it; with no tap left listening the microphone is not read at all.
//
// Threads: read() from the consumer's one thread; finish() and destruction from any.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/media/Microphone.h"

namespace media {

class MicrophoneReader;

class MicrophoneTap final : public Microphone {
 public:
  static constexpr std::size_t kBlockSamples = 1024;
  static constexpr std::size_t kMaxBufferedSamples = 32 * kBlockSamples;

  // A new tap on `microphone` (nullptr for none).
  static std::shared_ptr<MicrophoneTap> open(std::shared_ptr<Microphone> microphone);
  ~MicrophoneTap() override;
  MicrophoneTap(const MicrophoneTap&) = delete;
  MicrophoneTap& operator=(const MicrophoneTap&) = delete;

  int sampleRate() const override { return sampleRate_; }
  // Waits for `count` samples; false once the tap is finished (or the microphone has
  // nothing more) and fewer than `count` are left, and for more than kMaxBufferedSamples.
  bool read(std::int16_t* out, std::size_t count) override;
  void finish();

 private:
  friend class MicrophoneReader;
  MicrophoneTap(std::shared_ptr<MicrophoneReader> reader, int sampleRate);

  std::shared_ptr<MicrophoneReader> reader_;
  int sampleRate_;
};

}  // namespace media
