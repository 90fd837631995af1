#pragma once
// The gift sound of the process: plays the sound file "1.wav" once per call. Main queue.
#include <cstdint>
#include <optional>

class KWLPlayGiftAudio {
 public:
  static KWLPlayGiftAudio& shareInstance();
  // Plays the gift sound once; the play's id, or nothing when the file is missing.
  std::optional<std::uint64_t> playAudioFile();
  // The last play, while it may still sound.
  std::optional<std::uint64_t> player() const { return player_; }

 private:
  KWLPlayGiftAudio() = default;
  std::optional<std::uint64_t> player_;
};
