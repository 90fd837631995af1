#pragma once
// Plays short WAV sounds: through SDL audio when an output device opens, otherwise only
// recorded. Every play is recorded as (path, clock time) so a caller or test can see what
// was played and when, with or without a device. Names are plain file names resolved in one
// sounds folder; anything that could leave that folder ("../x", "a/b") is refused.
// Any thread; playback runs on SDL's audio thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Clock.h"

namespace media {

struct PlayedSound {
  std::string path;
  foundation::TimePoint time;
};

class SoundPlayer {
 public:
  static SoundPlayer& shared();

  // The folder that plain sound names are looked up in.
  void setSoundsDirectory(std::string directory);
  std::string soundsDirectory() const;
  // Switches device output on or off (off: plays are only recorded). On by default.
  void setOutputEnabled(bool enabled);

  // Whether a name is a plain file name: letters, digits, '_', '-' and '.', not starting
  // with '.', at most 64 bytes.
  static bool isPlainName(std::string_view name);
  // The file of a plain sound name with this extension, if it exists.
  std::optional<std::string> pathForSound(std::string_view name, std::string_view extension) const;

  // Plays the named sound once; false when the name is refused or the file is missing.
  // The returned id stops it early.
  std::optional<std::uint64_t> playSound(std::string_view name, std::string_view extension = "wav");
  void stop(std::uint64_t id);

  std::vector<PlayedSound> playedSounds() const;
  void clearPlayedSounds();

  ~SoundPlayer();

 private:
  SoundPlayer();
  bool openDevice();  // under lock_

  mutable std::mutex lock_;
  std::string directory_;
  bool outputEnabled_ = true;
  bool deviceTried_ = false;
  std::uint32_t device_ = 0;
  std::uint64_t nextId_ = 1;
  std::uint64_t playingId_ = 0;
  std::vector<PlayedSound> played_;
};

}  // namespace media
