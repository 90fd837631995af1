/*
 * Runs a capture thread that reads packets from a device, decodes them, scales the frames and
 * hands them to the caller's output. The device is opened either ahead of time by open() or by the
 * thread itself, and both routes leave the result in context_, which the thread releases as it
 * finishes. stop_ is the shared signal: the read loop, the timed waits and FFmpeg's interrupt
 * callback all watch it. When delivery ends by itself, stopRunning is still needed before the
 * camera can be started again.
 */
#include "platform/media/AVDeviceCamera.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/PixelBufferPool.h"
#include "platform/media/SampleBuffer.h"

namespace media {

namespace {

constexpr const char* kLogName = "AVDeviceCamera";
constexpr const char* kErrorDomain = "media.avdevice";
// A source further ahead of or behind real time than this has jumped; pacing starts again.
constexpr auto kPacingSlack = std::chrono::seconds(1);

std::string avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The URL with any user name and password left out, for messages.
std::string displayURL(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto hostStart = scheme + 3;
  const auto at = url.find('@', hostStart);
  // The @ counts only if it comes before the first slash after the scheme, since a later one
  // belongs to the path. After the scheme, user:pw@host/live becomes ***@host/live. With no slash,
  // find gives npos, which is larger than any position, so the @ still counts.
  if (at == std::string::npos || at > url.find('/', hostStart)) return url;
  return url.substr(0, hostStart) + "***" + url.substr(at);
}

// FFmpeg calls this during blocking operations; a nonzero result makes it give up with an error.
int interruptRequested(void* stopFlag) { return static_cast<std::atomic<bool>*>(stopFlag)->load() ? 1 : 0; }

}  // namespace

// Owns the FFmpeg objects of one opened device. Its destructor also serves a half-finished open,
// because these free functions accept null pointers.
struct AVDeviceCamera::Context {
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int streamIndex = -1;
  AVRational timeBase{1, 1'000'000};

  ~Context() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }
};

AVDeviceCamera::AVDeviceCamera(CaptureSource source, int width, int height, int frameRate)
    : source_(std::move(source)),
      width_(std::max(width, 16)),
      height_(std::max(height, 16)),
      frameRate_(std::max(frameRate, 1)) {}

// The thread uses this object, so it has to be joined before the members go away; destroying a
// joinable std::thread would also terminate the program.
AVDeviceCamera::~AVDeviceCamera() { stopRunning(); }

foundation::Status AVDeviceCamera::open() {
  // The thread stays joinable after delivery has ended by itself, so open is refused until
  // stopRunning has joined it.
  if (thread_.joinable()) {
    return foundation::Status(foundation::Error{kErrorDomain, 8, "cannot open a camera that is running"});
  }
  // A previous stopRunning leaves the flag set, and the interrupt callback would then abort this
  // open.
  stop_.store(false);
  return openDevice();
}

foundation::Status AVDeviceCamera::openDevice() {
  // A device opened by open() is kept, and the capture thread uses it as it is.
  if (context_) return {};
  static std::once_flag registered;
  std::call_once(registered, [] { avdevice_register_all(); });
  const std::string name = source_.inputFormat + " " + displayURL(source_.url);
  auto failure = [&](int code, const std::string& why) {
    return foundation::Status(foundation::Error{kErrorDomain, code, name + ": " + why});
  };
  const AVInputFormat* input = av_find_input_format(source_.inputFormat.c_str());
  if (!input) return failure(1, "no input format of that name in libavdevice");

  auto context = std::make_unique<Context>();
  context->format = avformat_alloc_context();
  if (!context->format) return failure(2, "out of memory");
  // Lets stopRunning break a read or an open that waits for the device.
  context->format->interrupt_callback = {&interruptRequested, &stop_};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "video_size", (std::to_string(width_) + "x" + std::to_string(height_)).c_str(), 0);
  av_dict_set(&options, "framerate", std::to_string(frameRate_).c_str(), 0);
  // These are set last and replace entries with the same key, so the source's own options win over
  // the size and rate above.
  for (const auto& [key, value] : source_.options) av_dict_set(&options, key.c_str(), value.c_str(), 0);
  // On failure avformat_open_input frees the format context and nulls the pointer, so Context's
  // destructor does not free it twice.
  int rc = avformat_open_input(&context->format, source_.url.c_str(), input, &options);
  av_dict_free(&options);  // the device keeps the sizes and rates it can do; unused options are not an error
  if (rc < 0) return failure(3, "cannot open: " + avErrorText(rc));
  if ((rc = avformat_find_stream_info(context->format, nullptr)) < 0) {
    return failure(4, "cannot read the stream's format: " + avErrorText(rc));
  }
  context->streamIndex = av_find_best_stream(context->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (context->streamIndex < 0) return failure(5, "has no video stream");
  const AVStream* stream = context->format->streams[context->streamIndex];
  context->timeBase = stream->time_base;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return failure(6, std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
  context->decoder = avcodec_alloc_context3(codec);
  context->packet = av_packet_alloc();
  context->frame = av_frame_alloc();
  if (!context->decoder || !context->packet || !context->frame) return failure(2, "out of memory");
  if ((rc = avcodec_parameters_to_context(context->decoder, stream->codecpar)) < 0 ||
      (rc = avcodec_open2(context->decoder, codec, nullptr)) < 0) {
    return failure(7, std::string("cannot decode ") + codec->name + ": " + avErrorText(rc));
  }
  // context_ receives a fully opened device; the failure returns above destroy the local one and
  // leave context_ empty.
  context_ = std::move(context);
  return {};
}

void AVDeviceCamera::startRunning(Output output) {
  // running_ stays true until stopRunning, so a second start is ignored even after delivery has
  // ended by itself. The flags below are reset before the thread exists, so it cannot see values
  // from the last run.
  if (running_.exchange(true)) return;
  stop_.store(false);
  ended_.store(false);
  delivered_.store(0);
  {
    std::lock_guard lock(mutex_);
    error_.clear();
  }
  thread_ = std::thread([this, output = std::move(output)]() mutable { run(std::move(output)); });
}

void AVDeviceCamera::stopRunning() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that it cannot fall between waitUntil's check of stop_ and its going
    // to sleep, which would lose the wake-up. The join below means this must not be called from
    // the output callback, which runs on the capture thread.
    stop_.store(true);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  running_.store(false);
}

bool AVDeviceCamera::isRunning() const { return running_.load() && !ended_.load(); }

bool AVDeviceCamera::hasEnded() const { return ended_.load(); }

std::string AVDeviceCamera::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AVDeviceCamera::end(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    error_ = reason;
  }
  // Set after error_, so a caller that sees hasEnded() return true can read the reason.
  ended_.store(true);
  foundation::logWarning(kLogName, reason + "; no more frames");
}

bool AVDeviceCamera::waitUntil(std::chrono::steady_clock::time_point due) {
  std::unique_lock lock(mutex_);
  // The predicate form returns true when stop_ is set, hence the negation. A time already past
  // returns at once.
  return !wake_.wait_until(lock, due, [this] { return stop_.load(); });
}

void AVDeviceCamera::run(Output output) {
  foundation::setCurrentThreadName("Video Capture Queue");
  if (!context_) {
    if (auto opened = openDevice(); !opened) {
      // An open broken off by stopRunning also fails, but that is not reported as the device
      // ending.
      if (!stop_.load()) end(opened.error().message);
      return;
    }
  }
  Context& c = *context_;
  const std::string name = source_.inputFormat + " " + displayURL(source_.url);
  PixelBufferPool pool(width_, height_);
  const auto started = std::chrono::steady_clock::now();
  std::int64_t lastUs = SampleBuffer::kInvalidTimeUs;
  // Pacing: the time at which the frame stamped paceFirstUs was handed on.
  std::chrono::steady_clock::time_point paceOrigin{};
  std::int64_t paceFirstUs = SampleBuffer::kInvalidTimeUs;
  // Shared by decoding and conversion failures, so one run logs at most one such warning.
  bool loggedBadFrame = false;

  auto deliver = [&](AVFrame* frame) {
    if (frame->width > 0 && frame->height > 0) {
      // Keeps the scaler while the frame size and pixel format stay the same, and replaces it if
      // the device changes them midway.
      c.scaler = sws_getCachedContext(c.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      width_, height_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    }
    if (frame->width <= 0 || frame->height <= 0 || !c.scaler) {
      if (!std::exchange(loggedBadFrame, true)) foundation::logWarning(kLogName, name + ": a frame could not be converted; skipped");
      return;
    }
    auto picture = pool.create();
    std::uint8_t* planes[4] = {picture->baseAddress(), nullptr, nullptr, nullptr};
    int strides[4] = {picture->bytesPerRow(), 0, 0, 0};
    sws_scale(c.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);

    const auto now = std::chrono::steady_clock::now();
    std::int64_t stamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    // With a time base of 1/90000, stamp 180000 becomes 2,000,000 us. Without a stamp, the time
    // since the thread began is used.
    std::int64_t us = stamp != AV_NOPTS_VALUE
                          ? av_rescale_q(stamp, c.timeBase, AVRational{1, 1'000'000})
                          : std::chrono::duration_cast<std::chrono::microseconds>(now - started).count();
    // Repeated or backward stamps are moved just past the last one: after 33,366 another 33,366
    // becomes 33,367.
    if (lastUs != SampleBuffer::kInvalidTimeUs && us <= lastUs) us = lastUs + 1;
    lastUs = us;

    // A live device is never ahead of its own clock; a generated or recorded source is.
    if (paceFirstUs != SampleBuffer::kInvalidTimeUs) {
      const auto due = paceOrigin + std::chrono::microseconds(us - paceFirstUs);
      // If the first frame was stamped 500,000 and handed on at time T, one stamped 533,333 is due
      // 33.333 ms after T. A frame late by up to the slack goes out at once and keeps the origin,
      // so the source can catch up. Beyond the slack, this frame becomes the new origin below.
      if (due - now > kPacingSlack || now - due > kPacingSlack) {
        paceFirstUs = SampleBuffer::kInvalidTimeUs;
      } else if (due > now && !waitUntil(due)) {
        return;
      }
    }
    if (paceFirstUs == SampleBuffer::kInvalidTimeUs) {
      paceOrigin = std::chrono::steady_clock::now();
      paceFirstUs = us;
    }
    // A stop may arrive while the frame is converted; it is then dropped and not counted.
    if (stop_.load()) return;
    delivered_.fetch_add(1);
    if (output) output(SampleBuffer::video(std::move(picture), us));
  };

  while (!stop_.load()) {
    int rc = av_read_frame(c.format, c.packet);
    if (rc == AVERROR(EAGAIN)) {
      // The device has nothing yet. Waiting through waitUntil avoids a busy loop and still lets
      // stopRunning cut the pause short.
      waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
      continue;
    }
    if (rc < 0) {
      // A read interrupted by stopRunning returns an error too, so only errors without a stop
      // count as an end.
      if (!stop_.load()) end(name + (rc == AVERROR_EOF ? ": came to its end" : ": stopped delivering: " + avErrorText(rc)));
      break;
    }
    if (c.packet->stream_index != c.streamIndex) {
      av_packet_unref(c.packet);
      continue;
    }
    rc = avcodec_send_packet(c.decoder, c.packet);
    av_packet_unref(c.packet);
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
      if (!std::exchange(loggedBadFrame, true)) {
        foundation::logWarning(kLogName, name + ": a frame could not be decoded (" + avErrorText(rc) + "); skipped");
      }
      continue;
    }
    // One packet may yield no frame or several. Taking them all makes room in the decoder for the
    // next packet.
    while (!stop_.load() && avcodec_receive_frame(c.decoder, c.frame) == 0) {
      deliver(c.frame);
      av_frame_unref(c.frame);
    }
  }
  // Closes the device on this thread, so the next start opens it afresh.
  context_.reset();
}

}  // namespace media
