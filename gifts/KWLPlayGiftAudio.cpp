/*
 * Plays the gift sound through one process-wide instance, which keeps the latest play's id.
 */
#include "gifts/KWLPlayGiftAudio.h"

#include "room/KWLRoomSound.h"

KWLPlayGiftAudio& KWLPlayGiftAudio::shareInstance() {
  static KWLPlayGiftAudio instance;
  return instance;
}

std::optional<std::uint64_t> KWLPlayGiftAudio::playAudioFile() {
  player_ = kwl_playRoomSound("1");
  return player_;
}
