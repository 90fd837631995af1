/*
 * Keeps the state shared by all players and reports its changes, and works out how large pictures
 * should be converted. Implementations call the did... methods, which ignore repeats where a state
 * is involved, store the new state and then post, so an observer already reads the new value.
 * Output settings travel separately, through a locked and versioned target that the video thread
 * polls for each picture.
 */
#include "platform/media/MediaPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Json.h"

namespace media {

namespace {
std::atomic<bool> gLogReport{false};
std::atomic<int> gLogLevel{4};
}  // namespace

// Fitting takes the smaller of the two ratios, covering the larger. For 1920 x 1080 in a 400 x 400
// box the ratios are 0.208 and 0.370: fit gives 400 x 225, fill-by-aspect 711 x 400. Fill treats
// each side alone and may change the proportions.
std::pair<int, int> videoOutputSize(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight,
                                    MediaScalingMode mode) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return {0, 0};
  if (boxWidth <= 0 || boxHeight <= 0 || mode == MediaScalingMode::None) return {sourceWidth, sourceHeight};
  if (mode == MediaScalingMode::Fill) return {std::min(boxWidth, sourceWidth), std::min(boxHeight, sourceHeight)};
  const double sx = double(boxWidth) / sourceWidth, sy = double(boxHeight) / sourceHeight;
  const double s = std::min(1.0, mode == MediaScalingMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy));
  // A very thin picture keeps at least one pixel: a side of 2 scaled by 0.025 would round to 0.
  const auto scaled = [s](int n) { return std::max(1, int(std::lround(n * s))); };
  return {std::min(sourceWidth, scaled(sourceWidth)), std::min(sourceHeight, scaled(sourceHeight))};
}

void VideoOutputTarget::setBox(int width, int height) {
  std::lock_guard lock(mutex_);
  // An unchanged box leaves the version alone, so the video thread does not copy the settings
  // again. Negative sides count as 0, meaning no box.
  if (settings_.boxWidth == std::max(0, width) && settings_.boxHeight == std::max(0, height)) return;
  settings_.boxWidth = std::max(0, width);
  settings_.boxHeight = std::max(0, height);
  ++version_;
}

void VideoOutputTarget::setMode(MediaScalingMode mode) {
  std::lock_guard lock(mutex_);
  if (settings_.mode == mode) return;
  settings_.mode = mode;
  ++version_;
}

void VideoOutputTarget::setPreparer(VideoFramePreparer preparer) {
  std::lock_guard lock(mutex_);
  // Functions cannot be compared, so every call counts as a change.
  settings_.preparer = std::move(preparer);
  ++version_;
}

void VideoOutputTarget::setWriter(VideoFrameWriter writer) {
  std::lock_guard lock(mutex_);
  settings_.writer = std::move(writer);
  ++version_;
}

VideoOutputTarget::Settings VideoOutputTarget::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

bool VideoOutputTarget::settingsIfChanged(std::uint64_t& seenVersion, Settings& settings) const {
  // The usual case, nothing changed, costs one atomic read and no lock. The version starts at 1,
  // so a reader starting with 0 gets the settings on its first call.
  if (version_.load(std::memory_order_acquire) == seenVersion) return false;
  std::lock_guard lock(mutex_);
  settings = settings_;
  // Read under the lock that covers every version increment, so it belongs to exactly the settings
  // just copied. A change made later shows as a new version at the next call.
  seenVersion = version_.load(std::memory_order_relaxed);
  return true;
}

MediaPlayer::MediaPlayer(std::string contentURL) : contentURL_(std::move(contentURL)) {}
MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::setLogReport(bool on) { gLogReport = on; }
void MediaPlayer::setLogLevel(int level) { gLogLevel = level; }
bool MediaPlayer::logReport() { return gLogReport; }
int MediaPlayer::logLevel() { return gLogLevel; }

void MediaPlayer::setScalingMode(MediaScalingMode mode) {
  scalingMode_ = mode;
  // The member answers scalingMode() on the main thread; the video thread reads the target's copy.
  videoOutput_->setMode(mode);
}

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
  // The frame handler runs before the notification is posted, and the first frame needs no
  // separate didShowVideoFrame call.
  didShowVideoFrame();
  post(MediaPlayerFirstVideoFrameRenderedNotification);
}

void MediaPlayer::didShowVideoFrame() {
  if (shutdown_) return;
  if (videoFrameHandler_) videoFrameHandler_();
}

void MediaPlayer::didFinish(MediaFinishReason reason, const std::string& refusal) {
  if (shutdown_) return;
  // The stream is over: nothing more will play.
  didChangePlaybackState(MediaPlaybackState::Stopped);
  foundation::Value info = foundation::Value::object();
  info[MediaPlayerPlaybackDidFinishReasonUserInfoKey] = static_cast<int>(reason);
  if (!refusal.empty()) info[MediaPlayerPlaybackDidFinishRefusalUserInfoKey] = refusal;
  foundation::NotificationCenter::defaultCenter().post(MediaPlayerPlaybackDidFinishNotification, this,
                                                       std::move(info));
}

void MediaPlayer::markShutdown() {
  if (shutdown_) return;
  // Set directly rather than through didChangePlaybackState, because shutting down posts nothing.
  // The flag then silences every later report, and clearing the handler releases whatever it
  // captured.
  playbackState_ = MediaPlaybackState::Stopped;
  shutdown_ = true;
  videoFrameHandler_ = nullptr;
}

}  // namespace media
