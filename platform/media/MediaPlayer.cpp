#include "platform/media/MediaPlayer.h"

#include <atomic>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Json.h"

namespace media {

namespace {
std::atomic<bool> gLogReport{false};
std::atomic<int> gLogLevel{4};
}  // namespace

MediaPlayer::MediaPlayer(std::string contentURL) : contentURL_(std::move(contentURL)) {}
MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::setLogReport(bool on) { gLogReport = on; }
void MediaPlayer::setLogLevel(int level) { gLogLevel = level; }
bool MediaPlayer::logReport() { return gLogReport; }
int MediaPlayer::logLevel() { return gLogLevel; }

void MediaPlayer::post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name, this); }

void MediaPlayer::didPrepare(int width, int height) {
  if (shutdown_ || prepared_) return;
  prepared_ = true;
  naturalWidth_ = width;
  naturalHeight_ = height;
  post(MediaPlayerIsPreparedToPlayDidChangeNotification);
}

void MediaPlayer::didChangeLoadState(unsigned loadState) {
  if (shutdown_ || loadState == loadState_) return;
  loadState_ = loadState;
  post(MediaPlayerLoadStateDidChangeNotification);
}

void MediaPlayer::didChangePlaybackState(MediaPlaybackState state) {
  if (shutdown_ || state == playbackState_) return;
  playbackState_ = state;
  post(MediaPlayerPlaybackStateDidChangeNotification);
}

void MediaPlayer::didRenderFirstVideoFrame() {
  if (shutdown_ || firstFrameRendered_) return;
  firstFrameRendered_ = true;
  didShowVideoFrame();
  post(MediaPlayerFirstVideoFrameRenderedNotification);
}

void MediaPlayer::didShowVideoFrame() {
  if (shutdown_) return;
  if (videoFrameHandler_) videoFrameHandler_();
}

void MediaPlayer::didFinish(MediaFinishReason reason) {
  if (shutdown_) return;
  // The stream is over: nothing more will play.
  didChangePlaybackState(MediaPlaybackState::Stopped);
  foundation::Value info = foundation::Value::object();
  info[MediaPlayerPlaybackDidFinishReasonUserInfoKey] = static_cast<int>(reason);
  foundation::NotificationCenter::defaultCenter().post(MediaPlayerPlaybackDidFinishNotification, this,
                                                       std::move(info));
}

void MediaPlayer::markShutdown() {
  if (shutdown_) return;
  playbackState_ = MediaPlaybackState::Stopped;
  shutdown_ = true;
  videoFrameHandler_ = nullptr;
}

}  // namespace media
