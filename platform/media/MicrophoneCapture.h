#pragma once
// Listens to a microphone through a tap of its own (MicrophoneTap.h) on its own thread
// ("Audio Capture Queue") in blocks of mono samples and hands each block on as an audio
// sample buffer, stamped from the samples heard before it (the first block at 0). Stops
// when stopRunning is called (after the read in progress, whose block is still handed on)
// or the microphone has nothing more. startRunning/stopRunning: one controlling thread.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace media {

class Microphone;
class MicrophoneTap;
struct SampleBuffer;

class MicrophoneCapture {
 public:
  static constexpr std::size_t kBlockSamples = 1024;

  explicit MicrophoneCapture(std::shared_ptr<Microphone> microphone, std::size_t blockSamples = kBlockSamples);
  ~MicrophoneCapture();
  MicrophoneCapture(const MicrophoneCapture&) = delete;
  MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

  void startRunning(std::function<void(std::shared_ptr<SampleBuffer>)> output);
  void stopRunning();

 private:
  std::shared_ptr<Microphone> microphone_;
  std::size_t blockSamples_;
  std::atomic<bool> running_{false};
  std::shared_ptr<MicrophoneTap> tap_;  // while running; made before the thread
  std::thread thread_;
};

}  // namespace media
