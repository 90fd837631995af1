#pragma once
// The media player component: plays one content URL (HTTP-FLV live streams above all) and
// reports what it does through state that the main thread reads and five notifications
// posted on the main queue with the player as their object:
//   load state changed, playback finished (user info {"reason": MediaFinishReason}),
//   prepared-to-play changed, playback state changed, first video frame rendered.
// The picture it shows is offered as the current video frame; a view toolkit shows it
// (the frame handler runs on the main queue whenever a new frame is due on screen).
//
// This is the interface the screens use; FFmpegMediaPlayer plays for real and a scripted
// stand-in serves unit tests. The base class keeps the main-thread state and posts the
// notifications, so every implementation reports the same way.
//
// Threads: main queue only, except numberOfBytesReceived, currentVideoFrame,
// setVideoOutputPixelSize, setVideoFramePreparer and setVideoFrameWriter (any thread).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace media {

// Bits of the load state.
inline constexpr unsigned kMediaLoadStateUnknown = 0;
inline constexpr unsigned kMediaLoadStatePlayable = 1u << 0;
inline constexpr unsigned kMediaLoadStatePlaythroughOK = 1u << 1;  // playing without waiting
inline constexpr unsigned kMediaLoadStateStalled = 1u << 2;        // waiting for data

enum class MediaPlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3 };
enum class MediaFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
enum class MediaScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };

inline constexpr const char* MediaPlayerLoadStateDidChangeNotification = "MediaPlayerLoadStateDidChangeNotification";
inline constexpr const char* MediaPlayerPlaybackDidFinishNotification = "MediaPlayerPlaybackDidFinishNotification";
inline constexpr const char* MediaPlayerIsPreparedToPlayDidChangeNotification =
    "MediaPlayerIsPreparedToPlayDidChangeNotification";
inline constexpr const char* MediaPlayerPlaybackStateDidChangeNotification =
    "MediaPlayerPlaybackStateDidChangeNotification";
inline constexpr const char* MediaPlayerFirstVideoFrameRenderedNotification =
    "MediaPlayerFirstVideoFrameRenderedNotification";
// The user-info key of the finish reason (an integer of MediaFinishReason).
inline constexpr const char* MediaPlayerPlaybackDidFinishReasonUserInfoKey = "reason";
// With PlaybackError, when the stream was refused as beyond what the player plays: why, in
// words for a log (absent otherwise).
inline constexpr const char* MediaPlayerPlaybackDidFinishRefusalUserInfoKey = "refusal";

// One decoded picture as shown: straight RGBA rows, width * 4 bytes each; or, when the
// output target has a frame writer, nothing in `rgba` and the picture in `prepared`.
struct VideoFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  double ptsSeconds = 0;      // presentation time in the stream
  std::int64_t serial = 0;    // 1 for the first frame shown, then counting up
  // What the frame preparer or the frame writer made of the picture on the video thread
  // (a view's ready image), or null.
  std::shared_ptr<const void> prepared;
  // When the picture's packet was read from the stream and when the decoder gave the picture
  // out (steady clock; zero when unknown): where a live picture's delay goes.
  std::chrono::steady_clock::time_point readTime{};
  std::chrono::steady_clock::time_point decodedTime{};
};

// Memory a picture is written into in place, in 32-bit words 0xAARRGGBB in the machine's
// byte order (Cairo's ARGB32; alpha 0xFF), `bytesPerRow` bytes a row, and the object that
// owns it, which becomes VideoFrame::prepared. Null pixels: nothing to write into (the
// picture is dropped).
struct VideoFrameBuffer {
  std::uint8_t* pixels = nullptr;
  int bytesPerRow = 0;
  std::shared_ptr<const void> owner;
};
// Runs on the video thread for each picture: hands out the memory the picture of
// width x height pixels is converted into, so that a view gets its image without a second
// conversion or copy. It must not hand out memory anyone still reads. Any thread.
using VideoFrameWriter = std::function<VideoFrameBuffer(int width, int height)>;

// Runs on the video thread for each picture before it is offered, so that whoever shows
// the picture gets it in its own form (VideoFrame::prepared) without work on the main
// thread. Must be safe to call on any thread.
using VideoFramePreparer = std::function<std::shared_ptr<const void>(const VideoFrame&)>;

// The size a picture of sourceWidth x sourceHeight is converted to for a view of
// boxWidth x boxHeight pixels under `mode`: aspect fit fits it inside the box, aspect fill
// covers the box, fill takes the box's size, none keeps the picture's size. Never larger
// than the picture in either direction (the view scales up itself; scaling up earlier only
// costs); an empty box keeps the picture's size.
std::pair<int, int> videoOutputSize(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight,
                                    MediaScalingMode mode);

// Where the pictures go, shared between the main thread (which sets it) and the video
// thread (which reads it for every picture). Any thread.
class VideoOutputTarget {
 public:
  struct Settings {
    int boxWidth = 0;
    int boxHeight = 0;
    MediaScalingMode mode = MediaScalingMode::AspectFit;
    VideoFramePreparer preparer;
    VideoFrameWriter writer;  // when set, the preparer is not used
  };
  void setBox(int width, int height);
  void setMode(MediaScalingMode mode);
  void setPreparer(VideoFramePreparer preparer);
  void setWriter(VideoFrameWriter writer);
  Settings settings() const;
  // Copies the settings into `settings` when they changed since `seenVersion` (0 at first),
  // so that a reader per picture copies nothing while they stay the same.
  bool settingsIfChanged(std::uint64_t& seenVersion, Settings& settings) const;

 private:
  mutable std::mutex mutex_;
  Settings settings_;
  std::atomic<std::uint64_t> version_{1};
};

class MediaPlayer {
 public:
  explicit MediaPlayer(std::string contentURL);
  virtual ~MediaPlayer();
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  // Process-wide diagnostics of the real player: whether it reports its log at all, and
  // how much (0 unknown … 4 information … 8 silent; lower says more).
  static void setLogReport(bool on);
  static void setLogLevel(int level);
  static bool logReport();
  static int logLevel();

  const std::string& contentURL() const { return contentURL_; }

  // Starts opening the URL; returns at once. Prepared, load state and first frame follow
  // as notifications. A second call does nothing.
  virtual void prepareToPlay() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  // Stops everything; returns at once (work still running ends on its own threads). No
  // notification follows; the state becomes stopped. A second call does nothing.
  virtual void shutdown() = 0;
  // Bytes read from the network so far.
  virtual std::int64_t numberOfBytesReceived() const = 0;
  // The picture on screen now; null before the first frame.
  virtual std::shared_ptr<const VideoFrame> currentVideoFrame() const = 0;

  bool isPreparedToPlay() const { return prepared_; }
  unsigned loadState() const { return loadState_; }
  MediaPlaybackState playbackState() const { return playbackState_; }
  bool isShutdown() const { return shutdown_; }
  // Width and height of the video (0 x 0 until prepared, or without video).
  int naturalWidth() const { return naturalWidth_; }
  int naturalHeight() const { return naturalHeight_; }

  bool pauseInBackground() const { return pauseInBackground_; }
  void setPauseInBackground(bool on) { pauseInBackground_ = on; }
  bool shouldAutoplay() const { return shouldAutoplay_; }
  void setShouldAutoplay(bool on) { shouldAutoplay_ = on; }
  MediaScalingMode scalingMode() const { return scalingMode_; }
  void setScalingMode(MediaScalingMode mode);

  // The size in pixels of the view showing the picture (0 x 0: the picture's own size).
  // Pictures are scaled to it by the scaling mode (videoOutputSize) on the video thread.
  void setVideoOutputPixelSize(int width, int height) { videoOutput_->setBox(width, height); }
  // Turns each picture into the viewer's own form on the video thread (see
  // VideoFramePreparer); an empty function prepares nothing.
  void setVideoFramePreparer(VideoFramePreparer preparer) { videoOutput_->setPreparer(std::move(preparer)); }
  // Converts each picture straight into the viewer's own memory on the video thread (see
  // VideoFrameWriter); an empty function goes back to RGBA rows.
  void setVideoFrameWriter(VideoFrameWriter writer) { videoOutput_->setWriter(std::move(writer)); }

  // Runs on the main queue each time a new frame is on screen (the view redraws from
  // currentVideoFrame()).
  void setVideoFrameHandler(std::function<void()> handler) { videoFrameHandler_ = std::move(handler); }

 protected:
  // Read by the implementation's video thread.
  const std::shared_ptr<VideoOutputTarget>& videoOutput() const { return videoOutput_; }

  // The state changes of every implementation, on the main queue: each updates the state
  // and posts its notification (none after shutdown).
  void didPrepare(int width, int height);
  void didChangeLoadState(unsigned loadState);
  void didChangePlaybackState(MediaPlaybackState state);
  void didRenderFirstVideoFrame();
  void didShowVideoFrame();
  void didFinish(MediaFinishReason reason, const std::string& refusal = {});
  void markShutdown();

 private:
  void post(const char* name);

  std::string contentURL_;
  bool prepared_ = false;
  unsigned loadState_ = kMediaLoadStateUnknown;
  MediaPlaybackState playbackState_ = MediaPlaybackState::Stopped;
  bool shutdown_ = false;
  bool firstFrameRendered_ = false;
  int naturalWidth_ = 0;
  int naturalHeight_ = 0;
  bool pauseInBackground_ = true;
  bool shouldAutoplay_ = false;
  MediaScalingMode scalingMode_ = MediaScalingMode::AspectFit;
  std::function<void()> videoFrameHandler_;
  std::shared_ptr<VideoOutputTarget> videoOutput_ = std::make_shared<VideoOutputTarget>();
};

}  // namespace media
