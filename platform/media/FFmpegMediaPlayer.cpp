#include "platform/media/FFmpegMediaPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Allocator.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/FFmpegMediaPlayerHttp.h"
#include "platform/media/FFmpegMediaPlayerInput.h"

namespace media {

namespace {

using SteadyClock = std::chrono::steady_clock;
std::atomic<int> gEngines{0};

enum Event { kPrepared, kLoadState, kFirstFrame, kFrame, kFinished };

int avLogLevel() {
  if (!MediaPlayer::logReport()) return AV_LOG_QUIET;
  switch (MediaPlayer::logLevel()) {
    case 0:
    case 1:
    case 2: return AV_LOG_VERBOSE;
    case 3: return AV_LOG_DEBUG;
    case 4: return AV_LOG_INFO;
    case 5: return AV_LOG_WARNING;
    case 6: return AV_LOG_ERROR;
    case 7: return AV_LOG_FATAL;
    default: return AV_LOG_QUIET;
  }
}

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// A packet read, with when it was read.
struct QueuedPacket {
  AVPacket* packet = nullptr;
  SteadyClock::time_point readTime{};
};

struct PacketQueue {
  std::deque<QueuedPacket> packets;
  std::size_t bytes = 0;  // of the packets' data
  ~PacketQueue() { clear(); }
  void push(QueuedPacket p) {
    bytes += std::size_t(std::max(0, p.packet->size));
    packets.push_back(p);
  }
  QueuedPacket pop() {
    const QueuedPacket p = packets.front();
    packets.pop_front();
    bytes -= std::min(bytes, std::size_t(std::max(0, p.packet->size)));
    return p;
  }
  void clear() {
    for (QueuedPacket& p : packets) av_packet_free(&p.packet);
    packets.clear();
    bytes = 0;
  }
};

// A step between packets' time stamps larger than this is a jump, not the stream going on.
constexpr double kTimeStampJumpSeconds = 10;

// Reading waits while this much is queued, whatever the packets' times say: a stream of
// large packets stamped close together cannot fill the memory before the clock starts.
constexpr std::size_t kMaxQueuedBytes = 64 * 1024 * 1024;

}  // namespace

struct FFmpegMediaPlayer::Link {
  FFmpegMediaPlayer* owner = nullptr;  // main thread only; cleared at shutdown
};

class FFmpegMediaPlayer::Engine {
 public:
  Engine(std::string url, MediaPlayerOptions options, std::shared_ptr<Link> link,
         std::shared_ptr<VideoOutputTarget> output, bool paused)
      : url_(std::move(url)),
        options_(options),
        link_(std::move(link)),
        output_(std::move(output)),
        started_(SteadyClock::now()),
        paused_(paused) {
    ++gEngines;
  }
  ~Engine() {
    join();
    --gEngines;
  }

  void start() {
    reader_ = std::thread([this] { readLoop(); });
  }
  void stop() {
    std::lock_guard lock(mutex_);
    abort_ = true;
    cv_.notify_all();
  }
  void join() {
    if (reader_.joinable()) reader_.join();
  }
  void setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused == paused_) return;
    if (paused) {
      pausedClock_ = externalClockLocked();
    } else {
      extBasePts_ = pausedClock_;
      extBaseTime_ = SteadyClock::now();
    }
    paused_ = paused;
    if (out_) out_->setPaused(paused);
    cv_.notify_all();
  }

  std::shared_ptr<const VideoFrame> current() const {
    std::lock_guard lock(frameMutex_);
    return current_;
  }
  std::string audioOutputName() const {
    std::lock_guard lock(mutex_);
    return out_ ? out_->name() : std::string();
  }

  std::atomic<std::int64_t> bytes_{0};
  std::atomic<std::int64_t> shown_{0};
  std::atomic<std::int64_t> dropped_{0};
  std::atomic<bool> framePending_{false};
  // Milliseconds after the start at which each opening stage was reached; -1 until then.
  std::atomic<double> openedMs_{-1}, streamsFoundMs_{-1}, firstVideoPacketMs_{-1}, firstPictureMs_{-1};
  // Why the stream was refused as beyond the player's bounds; empty when it was not.
  std::string refusal() const {
    std::lock_guard lock(mutex_);
    return refusal_;
  }

 private:
  void stamp(std::atomic<double>& stage) const {
    if (stage.load() < 0) stage = seconds(SteadyClock::now() - started_) * 1000;
  }

  static int interrupt(void* opaque) { return static_cast<Engine*>(opaque)->abort_.load() ? 1 : 0; }
  static void headerRead(void* opaque) { static_cast<Engine*>(opaque)->stamp(static_cast<Engine*>(opaque)->openedMs_); }

  void post(int event, int a = 0, int b = 0) {
    if (abort_) return;
    foundation::RunLoop::main().async([link = link_, event, a, b] {
      if (link->owner) link->owner->handle(event, a, b);
    });
  }

  void setRefusal(const std::string& why) {
    std::lock_guard lock(mutex_);
    refusal_ = why;
  }
  void finishRefusedOr(MediaFinishReason reason, const std::string& refusal) {
    if (!refusal.empty()) setRefusal(refusal);
    post(kFinished, int(reason));
  }

  // ---- reading ----
  void readLoop() {
    pthread_setname_np(pthread_self(), "MediaRead");
    av_log_set_level(avLogLevel());
    // An http:// stream is read through our own HTTP reading, which tells a body that ended
    // from a connection that broke off; the input outlives the format context that reads it.
    std::unique_ptr<PlayerHttpInput> http;
    std::unique_ptr<AVIOContext, void (*)(AVIOContext*)> direct(nullptr, [](AVIOContext* c) { avio_closep(&c); });
    if (url_.rfind("http://", 0) == 0) {
      http = PlayerHttpInput::open(url_, options_, &Engine::interrupt, this);
    } else {
      direct.reset(openPlayerSource(url_, options_, &Engine::interrupt, this));
    }
    if (!http && !direct) {
      post(kFinished, int(MediaFinishReason::PlaybackError));
      return;
    }
    // Every byte passes the stream's guard before the demuxer reads it: a stream beyond the
    // player's bounds is refused before any decoder is opened or fed with it.
    GuardedPlayerInput guarded(http ? http->context() : direct.get());
    AVFormatContext* fmt = guarded.context() ? openPlayerInput(url_, options_, guarded.context(), &Engine::interrupt,
                                                               this, &Engine::headerRead)
                                             : nullptr;
    if (!fmt) {
      finishRefusedOr(MediaFinishReason::PlaybackError, guarded.refusal());
      return;
    }
    videoIndex_ = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioIndex_ = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    std::string refusal;
    if (videoIndex_ >= 0 && !(video_ = openPlayerDecoder(fmt->streams[videoIndex_], &refusal))) videoIndex_ = -1;
    if (audioIndex_ >= 0 && refusal.empty() && !(audio_ = openPlayerDecoder(fmt->streams[audioIndex_], &refusal))) {
      audioIndex_ = -1;
    }
    if ((videoIndex_ < 0 && audioIndex_ < 0) || !refusal.empty()) {
      avcodec_free_context(&video_);
      avcodec_free_context(&audio_);
      avformat_close_input(&fmt);
      finishRefusedOr(MediaFinishReason::PlaybackError, refusal);
      return;
    }
    if (videoIndex_ >= 0) videoTimeBase_ = fmt->streams[videoIndex_]->time_base;
    if (audioIndex_ >= 0) audioTimeBase_ = fmt->streams[audioIndex_]->time_base;
    bytes_ = guarded.bytesRead();
    stamp(streamsFoundMs_);
    post(kPrepared, video_ ? video_->width : 0, video_ ? video_->height : 0);
    post(kLoadState, int(kMediaLoadStatePlayable));

    std::thread videoThread, audioThread;
    if (video_) videoThread = std::thread([this] { videoLoop(); });
    if (audio_) audioThread = std::thread([this] { audioLoop(); });

    bool readError = false;
    while (true) {
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return abort_ || !bufferFullLocked(); });
        if (abort_) break;
      }
      AVPacket* packet = av_packet_alloc();
      const int r = av_read_frame(fmt, packet);
      const SteadyClock::time_point readTime = SteadyClock::now();
      bytes_ = guarded.bytesRead();
      if (r < 0) {
        av_packet_free(&packet);
        if (!guarded.refusal().empty()) {
          // A change of the stream's configuration beyond the bounds: nothing more of it plays.
          setRefusal(guarded.refusal());
          readError = true;
          break;
        }
        // A live stream ends when its server ends the body; a connection that closes without
        // that end, a reset or a time-out is a broken stream, not its end.
        readError = http ? http->bodyState() != HttpBodyState::Complete
                         : r != AVERROR_EOF && !(fmt->pb && fmt->pb->eof_reached && fmt->pb->error == 0);
        break;
      }
      if (packet->stream_index >= 0 && unsigned(packet->stream_index) < fmt->nb_streams && videoIndex_ < 0 &&
          fmt->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // A live stream whose first pictures came after the opening's look at it.
        std::string late;
        if ((video_ = openPlayerDecoder(fmt->streams[packet->stream_index], &late))) {
          videoTimeBase_ = fmt->streams[packet->stream_index]->time_base;
          videoIndex_ = packet->stream_index;
          lateVideoThread_ = std::thread([this] { videoLoop(); });
        } else if (!late.empty()) {
          av_packet_free(&packet);
          setRefusal(late);
          readError = true;
          break;
        }
      }
      push(packet, readTime);
    }
    {
      std::lock_guard lock(mutex_);
      eof_ = true;
      cv_.notify_all();
    }
    if (videoThread.joinable()) videoThread.join();
    if (lateVideoThread_.joinable()) lateVideoThread_.join();
    if (audioThread.joinable()) audioThread.join();
    post(kFinished, int(readError ? MediaFinishReason::PlaybackError : MediaFinishReason::PlaybackEnded));

    std::lock_guard lock(mutex_);
    videoQueue_.clear();
    audioQueue_.clear();
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    sws_freeContext(sws_);
    swr_free(&swr_);
    avformat_close_input(&fmt);
  }

  bool bufferFullLocked() const {
    if (videoQueue_.packets.size() + audioQueue_.packets.size() > 4000) return true;
    if (videoQueue_.bytes + audioQueue_.bytes > kMaxQueuedBytes) return true;
    if (!clockStartedLocked()) return false;
    // Far more ahead than any buffer is a jump in the stamps (a packet stamped hours ahead):
    // waiting for the clock to get there would stop the stream, and the counts above bound
    // the memory all the same.
    const double ahead = lastReadPts_ - masterClockLocked();
    return ahead > options_.maxBufferSeconds && ahead <= options_.maxBufferSeconds + kTimeStampJumpSeconds;
  }

  void push(AVPacket* packet, SteadyClock::time_point readTime) {
    const bool isVideo = packet->stream_index == videoIndex_;
    const bool isAudio = packet->stream_index == audioIndex_;
    if (!isVideo && !isAudio) {
      av_packet_free(&packet);
      return;
    }
    const AVRational tb = isVideo ? videoTimeBase_ : audioTimeBase_;
    if (isVideo) stamp(firstVideoPacketMs_);
    std::lock_guard lock(mutex_);
    if (packet->pts != AV_NOPTS_VALUE) {
      const double pts = packet->pts * av_q2d(tb);
      followReadPts(lastReadPts_, pts);
      followReadPts(isVideo ? lastReadVideoPts_ : lastReadAudioPts_, pts);
    }
    (isVideo ? videoQueue_ : audioQueue_).push({packet, readTime});
    cv_.notify_all();
  }

  // The latest time stamp read keeps the largest while they run on (pictures come out of
  // order around B-frames), and follows a jump of more than kTimeStampJumpSeconds either
  // way: one packet stamped far ahead (or a stream that starts its stamps over) must not
  // leave the reading waiting for a clock that will never get there.
  static void followReadPts(double& latest, double pts) {
    if (!(std::abs(pts - latest) <= kTimeStampJumpSeconds)) {
      latest = pts;
    } else {
      latest = std::max(latest, pts);
    }
  }

  // The next packet of `queue`; null at the end of the stream or on abort. The primary
  // stream's consumer reports a stall when it has waited stallSeconds for one.
  AVPacket* pop(PacketQueue& queue, bool primary, SteadyClock::time_point* readTime = nullptr) {
    std::unique_lock lock(mutex_);
    auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                             std::chrono::duration<double>(options_.stallSeconds));
    while (true) {
      if (abort_) return nullptr;
      if (!queue.packets.empty()) {
        const QueuedPacket p = queue.pop();
        cv_.notify_all();
        if (readTime) *readTime = p.readTime;
        return p.packet;
      }
      if (eof_) return nullptr;
      if (primary && !stalled_ && shown_ > 0 && !paused_ && SteadyClock::now() >= deadline) {
        stalled_ = true;
        post(kLoadState, int(kMediaLoadStateStalled));
      }
      if (primary && !stalled_ && !paused_) {
        cv_.wait_until(lock, deadline);
      } else {
        cv_.wait(lock);
        deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                            std::chrono::duration<double>(options_.stallSeconds));
      }
    }
  }

  // ---- clocks (mutex_ held) ----
  bool clockStartedLocked() const { return (audioClockValid_ && out_) || extStarted_; }
  // Whether the wall clock paces the pictures: no sound yet, no more sound, or none
  // arriving while pictures wait.
  bool wallClockMasterLocked() const { return !audioClockValid_ || !out_ || audioDone_ || soundDry_; }
  double externalClockLocked() const {
    if (!extStarted_) return 0;
    if (paused_) return pausedClock_;
    return extBasePts_ + seconds(SteadyClock::now() - extBaseTime_);
  }
  double masterClockLocked() const {
    if (!wallClockMasterLocked()) return audioPtsEnd_ - out_->queuedSeconds();
    return externalClockLocked();
  }
  void anchorExternalLocked(double pts) {
    extStarted_ = true;
    extBasePts_ = pts;
    pausedClock_ = pts;
    extBaseTime_ = SteadyClock::now();
  }

  // ---- video ----
  void videoLoop() {
    pthread_setname_np(pthread_self(), "MediaVideo");
    AVFrame* frame = av_frame_alloc();
    const bool primary = true;
    SteadyClock::time_point readTime;
    while (AVPacket* packet = pop(videoQueue_, primary, &readTime)) {
      readTimes_[readTimeNext_++ % readTimes_.size()] = {packet->pts, readTime};
      const int sent = avcodec_send_packet(video_, packet);
      av_packet_free(&packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // a damaged packet: skip it
      while (!abort_ && avcodec_receive_frame(video_, frame) == 0) {
        present(frame);
        av_frame_unref(frame);
      }
    }
    if (!abort_) {
      avcodec_send_packet(video_, nullptr);
      while (!abort_ && avcodec_receive_frame(video_, frame) == 0) {
        present(frame);
        av_frame_unref(frame);
      }
    }
    av_frame_free(&frame);
  }

  // When the packet of the picture stamped `pts` was read (zero when no longer known).
  SteadyClock::time_point readTimeOf(std::int64_t pts) const {
    for (const auto& [p, t] : readTimes_) {
      if (p == pts && pts != AV_NOPTS_VALUE) return t;
    }
    return {};
  }

  void present(AVFrame* frame) {
    decodedTime_ = SteadyClock::now();
    const std::int64_t ts = frame->best_effort_timestamp;
    const double pts = ts == AV_NOPTS_VALUE ? lastVideoPts_ + 0.04 : ts * av_q2d(videoTimeBase_);
    lastVideoPts_ = pts;
    if (shown_ == 0) {
      {
        std::lock_guard lock(mutex_);
        if (wallClockMasterLocked()) anchorExternalLocked(pts);
      }
      show(frame, pts);
      post(kFirstFrame);
      return;
    }
    bool late = false;
    {
      std::unique_lock lock(mutex_);
      if (wallClockMasterLocked()) {
        // No sound to follow: the wall clock keeps the pace and jumps forward to stay live.
        const double ahead = lastReadVideoPts_ - externalClockLocked();
        if (!paused_ && ahead > options_.maxLatencySeconds) {
          anchorExternalLocked(lastReadVideoPts_ - options_.targetLatencySeconds);
        }
      }
      // The sound runs dry when the stream stops: a clock that stands still while a picture
      // waits for it is a stall too.
      auto clockMoved = SteadyClock::now();
      double clockSeen = masterClockLocked();
      while (!abort_) {
        if (paused_) {
          cv_.wait(lock);
          clockMoved = SteadyClock::now();
          continue;
        }
        const double clock = masterClockLocked();
        if (clock > clockSeen + 0.001) {
          clockSeen = clock;
          clockMoved = SteadyClock::now();
        } else if (!stalled_ && seconds(SteadyClock::now() - clockMoved) >= options_.stallSeconds) {
          if (!wallClockMasterLocked() && out_->queuedSeconds() <= 0 && audioQueue_.packets.empty() &&
              !videoQueue_.packets.empty()) {
            // The sound has run dry while pictures keep arriving: the stream goes on without
            // sound, so the wall clock takes over from where the sound stopped.
            soundDry_ = true;
            anchorExternalLocked(clock);
            clockMoved = SteadyClock::now();
            continue;
          }
          stalled_ = true;
          post(kLoadState, int(kMediaLoadStateStalled));
        }
        const double delay = pts - clock;
        if (delay > 1.0 || delay < -1.0) {  // a jump in the timestamps: show it now and follow it
          if (wallClockMasterLocked()) anchorExternalLocked(pts);
          break;
        }
        if (delay <= 0.002) break;
        cv_.wait_for(lock, std::chrono::duration<double>(std::min(delay, 0.02)));
      }
      if (abort_) return;
      // A picture more than a frame late is skipped while a later one is already waiting.
      late = pts - masterClockLocked() < -0.05 && !videoQueue_.packets.empty();
    }
    if (late) {
      ++dropped_;
      return;
    }
    show(frame, pts);
  }

  void show(AVFrame* frame, double pts) {
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
    // The picture leaves this thread at the size the view draws it and in the view's own
    // form, so the main thread only swaps pictures.
    // Read again only when the view changed: copying the settings per picture would copy
    // their functions.
    output_->settingsIfChanged(targetVersion_, target_);
    const VideoOutputTarget::Settings& target = target_;
    const auto [ow, oh] = videoOutputSize(w, h, target.boxWidth, target.boxHeight, target.mode);
    if (ow <= 0 || oh <= 0) return;
    // Converted and scaled in one pass, straight into the viewer's memory when it offers it.
    const bool written = bool(target.writer);
    sws_ = sws_getCachedContext(sws_, w, h, AVPixelFormat(frame->format), ow, oh,
                                written ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGBA,
                                ow == w && oh == h ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return;
    std::shared_ptr<VideoFrame> picture = takeFrame();
    picture->width = ow;
    picture->height = oh;
    std::uint8_t* dst[4] = {nullptr, nullptr, nullptr, nullptr};
    int dstStride[4] = {0, 0, 0, 0};
    VideoFrameBuffer buffer;
    if (written) {
      buffer = target.writer(ow, oh);
      if (!buffer.pixels || buffer.bytesPerRow < ow * 4) return;
      picture->rgba.clear();
      dst[0] = buffer.pixels;
      dstStride[0] = buffer.bytesPerRow;
    } else {
      picture->rgba.resize(std::size_t(ow) * oh * 4);
      dst[0] = picture->rgba.data();
      dstStride[0] = ow * 4;
    }
    sws_scale(sws_, frame->data, frame->linesize, 0, h, dst, dstStride);
    picture->ptsSeconds = pts;
    picture->serial = shown_ + 1;
    picture->readTime = readTimeOf(frame->best_effort_timestamp);
    picture->decodedTime = decodedTime_;
    if (written) {
      picture->prepared = std::move(buffer.owner);
    } else {
      picture->prepared = target.preparer ? target.preparer(*picture) : nullptr;
    }
    std::shared_ptr<VideoFrame> shownBefore;
    {
      std::lock_guard lock(frameMutex_);
      shownBefore = std::move(current_);
      current_ = std::move(picture);
    }
    shownBefore.reset();  // back to the pool unless the main thread still holds it
    ++shown_;
    stamp(firstPictureMs_);
    bool unstalled = false;
    {
      std::lock_guard lock(mutex_);
      if (stalled_) {
        stalled_ = false;
        unstalled = true;
      }
    }
    if (shown_ == 1 || unstalled) post(kLoadState, int(kMediaLoadStatePlayable | kMediaLoadStatePlaythroughOK));
    if (!framePending_.exchange(true)) post(kFrame);
  }

  // ---- sound ----
  void audioLoop() {
    pthread_setname_np(pthread_self(), "MediaAudio");
    AVFrame* frame = av_frame_alloc();
    while (AVPacket* packet = pop(audioQueue_, videoIndex_ < 0)) {
      const int sent = avcodec_send_packet(audio_, packet);
      av_packet_free(&packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) continue;
      while (!abort_ && avcodec_receive_frame(audio_, frame) == 0) {
        playSound(frame);
        av_frame_unref(frame);
      }
    }
    av_frame_free(&frame);
    // Let what is queued play out, then hand the pace to the wall clock.
    std::unique_lock lock(mutex_);
    while (!abort_ && out_ && out_->queuedSeconds() > 0) cv_.wait_for(lock, std::chrono::milliseconds(10));
    if (audioClockValid_ && out_) anchorExternalLocked(masterClockLocked());
    audioDone_ = true;
    cv_.notify_all();
  }

  void playSound(AVFrame* frame) {
    if (frame->sample_rate <= 0 || frame->nb_samples <= 0 || frame->ch_layout.nb_channels <= 0) return;
    const std::int64_t ts = frame->best_effort_timestamp;
    const double duration = double(frame->nb_samples) / frame->sample_rate;
    const double pts = ts == AV_NOPTS_VALUE ? audioPtsEnd_ : ts * av_q2d(audioTimeBase_);
    if (!out_) {
      auto out = MediaAudioOutput::open(options_.audioOutput, frame->sample_rate);
      std::lock_guard lock(mutex_);
      out_ = std::move(out);
      out_->setPaused(paused_);
    }
    {
      std::lock_guard lock(mutex_);
      if (audioClockValid_) {
        // Measured on the sound alone: the pictures' time stamps may run ahead of the
        // sound's (a sender that stamps them when encoded), and no skipping of sound can
        // take that difference away.
        const double ahead = lastReadAudioPts_ + duration - masterClockLocked();
        if (ahead > options_.maxLatencySeconds) catchingUp_ = true;
        if (catchingUp_ && ahead <= options_.targetLatencySeconds) catchingUp_ = false;
        if (catchingUp_) {  // skip this sound: the clock moves on by its length at once
          audioPtsEnd_ = pts + duration;
          cv_.notify_all();
          return;
        }
      }
    }
    if (!configureResampler(frame)) return;
    const int capacity = swr_get_out_samples(swr_, frame->nb_samples);
    if (capacity <= 0) return;
    sound_.resize(std::size_t(capacity) * 4);
    std::uint8_t* dst[1] = {sound_.data()};
    const int got = swr_convert(swr_, dst, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got <= 0) return;
    std::unique_lock lock(mutex_);
    while (!abort_ && (paused_ || out_->queuedSeconds() > 0.12)) cv_.wait_for(lock, std::chrono::milliseconds(5));
    if (abort_) return;
    out_->queue(sound_.data(), std::size_t(got) * 4);
    audioPtsEnd_ = pts + duration;
    audioClockValid_ = true;
    soundDry_ = false;  // sound again: it paces the pictures once more
    cv_.notify_all();
  }

  bool configureResampler(const AVFrame* frame) {
    if (swr_ && frame->format == swrFormat_ && frame->sample_rate == swrRate_ &&
        av_channel_layout_compare(&frame->ch_layout, &swrLayout_) == 0) {
      return true;
    }
    swr_free(&swr_);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, out_->sampleRate(), const_cast<AVChannelLayout*>(&frame->ch_layout),
                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr_) < 0) {
      swr_free(&swr_);
      return false;
    }
    swrFormat_ = frame->format;
    swrRate_ = frame->sample_rate;
    av_channel_layout_uninit(&swrLayout_);
    av_channel_layout_copy(&swrLayout_, &frame->ch_layout);
    return true;
  }

  const std::string url_;
  const MediaPlayerOptions options_;
  const std::shared_ptr<Link> link_;
  const std::shared_ptr<VideoOutputTarget> output_;
  const SteadyClock::time_point started_;
  std::thread reader_;
  std::atomic<bool> abort_{false};

  // Read and decoder state: set by the reader before the decoding threads start.
  std::atomic<int> videoIndex_{-1};
  std::atomic<int> audioIndex_{-1};
  std::thread lateVideoThread_;  // a video stream that showed itself only after the opening
  AVRational videoTimeBase_{1, 1000};
  AVRational audioTimeBase_{1, 1000};
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  // The video thread's own.
  SwsContext* sws_ = nullptr;
  double lastVideoPts_ = 0;
  // A picture nobody holds any more, kept so that the next one reuses its memory. The last
  // holder of a picture, on whichever thread, hands it back under the pool's lock, so the video
  // thread's rewrite of it comes after every read of it.
  struct FramePool {
    std::mutex mutex;
    std::unique_ptr<VideoFrame> spare;
  };
  std::shared_ptr<FramePool> pool_ = std::make_shared<FramePool>();
  std::shared_ptr<VideoFrame> takeFrame() {
    std::unique_ptr<VideoFrame> frame;
    {
      std::lock_guard lock(pool_->mutex);
      frame = std::move(pool_->spare);
    }
    if (frame) {
      frame->prepared.reset();  // lets the writer have its memory back
    } else {
      frame = std::make_unique<VideoFrame>();
    }
    return std::shared_ptr<VideoFrame>(frame.release(), [pool = std::weak_ptr<FramePool>(pool_)](VideoFrame* done) {
      std::unique_ptr<VideoFrame> owned(done);
      if (auto p = pool.lock()) {
        std::lock_guard lock(p->mutex);
        if (!p->spare) p->spare = std::move(owned);
      }
    });
  }
  std::uint64_t targetVersion_ = 0;
  VideoOutputTarget::Settings target_;
  std::array<std::pair<std::int64_t, SteadyClock::time_point>, 16> readTimes_{};
  std::size_t readTimeNext_ = 0;
  SteadyClock::time_point decodedTime_{};
  // The audio thread's own.
  SwrContext* swr_ = nullptr;
  int swrFormat_ = -1;
  int swrRate_ = 0;
  AVChannelLayout swrLayout_{};
  std::vector<std::uint8_t> sound_;


  // Shared, under mutex_.
  std::string refusal_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  PacketQueue videoQueue_;
  PacketQueue audioQueue_;
  bool eof_ = false;
  bool paused_ = false;
  bool stalled_ = false;
  double lastReadPts_ = -std::numeric_limits<double>::infinity();
  double lastReadVideoPts_ = -std::numeric_limits<double>::infinity();  // the latest of each stream read
  double lastReadAudioPts_ = -std::numeric_limits<double>::infinity();
  std::unique_ptr<MediaAudioOutput> out_;
  bool audioClockValid_ = false;
  bool audioDone_ = false;
  bool soundDry_ = false;
  bool catchingUp_ = false;
  double audioPtsEnd_ = 0;
  bool extStarted_ = false;
  double extBasePts_ = 0;
  double pausedClock_ = 0;
  SteadyClock::time_point extBaseTime_{};

  mutable std::mutex frameMutex_;
  std::shared_ptr<VideoFrame> current_;
};

FFmpegMediaPlayer::FFmpegMediaPlayer(std::string contentURL, MediaPlayerOptions options)
    : MediaPlayer(std::move(contentURL)), options_(options), link_(std::make_shared<Link>()) {
  link_->owner = this;
}

FFmpegMediaPlayer::~FFmpegMediaPlayer() { shutdown(); }

void FFmpegMediaPlayer::prepareToPlay() {
  if (engine_ || isShutdown()) return;
  engine_ = std::make_shared<Engine>(contentURL(), options_, link_, videoOutput(), !shouldAutoplay());
  engine_->start();
}

void FFmpegMediaPlayer::play() {
  if (isShutdown()) return;
  setShouldAutoplay(true);
  if (engine_) engine_->setPaused(false);
  if (isPreparedToPlay()) didChangePlaybackState(MediaPlaybackState::Playing);
}

void FFmpegMediaPlayer::pause() {
  if (isShutdown()) return;
  setShouldAutoplay(false);
  if (engine_) engine_->setPaused(true);
  if (isPreparedToPlay()) didChangePlaybackState(MediaPlaybackState::Paused);
}

void FFmpegMediaPlayer::shutdown() {
  if (isShutdown()) return;
  link_->owner = nullptr;
  markShutdown();
  if (auto engine = std::move(engine_)) {
    lastBytes_ = engine->bytes_;
    engine->stop();
    // Joining waits for the decoders and the network: never on the caller's thread.
    std::thread([engine = std::move(engine)]() mutable {
      engine.reset();
      // An engine's threads allocate megabytes (packets, pictures, the decoders' buffer
      // pools) and glibc keeps the pages freed in its arenas resident, so every player torn
      // down (a room left, a stream reopened after a fault) would leave free pages behind
      // and the process would keep growing; they go back once the engine is gone (the
      // program also limits malloc's arenas at start: see foundation::limitAllocatorArenas).
      foundation::releaseFreedMemory();
    }).detach();
  }
}

std::int64_t FFmpegMediaPlayer::numberOfBytesReceived() const { return engine_ ? engine_->bytes_.load() : lastBytes_; }

std::shared_ptr<const VideoFrame> FFmpegMediaPlayer::currentVideoFrame() const {
  return engine_ ? engine_->current() : nullptr;
}

std::int64_t FFmpegMediaPlayer::framesShown() const { return engine_ ? engine_->shown_.load() : 0; }
std::int64_t FFmpegMediaPlayer::framesDropped() const { return engine_ ? engine_->dropped_.load() : 0; }
FFmpegMediaPlayer::OpeningTimes FFmpegMediaPlayer::openingTimes() const {
  OpeningTimes times;
  if (engine_) {
    times.opened = engine_->openedMs_;
    times.streamsFound = engine_->streamsFoundMs_;
    times.firstVideoPacket = engine_->firstVideoPacketMs_;
    times.firstPicture = engine_->firstPictureMs_;
  }
  return times;
}

std::string FFmpegMediaPlayer::audioOutputName() const { return engine_ ? engine_->audioOutputName() : ""; }

int FFmpegMediaPlayer::runningEngines() { return gEngines.load(); }

void FFmpegMediaPlayer::handle(int event, int a, int b) {
  switch (event) {
    case kPrepared:
      didPrepare(a, b);
      didChangePlaybackState(shouldAutoplay() ? MediaPlaybackState::Playing : MediaPlaybackState::Paused);
      break;
    case kLoadState: didChangeLoadState(unsigned(a)); break;
    case kFirstFrame:
      if (engine_) engine_->framePending_ = false;
      didRenderFirstVideoFrame();
      break;
    case kFrame:
      if (engine_) engine_->framePending_ = false;
      didShowVideoFrame();
      break;
    case kFinished: didFinish(MediaFinishReason(a), engine_ ? engine_->refusal() : std::string()); break;
    default: break;
  }
}

}  // namespace media
