#pragma once
// The real media player: libavformat reads the URL on a thread of its own ("MediaRead"),
// libavcodec decodes video ("MediaVideo", which also presents each picture at its time)
// and sound ("MediaAudio", which feeds the audio output). The sound is the master clock
// while it flows; a wall clock started at the first picture stands in while a stream has no
// sound, once its sound has ended, and while its sound has run dry as pictures go on (a
// live stream whose sound stops), until sound comes again.
//
// Live streams stay close to live: when more than maxLatencySeconds of media is waiting
// behind the clock (a burst after a stall, the relay's cached group of pictures), sound is
// skipped and late pictures are decoded without being shown until the wait is back under
// targetLatencySeconds. The wait is measured on the stream that paces: the sound while it
// flows, else the pictures.
//
// Load state: playable once prepared, play-through OK from the first picture, stalled
// when no picture could be shown for stallSeconds while the stream goes on, play-through
// OK again at the next picture. The end of the stream finishes with PlaybackEnded once
// everything read has played; an error opening or reading finishes with PlaybackError, and
// so does a stream whose connection breaks off without its end (an http:// body closed
// before its last chunk or its length: an edge that died, a reset), once what was read has
// played. http:// is read by FFmpegMediaPlayerHttp.h, which knows a body's end.
//
// The main thread never waits: prepareToPlay starts the threads, shutdown tells them to
// stop (an interrupt breaks off network waits) and leaves the joining to a thread of its
// own. Threads: see MediaPlayer.h.
#include <atomic>
#include <memory>
#include <string>

#include "platform/media/MediaAudioOutput.h"
#include "platform/media/MediaPlayer.h"

namespace media {

struct MediaPlayerOptions {
  // Interactive live: a viewer sees the broadcaster within a few tenths of a second. A
  // burst of lateness past maxLatencySeconds (a busy network, the relay's cached pictures
  // at the start) is skipped at once rather than kept as delay for the rest of the viewing.
  double maxLatencySeconds = 0.25;    // media waiting behind the clock before catching up
  double targetLatencySeconds = 0.1;  // where catching up stops
  double stallSeconds = 0.5;          // no picture for this long: stalled
  double networkTimeoutSeconds = 30;  // no byte for this long: a read error
  double maxBufferSeconds = 8;        // reading waits while this much is queued
  int probeSizeBytes = 64 * 1024;     // how much the opening reads to find the streams
  double analyzeSeconds = 0.5;
  MediaAudioOutputKind audioOutput = MediaAudioOutputKind::Automatic;

  static MediaPlayerOptions defaults() { return {}; }
};

class FFmpegMediaPlayer final : public MediaPlayer {
 public:
  explicit FFmpegMediaPlayer(std::string contentURL, MediaPlayerOptions options = MediaPlayerOptions::defaults());
  ~FFmpegMediaPlayer() override;

  void prepareToPlay() override;
  void play() override;
  void pause() override;
  void shutdown() override;
  std::int64_t numberOfBytesReceived() const override;
  std::shared_ptr<const VideoFrame> currentVideoFrame() const override;

  // Pictures shown, and pictures decoded but skipped to catch up, so far (any thread).
  std::int64_t framesShown() const;
  std::int64_t framesDropped() const;
  // When the opening reached each stage, in milliseconds after prepareToPlay; -1 for a
  // stage not reached (yet). Any thread.
  struct OpeningTimes {
    double opened = -1;            // connected, the stream's header read
    double streamsFound = -1;      // the streams' parameters known, decoders open
    double firstVideoPacket = -1;  // the first video packet read
    double firstPicture = -1;      // the first picture decoded and shown
  };
  OpeningTimes openingTimes() const;
  // The audio output in use ("sdl", "null"; empty before the first sound).
  std::string audioOutputName() const;

  // Players shut down whose threads have not ended yet, process-wide (any thread).
  static int runningEngines();

  class Engine;

 private:
  struct Link;
  void handle(int event, int a, int b);

  MediaPlayerOptions options_;
  std::shared_ptr<Engine> engine_;
  std::shared_ptr<Link> link_;
  std::int64_t lastBytes_ = 0;  // the count when the player was shut down
};

}  // namespace media
