#pragma once
// A media player that plays nothing: the test says when it is prepared, shows its first
// picture, stalls, resumes or finishes, and it reports each step like the real one.
#include <cstdint>
#include <memory>

#include "platform/media/MediaPlayer.h"

namespace kwltest {

class ScriptedMediaPlayer : public media::MediaPlayer {
 public:
  using MediaPlayer::MediaPlayer;

  void prepareToPlay() override { ++prepareCalls; }
  void play() override { didChangePlaybackState(media::MediaPlaybackState::Playing); }
  void pause() override { didChangePlaybackState(media::MediaPlaybackState::Paused); }
  void shutdown() override { markShutdown(); }
  std::int64_t numberOfBytesReceived() const override { return bytes; }
  std::shared_ptr<const media::VideoFrame> currentVideoFrame() const override { return frame; }

  void prepared() {
    didPrepare(320, 240);
    didChangePlaybackState(media::MediaPlaybackState::Playing);
    didChangeLoadState(media::kMediaLoadStatePlayable);
  }
  void firstFrame() {
    auto f = std::make_shared<media::VideoFrame>();
    f->width = 2;
    f->height = 2;
    f->rgba.assign(16, 200);
    f->serial = 1;
    frame = f;
    didChangeLoadState(media::kMediaLoadStatePlayable | media::kMediaLoadStatePlaythroughOK);
    didRenderFirstVideoFrame();
  }
  void stall() { didChangeLoadState(media::kMediaLoadStateStalled); }
  void resume() { didChangeLoadState(media::kMediaLoadStatePlayable | media::kMediaLoadStatePlaythroughOK); }
  void finish(media::MediaFinishReason reason, const std::string& refusal = {}) { didFinish(reason, refusal); }
  // What a real player's video thread would call for each picture (empty without a viewer).
  media::VideoFrameWriter frameWriter() const { return videoOutput()->settings().writer; }

  int prepareCalls = 0;
  std::int64_t bytes = 0;
  std::shared_ptr<const media::VideoFrame> frame;
};

}  // namespace kwltest
