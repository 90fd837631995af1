/*
 * Both calls go to one shared player, whose sounds folder is filled in from the resource bundle by
 * a play that finds it empty.
 */
#include "room/KWLRoomSound.h"

#include "app/core/KWLResourceBundle.h"
#include "platform/media/SoundPlayer.h"

std::optional<std::uint64_t> kwl_playRoomSound(std::string_view name) {
  auto& player = media::SoundPlayer::shared();
  if (player.soundsDirectory().empty()) player.setSoundsDirectory(KWLResourceBundle::pathForResource("sounds"));
  return player.playSound(name, "wav");
}

void kwl_stopRoomSound(std::uint64_t id) { media::SoundPlayer::shared().stop(id); }
