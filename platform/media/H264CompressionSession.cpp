/*
 * Encodes BGRA pictures to H.264 on a thread of its own. The caller's thread takes a frame from a
 * small free pool, converts the picture into it and queues it; the output thread sends it to
 * libx264, returns the frame to the pool and hands finished packets to the callback in
 * length-prefixed form. One mutex and one condition variable serve the pool, the queue and the
 * state flags, so each wait names its own conditions. Preparation opens the encoder and starts the
 * thread, and the first submission does it if nobody has.
 */
#include "platform/media/H264CompressionSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/media/ColorConvert.h"
#include "platform/media/AnnexB.h"
#include "platform/media/PixelBuffer.h"

namespace media {

namespace {
constexpr const char* kDomain = "media.h264";
constexpr std::size_t kPendingLimit = 3;

foundation::Error makeError(int code, std::string message) { return {kDomain, code, std::move(message)}; }
std::atomic<int> gMaximumWidth{8192};
std::atomic<int> gMaximumHeight{8192};
std::string avText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}
}  // namespace

H264CompressionSession::H264CompressionSession(int width, int height, OutputCallback output)
    : width_(width), height_(height), output_(std::move(output)) {}

foundation::Result<std::unique_ptr<H264CompressionSession>> H264CompressionSession::create(int width, int height,
                                                                                          OutputCallback output) {
  if (width <= 0 || height <= 0 || width % 2 || height % 2 || width > gMaximumWidth.load() ||
      height > gMaximumHeight.load()) {
    return makeError(1, "unsupported picture size " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (!avcodec_find_encoder_by_name("libx264")) return makeError(2, "libx264 is not available");
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<H264CompressionSession>(new H264CompressionSession(width, height, std::move(output)));
}

void H264CompressionSession::setMaximumPictureSize(int width, int height) {
  gMaximumWidth.store(width);
  gMaximumHeight.store(height);
}

H264CompressionSession::~H264CompressionSession() {
  // The output thread uses the codec, the packet and the frames, so it must have ended before they
  // are freed. By then each frame is in the free pool or in the queue, and a null drain marker in
  // the queue is harmless to av_frame_free.
  invalidate();
  for (AVFrame* f : freeFrames_) av_frame_free(&f);
  for (AVFrame* f : pending_) av_frame_free(&f);
  avcodec_free_context(&codec_);
  sws_freeContext(sws_);
  av_packet_free(&packet_);
}

void H264CompressionSession::setAverageBitRate(std::int32_t bitsPerSecond) {
  std::lock_guard lock(mutex_);
  bitRate_ = bitsPerSecond;
  // Before preparation the stored rate is enough, since opening the encoder reads it. Afterwards
  // the codec context belongs to the output thread, so the new rate is left for that thread to
  // apply before its next frame.
  if (prepared_ && bitsPerSecond > 0) pendingBitRate_ = bitsPerSecond;
}

std::int32_t H264CompressionSession::averageBitRate() const {
  std::lock_guard lock(mutex_);
  return bitRate_;
}

// Opens the encoder, fills the frame pool and starts the output thread. encodeFrame calls it for
// every picture, so once prepared it returns at once, even after completion; encodeFrame checks
// for that itself.
foundation::Status H264CompressionSession::prepareToEncodeFrames() {
  std::lock_guard lock(mutex_);
  if (prepared_) return {};
  if (stopping_ || completed_) return makeError(3, "session is no longer valid");
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  codec_ = avcodec_alloc_context3(codec);
  if (!codec_) return makeError(4, "cannot allocate the encoder");
  const double fps = expectedFps_ > 0 ? expectedFps_ : 30;
  codec_->width = width_;
  codec_->height = height_;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  // Time stamps go in and come out as plain microseconds.
  codec_->time_base = AVRational{1, 1'000'000};
  // Thousandths keep fractional rates: 29.97 becomes 29970/1000.
  codec_->framerate = AVRational{static_cast<int>(std::lround(fps * 1000)), 1000};
  codec_->bit_rate = bitRate_ > 0 ? bitRate_ : 0;
  // A rate buffer (peaks up to twice the average, two seconds of it), as the hardware
  // session keeps; x264 only takes a new average while encoding when one is set.
  if (bitRate_ > 0) {
    codec_->rc_max_rate = std::int64_t{bitRate_} * 2;
    // The field is an int, and twice a large rate can exceed it: 1,500,000,000 doubled is
    // 3,000,000,000, which is cut to INT32_MAX. The product is formed in 64 bits for the same
    // reason.
    codec_->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(std::int64_t{bitRate_} * 2, INT32_MAX));
  }
  codec_->max_b_frames = allowReordering_ ? 2 : 0;
  // The interval in frames at the expected rate: 2 s at 30 fps gives 60. encodeFrame also enforces
  // it by time stamps, which matters when pictures arrive more slowly than expected.
  codec_->gop_size = maxKeyIntervalS_ > 0 ? std::max(1, static_cast<int>(std::floor(maxKeyIntervalS_ * fps))) : 250;
  codec_->thread_count = threads_ > 0 ? threads_ : 1;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "preset", speedOverQuality_ ? "superfast" : "veryfast", 0);
  if (realTime_) av_dict_set(&opts, "tune", "zerolatency", 0);
  const char* profile = profile_ == H264ProfileLevel::BaselineAutoLevel ? "baseline"
                        : profile_ == H264ProfileLevel::HighAutoLevel   ? "high"
                                                                        : "main";
  av_dict_set(&opts, "profile", profile, 0);
  av_dict_set(&opts, "forced-idr", "1", 0);
  // One slice per frame (frame threads, not slice threads). Frames are taken as coming
  // at the expected rate, as the low-latency tuning has it: rate control that read each
  // frame's duration from its time stamps would wait for the next frame before encoding.
  av_dict_set(&opts, "x264-params", "slices=1:sliced-threads=0", 0);
  const int err = avcodec_open2(codec_, codec, &opts);
  // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed on
  // success and failure alike.
  av_dict_free(&opts);
  if (err < 0) {
    avcodec_free_context(&codec_);
    return makeError(5, "cannot open the encoder: " + avText(err));
  }
  packet_ = av_packet_alloc();
  // The pool's size is what bounds the queue: with all frames taken, encodeFrame has to wait.
  for (std::size_t i = 0; i < kPendingLimit; ++i) {
    AVFrame* f = av_frame_alloc();
    if (f) {
      f->format = AV_PIX_FMT_YUV420P;
      f->width = width_;
      f->height = height_;
    }
    if (!f || av_frame_get_buffer(f, 0) < 0) {
      av_frame_free(&f);
      return makeError(4, "cannot allocate frames");
    }
    freeFrames_.push_back(f);
  }
  avcc_.reserve(static_cast<std::size_t>(width_) * height_);
  sps_.reserve(64);
  pps_.reserve(64);
  prepared_ = true;
  // The mutex is still held here, so the new thread cannot look at the queue before preparation
  // has finished.
  thread_ = std::thread([this] { run(); });
  return {};
}

bool H264CompressionSession::scaleInto(const PixelBuffer& picture, AVFrame* frame) {
  // Returns the same context while the sizes stay the same, and otherwise frees it and makes
  // another. The result must replace sws_, as the old pointer may be gone.
  sws_ = sws_getCachedContext(sws_, picture.width(), picture.height(), AV_PIX_FMT_BGRA, width_, height_,
                              AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  const std::uint8_t* src[1] = {picture.baseAddress()};
  const int srcStride[1] = {picture.bytesPerRow()};
  return sws_ && sws_scale(sws_, src, srcStride, 0, picture.height(), frame->data, frame->linesize) > 0;
}

// Runs conversion on the caller's thread and outside the lock, so the output thread can go on
// encoding meanwhile. Every failure after a frame is taken must put it back, or the pool shrinks
// for good and later calls wait longer or forever.
foundation::Status H264CompressionSession::encodeFrame(const PixelBuffer& picture, std::int64_t ptsUs,
                                                       EncodeFrameOptions options) {
  if (auto s = prepareToEncodeFrames(); !s) return s;
  AVFrame* frame = nullptr;
  {
    std::unique_lock lock(mutex_);
    // Failure and shutdown also end the wait, because the output thread may then have gone and
    // would return no more frames.
    cond_.wait(lock, [&] { return !freeFrames_.empty() || stopping_ || completed_ || failedStatus_; });
    if (stopping_ || completed_) return makeError(3, "session is no longer valid");
    if (failedStatus_) return makeError(failedStatus_, "encoding failed");
    frame = freeFrames_.back();
    freeFrames_.pop_back();
  }
  // The encoder may still hold a reference to this buffer from an earlier submission. In that case
  // the frame gets a buffer of its own, so writing the new picture cannot alter one being encoded.
  if (av_frame_make_writable(frame) < 0) {
    std::lock_guard lock(mutex_);
    freeFrames_.push_back(frame);
    return makeError(4, "frame not writable");
  }
  if (picture.width() == width_ && picture.height() == height_ && picture.baseAddress()) {
    // Same size: a plain colour conversion, much cheaper than the scaler's general path.
    convertBgraToI420(picture.baseAddress(), picture.bytesPerRow(), width_, height_, frame->data[0], frame->linesize[0],
                      frame->data[1], frame->linesize[1], frame->data[2], frame->linesize[2]);
  } else if (!scaleInto(picture, frame)) {
    std::lock_guard lock(mutex_);
    freeFrames_.push_back(frame);
    return makeError(6, "cannot convert the picture");
  }
  // The encoder needs strictly rising time stamps. A repeated or earlier one is moved just past
  // the last: after 5000, both 5000 and 4000 become 5001.
  if (ptsUs <= lastPtsUs_) ptsUs = lastPtsUs_ + 1;
  lastPtsUs_ = ptsUs;
  frame->pts = ptsUs;
  // Pool frames are reused, so a key-frame request from an earlier picture must be cleared.
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  // The key-frame interval is a duration: force a key frame once it has passed.
  const double fps = expectedFps_ > 0 ? expectedFps_ : 30;
  // Half a frame of tolerance, so that a slightly early picture does not put the key frame off by
  // a whole frame. With 2 s at 30 fps the gap is 2,000,000 - 16,667, about 1,983,333 microseconds.
  const auto maxGapUs = static_cast<std::int64_t>(maxKeyIntervalS_ * 1e6 - 0.5e6 / fps);
  // INT64_MIN means no key frame yet. It is tested before the subtraction, which would overflow
  // with it. A key frame asked for by the caller also restarts the interval.
  if (options.forceKeyFrame || lastKeyPtsUs_ == INT64_MIN ||
      (maxKeyIntervalS_ > 0 && ptsUs - lastKeyPtsUs_ >= maxGapUs)) {
    frame->pict_type = AV_PICTURE_TYPE_I;
    lastKeyPtsUs_ = ptsUs;
  }
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(frame);
  }
  cond_.notify_all();
  return {};
}

// Queues a null marker behind the pending frames and waits until the output thread has drained the
// encoder. A second call adds no marker. An encoding failure also ends the wait; it is reported
// through the callback, not through this status.
foundation::Status H264CompressionSession::completeFrames() {
  {
    std::unique_lock lock(mutex_);
    if (!prepared_ || stopping_) return {};
    if (!completed_) {
      completed_ = true;
      pending_.push_back(nullptr);
      cond_.notify_all();
    }
    cond_.wait(lock, [&] { return drained_ || stopping_ || failedStatus_ != 0; });
  }
  return {};
}

void H264CompressionSession::invalidate() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that a waiter cannot miss it between testing its condition and going
    // to sleep.
    stopping_ = true;
  }
  cond_.notify_all();
  // Waits for a callback in progress, so this must not be called from the callback itself. The
  // test allows repeated calls and sessions that were never prepared.
  if (thread_.joinable()) thread_.join();
}

void H264CompressionSession::fail(int status) {
  {
    std::lock_guard lock(mutex_);
    failedStatus_ = status;
  }
  cond_.notify_all();
  EncodedFrame out;
  out.status = status;
  // Called without the lock: a callback that reads averageBitRate would otherwise deadlock on the
  // mutex.
  if (output_) output_(out);
}

void H264CompressionSession::run() {
  pthread_setname_np(pthread_self(), "VTEncoder");
  for (;;) {
    AVFrame* frame = nullptr;
    {
      std::unique_lock lock(mutex_);
      cond_.wait(lock, [&] { return !pending_.empty() || stopping_; });
      // Tested before the queue, so frames still pending are dropped.
      if (stopping_) return;
      frame = pending_.front();
      pending_.pop_front();
      // x264 takes a changed average rate at the next frame (the encoder reconfigures).
      if (pendingBitRate_ > 0 && codec_->rc_max_rate > 0) {
        codec_->bit_rate = pendingBitRate_;
        codec_->rc_max_rate = std::int64_t{pendingBitRate_} * 2;
        codec_->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(std::int64_t{pendingBitRate_} * 2, INT32_MAX));
      }
      pendingBitRate_ = 0;
    }
    // Encodes outside the lock, so submissions can continue. A null frame tells the encoder to
    // flush what it holds.
    int err = avcodec_send_frame(codec_, frame);
    if (frame) {
      std::lock_guard lock(mutex_);
      freeFrames_.push_back(frame);
    }
    cond_.notify_all();
    if (err < 0) {
      foundation::logError("H264CompressionSession", "encode failed: " + avText(err));
      fail(err);
      return;
    }
    // One frame in may give no packet while the encoder is holding frames back; the flush can give
    // several.
    while ((err = avcodec_receive_packet(codec_, packet_)) == 0) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) {
          av_packet_unref(packet_);
          return;
        }
      }
      deliver(packet_, packet_->pts);
      av_packet_unref(packet_);
    }
    if (!frame) {
      std::lock_guard lock(mutex_);
      drained_ = true;
      cond_.notify_all();
      return;
    }
  }
}

// Rebuilds one packet as length-prefixed NAL units and passes it on. The parameter sets are kept
// aside in members, so later frames carry the latest ones too.
void H264CompressionSession::deliver(AVPacket* packet, std::int64_t ptsUs) {
  avcc_.clear();
  forEachAnnexBUnit(packet->data, static_cast<std::size_t>(packet->size), [&](const std::uint8_t* nal, std::size_t n) {
    // The low five bits of the first byte are the unit type: 0x67 gives 7 (SPS), 0x68 gives 8
    // (PPS), 0x65 gives 5 (IDR slice).
    switch (nal[0] & 0x1F) {
      case 7: sps_.assign(nal, nal + n); break;
      case 8: pps_.assign(nal, nal + n); break;
      case 6:   // SEI
      case 9:   // access unit delimiter
      case 12:  // filler
        break;
      default:
        // The length, high byte first: 1000 bytes is written as 00 00 03 E8.
        avcc_.push_back(static_cast<std::uint8_t>(n >> 24));
        avcc_.push_back(static_cast<std::uint8_t>(n >> 16));
        avcc_.push_back(static_cast<std::uint8_t>(n >> 8));
        avcc_.push_back(static_cast<std::uint8_t>(n));
        avcc_.insert(avcc_.end(), nal, nal + n);
    }
    return true;
  });
  // A packet with nothing but parameter sets or dropped units causes no callback.
  if (avcc_.empty()) return;
  EncodedFrame out;
  out.status = 0;
  out.dataReady = true;
  out.notSync = !(packet->flags & AV_PKT_FLAG_KEY);
  out.data = avcc_.data();
  out.size = avcc_.size();
  if (!sps_.empty() && !pps_.empty()) {
    out.sps = sps_.data();
    out.spsSize = sps_.size();
    out.pps = pps_.data();
    out.ppsSize = pps_.size();
  }
  out.presentationTimeUs = ptsUs;
  if (output_) output_(out);
}

}  // namespace media
