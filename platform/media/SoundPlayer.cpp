#include "platform/media/SoundPlayer.h"

#include <SDL.h>

#include <filesystem>

#include "platform/foundation/Log.h"

namespace media {

namespace {
constexpr const char* kLogName = "SoundPlayer";
constexpr std::size_t kMaxRecorded = 1000;
}  // namespace

SoundPlayer& SoundPlayer::shared() {
  static auto* player = new SoundPlayer();
  return *player;
}

SoundPlayer::SoundPlayer() = default;

SoundPlayer::~SoundPlayer() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void SoundPlayer::setSoundsDirectory(std::string directory) {
  std::lock_guard<std::mutex> guard(lock_);
  directory_ = std::move(directory);
}

std::string SoundPlayer::soundsDirectory() const {
  std::lock_guard<std::mutex> guard(lock_);
  return directory_;
}

void SoundPlayer::setOutputEnabled(bool enabled) {
  std::lock_guard<std::mutex> guard(lock_);
  outputEnabled_ = enabled;
}

bool SoundPlayer::isPlainName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> SoundPlayer::pathForSound(std::string_view name, std::string_view extension) const {
  if (!isPlainName(name) || !isPlainName(extension)) return std::nullopt;
  const std::string path = soundsDirectory() + "/" + std::string(name) + "." + std::string(extension);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

bool SoundPlayer::openDevice() {
  if (deviceTried_) return device_ != 0;
  deviceTried_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    foundation::logInfo(kLogName, std::string("no audio output: ") + SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    foundation::logInfo(kLogName, std::string("no audio device: ") + SDL_GetError());
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

std::optional<std::uint64_t> SoundPlayer::playSound(std::string_view name, std::string_view extension) {
  auto path = pathForSound(name, extension);
  if (!path) {
    foundation::logInfo(kLogName, "no sound named \"" + std::string(name.substr(0, 64)) + "\"");
    return std::nullopt;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (played_.size() >= kMaxRecorded) played_.erase(played_.begin(), played_.begin() + kMaxRecorded / 2);
  played_.push_back({*path, foundation::Clock::current().now()});
  const std::uint64_t id = nextId_++;
  if (!outputEnabled_ || !openDevice()) return id;
  SDL_AudioSpec wav{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(path->c_str(), &wav, &buffer, &length)) {
    foundation::logWarning(kLogName, std::string("unreadable sound: ") + SDL_GetError());
    return id;
  }
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS, 2, 44100) >= 0) {
    std::vector<Uint8> data(static_cast<std::size_t>(length) * (cvt.len_mult > 0 ? cvt.len_mult : 1));
    std::copy(buffer, buffer + length, data.begin());
    cvt.buf = data.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
      // One sound at a time: a new one replaces what is still queued.
      SDL_ClearQueuedAudio(device_);
      SDL_QueueAudio(device_, cvt.buf, static_cast<Uint32>(cvt.needed ? cvt.len_cvt : cvt.len));
      playingId_ = id;
    }
  }
  SDL_FreeWAV(buffer);
  return id;
}

void SoundPlayer::stop(std::uint64_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  if (device_ != 0 && playingId_ == id) {
    SDL_ClearQueuedAudio(device_);
    playingId_ = 0;
  }
}

std::vector<PlayedSound> SoundPlayer::playedSounds() const {
  std::lock_guard<std::mutex> guard(lock_);
  return played_;
}

void SoundPlayer::clearPlayedSounds() {
  std::lock_guard<std::mutex> guard(lock_);
  played_.clear();
}

}  // namespace media
