/*
 * Records mono AAC from the current microphone, one packet per buffer. A caller makes the queue
 * with newInput, allocates and enqueues buffers, then calls start, which opens a tap and launches
 * a thread in run. That thread reads a block of PCM, encodes it, copies each finished packet into
 * the oldest enqueued buffer and passes it to the callback. The enqueued list is shared with the
 * caller under mutex_. Stopping works through the tap: once it is finished, reads fail, the loop
 * ends and the encoder is flushed.
 */
#include "platform/media/AudioQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <pthread.h>

#include <algorithm>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/media/Microphone.h"
#include "platform/media/MicrophoneTap.h"

namespace media {

namespace {
constexpr std::uint32_t kAacFramesPerPacket = 1024;
constexpr std::uint32_t kAacBitRate = 64000;
}  // namespace

// Fills the derived fields in place and leaves f untouched on failure. For AAC the zero sizes mean
// they vary; two-channel PCM gets 2 * 2 = 4 bytes per frame and per packet.
AudioStatus audioFormatGetFormatInfo(AudioStreamFormat& f) {
  if (f.formatId == kAudioFormatMPEG4AAC) {
    if (f.sampleRate <= 0 || f.channelsPerFrame == 0 || f.channelsPerFrame > 2) return kAudioFormatUnsupportedDataFormatError;
    f.framesPerPacket = kAacFramesPerPacket;
    f.bytesPerPacket = 0;
    f.bytesPerFrame = 0;
    f.bitsPerChannel = 0;
    return 0;
  }
  if (f.formatId == kAudioFormatLinearPCM) {
    if (f.sampleRate <= 0 || f.channelsPerFrame == 0) return kAudioFormatUnsupportedDataFormatError;
    f.bitsPerChannel = 16;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 2 * f.channelsPerFrame;
    f.bytesPerPacket = f.bytesPerFrame;
    return 0;
  }
  return kAudioFormatUnsupportedDataFormatError;
}

AudioStatus AudioQueue::newInput(const AudioStreamFormat& format, InputCallback callback,
                                 std::unique_ptr<AudioQueue>* out) {
  if (!out) return kAudioParamError;
  // Cleared first, so every later failure leaves the caller with an empty pointer.
  out->reset();
  AudioStreamFormat f = format;
  // Only mono passes here, although the format check alone would accept two channels. The check
  // completes the copy f, not the caller's format.
  if (f.formatId != kAudioFormatMPEG4AAC || f.channelsPerFrame != 1 || audioFormatGetFormatInfo(f) != 0) {
    return kAudioFormatUnsupportedDataFormatError;
  }
  auto mic = Microphone::current();
  if (!mic || mic->sampleRate() != static_cast<int>(f.sampleRate)) return kAudioFormatUnsupportedDataFormatError;
  if (!avcodec_find_encoder(AV_CODEC_ID_AAC)) return kAudioFormatUnsupportedDataFormatError;
  out->reset(new AudioQueue(f, std::move(callback), std::move(mic)));
  return 0;
}

AudioQueue::AudioQueue(const AudioStreamFormat& format, InputCallback callback, std::shared_ptr<Microphone> mic)
    : format_(format), callback_(std::move(callback)), microphone_(std::move(mic)) {}

AudioQueue::~AudioQueue() { stop(true); }

// 6144 / 8 is 768 bytes, so a mono queue answers 768.
std::uint32_t AudioQueue::maximumOutputPacketSize() const { return 6144 / 8 * format_.channelsPerFrame; }

AudioStatus AudioQueue::allocateBuffer(std::uint32_t size, Buffer** out) {
  if (!out || size == 0) return kAudioParamError;
  auto b = std::make_unique<Buffer>();
  b->audioData.resize(size);
  b->audioDataBytesCapacity = size;
  *out = b.get();
  std::lock_guard lock(mutex_);
  // The vector holds pointers, so a Buffer keeps its address when the vector grows. The queue owns
  // it until destruction, and it gets no data until it is enqueued.
  buffers_.push_back(std::move(b));
  return 0;
}

AudioStatus AudioQueue::enqueueBuffer(Buffer* buffer) {
  std::lock_guard lock(mutex_);
  const bool ours = std::any_of(buffers_.begin(), buffers_.end(), [&](const auto& b) { return b.get() == buffer; });
  if (!ours) return kAudioQueueInvalidBufferError;
  // Enqueueing a buffer that is already waiting changes nothing and still succeeds.
  if (std::find(enqueued_.begin(), enqueued_.end(), buffer) == enqueued_.end()) enqueued_.push_back(buffer);
  return 0;
}

AudioStatus AudioQueue::start() {
  if (running_.exchange(true)) return 0;
  // Assigning to a std::thread that is still joinable would terminate the program.
  if (thread_.joinable()) thread_.join();  // a stop from inside the callback left it ending
  tap_ = MicrophoneTap::open(microphone_);
  thread_ = std::thread([this] { run(); });
  return 0;
}

AudioStatus AudioQueue::stop(bool /*immediate*/) {
  running_.store(false);
  // The tap ends after the block being read, which is still encoded and delivered.
  if (tap_) tap_->finish();
  // A thread cannot join itself, so a stop from the callback returns with run still active and
  // leaves tap_ in place for it.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
    tap_.reset();
  }
  return 0;
}

void AudioQueue::run() {
  pthread_setname_np(pthread_self(), "AudioQueue");
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // The free functions accept null, so this also serves a partly failed allocation.
  auto cleanup = [&] {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  };
  if (!ctx || !frame || !packet) {
    cleanup();
    return;
  }
  ctx->sample_rate = static_cast<int>(format_.sampleRate);
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->bit_rate = kAacBitRate;
  ctx->profile = FF_PROFILE_AAC_LOW;
  ctx->time_base = AVRational{1, ctx->sample_rate};
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    foundation::logError("AudioQueue", "cannot open the AAC encoder");
    cleanup();
    return;
  }
  const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : static_cast<int>(kAacFramesPerPacket);
  // av_frame_get_buffer sizes the sample memory from the format, sample count and channel layout,
  // so these come first.
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->nb_samples = frameSize;
  av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
  frame->sample_rate = ctx->sample_rate;
  if (av_frame_get_buffer(frame, 0) < 0) {
    cleanup();
    return;
  }
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frameSize));
  std::int64_t pts = 0;
  // Hands every packet the encoder has ready to the callback, in a buffer from the queue.
  auto deliver = [&] {
    // One frame may yield no packet or several; the loop ends when the encoder wants more input or
    // is drained.
    while (avcodec_receive_packet(ctx, packet) == 0) {
      Buffer* buffer = nullptr;
      {
        std::lock_guard lock(mutex_);
        if (!enqueued_.empty()) {
          buffer = enqueued_.front();
          enqueued_.pop_front();
        }
      }
      if (!buffer || static_cast<std::uint32_t>(packet->size) > buffer->audioDataBytesCapacity) {
        if (buffer) {
          // A buffer too small for this packet returns to the front, keeping its turn for the next
          // one.
          std::lock_guard lock(mutex_);
          enqueued_.push_front(buffer);
        }
        overruns_.fetch_add(1);
      } else {
        std::copy_n(packet->data, packet->size, buffer->audioData.begin());
        buffer->audioDataByteSize = static_cast<std::uint32_t>(packet->size);
        buffer->packetDescriptionCount = 1;
        // Called with mutex_ released, because enqueueBuffer locks it again from inside the
        // callback.
        if (callback_) callback_(*this, buffer);
      }
      av_packet_unref(packet);
    }
  };
  bool encoding = true;
  while (true) {
    if (!tap_ || !tap_->read(pcm.data(), pcm.size())) break;
    // A block read is encoded and delivered even when the stop came during the read.
    if (av_frame_make_writable(frame) < 0) {
      encoding = false;
      break;
    }
    auto* samples = reinterpret_cast<float*>(frame->data[0]);
    const bool muted = muted_.load();
    // Scales 16-bit samples to floats: -32768 becomes -1.0 and 16384 becomes 0.5.
    for (int i = 0; i < frameSize; ++i) samples[i] = muted ? 0.0f : static_cast<float>(pcm[static_cast<std::size_t>(i)]) / 32768.0f;
    frame->pts = pts;
    // Time counts in samples, matching time_base: with 1024 per frame, 0, 1024, 2048.
    pts += frameSize;
    if (avcodec_send_frame(ctx, frame) < 0) {
      encoding = false;
      break;
    }
    deliver();
  }
  // The encoder holds the last block or two (its look-ahead): flushing it delivers them,
  // so every block read from the microphone reaches the callback before stop returns.
  if (encoding && avcodec_send_frame(ctx, nullptr) == 0) deliver();
  cleanup();
}

}  // namespace media
