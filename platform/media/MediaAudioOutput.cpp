/*
 * Gives a player a queue for decoded sound whose remaining length serves as its clock. The factory
 * tries an SDL device first and falls back to a sink that only counts time; both turn bytes into
 * seconds with the same frame size, so callers see the same behaviour.
 */
#include "platform/media/MediaAudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace media {

namespace {

constexpr int kBytesPerFrame = 4;  // two channels of 16 bits

class NullAudioOutput final : public MediaAudioOutput {
 public:
  explicit NullAudioOutput(int sampleRate) : rate_(sampleRate) {}

  void queue(const std::uint8_t*, std::size_t bytes) override {
    // Time already elapsed is charged to the old sound before the new is added. At 48000 Hz, 19200
    // bytes are 4800 frames, or 0.1 s.
    drain();
    queued_ += double(bytes) / kBytesPerFrame / rate_;
  }
  double queuedSeconds() override {
    drain();
    return queued_;
  }
  void setPaused(bool paused) override {
    // Settles the time up to now under the old state before switching.
    drain();
    paused_ = paused;
  }
  int sampleRate() const override { return rate_; }
  std::string name() const override { return "null"; }

 private:
  // Takes the time since the last call off the queue, not below zero: 0.5 s queued and 0.2 s later
  // leaves 0.3 s. The mark moves on while paused too, so a pause is not deducted on resuming. The
  // first call only sets the mark.
  void drain() {
    const auto now = std::chrono::steady_clock::now();
    if (!paused_ && started_) queued_ = std::max(0.0, queued_ - std::chrono::duration<double>(now - last_).count());
    last_ = now;
    started_ = true;
  }
  int rate_;
  double queued_ = 0;
  bool paused_ = false;
  bool started_ = false;
  std::chrono::steady_clock::time_point last_;
};

class SdlAudioOutput final : public MediaAudioOutput {
 public:
  // SDL opens devices paused, so playback has to be started here.
  SdlAudioOutput(SDL_AudioDeviceID device, int rate) : device_(device), rate_(rate) { SDL_PauseAudioDevice(device_, 0); }
  ~SdlAudioOutput() override { SDL_CloseAudioDevice(device_); }

  void queue(const std::uint8_t* samples, std::size_t bytes) override {
    SDL_QueueAudio(device_, samples, static_cast<Uint32>(bytes));
  }
  double queuedSeconds() override { return double(SDL_GetQueuedAudioSize(device_)) / kBytesPerFrame / rate_; }
  void setPaused(bool paused) override { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }
  int sampleRate() const override { return rate_; }
  std::string name() const override { return "sdl"; }

 private:
  SDL_AudioDeviceID device_;
  int rate_;
};

// SDL's audio subsystem, started once for the process (false when it has no driver).
bool sdlAudioAvailable() {
  static std::once_flag once;
  static bool available = false;
  // The outcome is kept for the life of the process; a failed start is not tried again.
  std::call_once(once, [] { available = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; });
  return available;
}

}  // namespace

std::unique_ptr<MediaAudioOutput> MediaAudioOutput::makeNull(int sampleRate) {
  // At least 1, since the rate is a divisor.
  return std::make_unique<NullAudioOutput>(std::max(1, sampleRate));
}

std::unique_ptr<MediaAudioOutput> MediaAudioOutput::open(MediaAudioOutputKind kind, int sampleRate) {
  sampleRate = std::max(1, sampleRate);
  const char* forced = std::getenv("KWL_AUDIO_OUTPUT");
  // The availability test comes last, so SDL is not started when the null sink is asked for.
  if (kind == MediaAudioOutputKind::Automatic && !(forced && std::strcmp(forced, "null") == 0) && sdlAudioAvailable()) {
    static std::mutex openMutex;
    std::lock_guard lock(openMutex);
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert to the device's own format, so the requested rate and
    // four bytes a frame stay right for the clock. With no callback set in the request, sound is
    // supplied through SDL_QueueAudio.
    if (const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); device != 0) {
      return std::make_unique<SdlAudioOutput>(device, sampleRate);
    }
  }
  return makeNull(sampleRate);
}

}  // namespace media
