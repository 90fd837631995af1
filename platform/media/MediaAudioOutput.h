#pragma once
// Where a player's decoded sound goes: interleaved signed 16-bit stereo at a fixed rate,
// queued ahead of the listener, with the amount still queued as the player's audio clock.
// SDL's audio output when a device opens; otherwise a null sink that consumes the sound at
// the same pace without playing it, so playback is clocked the same way either way.
//
// Threads: one feeding thread calls queue, pause and queuedSeconds; create from any.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace media {

enum class MediaAudioOutputKind { Automatic = 0, Null = 1 };

class MediaAudioOutput {
 public:
  virtual ~MediaAudioOutput() = default;
  // An output for `sampleRate` Hz stereo: SDL's when `kind` is Automatic and a device
  // opens (the environment's KWL_AUDIO_OUTPUT=null forbids it), else the null sink.
  static std::unique_ptr<MediaAudioOutput> open(MediaAudioOutputKind kind, int sampleRate);
  // A sink that plays nothing and drains in real time.
  static std::unique_ptr<MediaAudioOutput> makeNull(int sampleRate);

  virtual void queue(const std::uint8_t* samples, std::size_t bytes) = 0;
  // Seconds of sound queued and not yet played.
  virtual double queuedSeconds() = 0;
  virtual void setPaused(bool paused) = 0;
  virtual int sampleRate() const = 0;
  // "sdl" or "null".
  virtual std::string name() const = 0;
};

}  // namespace media
