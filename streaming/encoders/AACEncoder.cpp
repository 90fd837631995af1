#include "streaming/encoders/AACEncoder.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/media/AudioQueue.h"
#include "streaming/KWLCurrentTime.h"
#include "streaming/RT_AVPachet.h"

namespace {

constexpr int kBufferCount = 3;
constexpr double kBufferSeconds = 0.03;

// The process-wide queue record and its companions.
struct QueueRecord {
  std::mutex mutex;  // guards queue and current
  std::unique_ptr<media::AudioQueue> queue;
  std::shared_ptr<AACEncoder> current;
  std::atomic<bool> running{false};
  std::atomic<bool> muted{false};
  std::atomic<float> audioRate{44100.0f};
  // The last packet's timestamp (audio queue thread only).
  std::optional<std::uint32_t> lastTimestampMs;
};

QueueRecord& record() {
  static QueueRecord r;
  return r;
}

void report(const char* step, std::int32_t status) {
  if (status == 0) return;
  const std::string text = AACEncoder::errorText(step, status);
  std::fputs(text.c_str(), stderr);
}

}  // namespace

std::string AACEncoder::errorText(const char* step, std::int32_t status) {
  const auto u = static_cast<std::uint32_t>(status);
  const unsigned char c[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                              static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
  char text[256];
  if (std::isprint(c[0]) && std::isprint(c[1]) && std::isprint(c[2]) && std::isprint(c[3])) {
    std::snprintf(text, sizeof text, "Error: %s ('%c%c%c%c')\n", step, c[0], c[1], c[2], c[3]);
  } else {
    std::snprintf(text, sizeof text, "Error: %s (%d)\n", step, static_cast<int>(status));
  }
  return text;
}

std::uint32_t AACEncoder::bufferSizeFor(double sampleRate, double seconds, std::uint32_t bytesPerFrame,
                                        std::uint32_t bytesPerPacket, std::uint32_t framesPerPacket,
                                        std::uint32_t maxPacketSize) {
  const auto frames = static_cast<std::uint32_t>(std::ceil(sampleRate * seconds));
  if (bytesPerFrame > 0) return frames * bytesPerFrame;
  const std::uint32_t packetSize = bytesPerPacket > 0 ? bytesPerPacket : maxPacketSize;
  std::uint32_t packets = framesPerPacket > 0 ? frames / framesPerPacket : frames;
  if (packets == 0) packets = 1;
  return packets * packetSize;
}

AACEncoder::AACEncoder() { initAudioSession(); }

AACEncoder::AACEncoder(float audioRate) : AACEncoder() { setAudioRate(audioRate); }

AACEncoder::~AACEncoder() { releasePackets(); }

void AACEncoder::initAudioSession() {
  // The desktop has no audio session to configure: play-and-record with mixing is how
  // the stand-in queue behaves already.
}

void AACEncoder::setAudioRate(float rate) { record().audioRate.store(rate); }
float AACEncoder::audioRate() { return record().audioRate.load(); }
bool AACEncoder::isMuted() { return record().muted.load(); }
bool AACEncoder::isRunning() { return record().running.load(); }

void AACEncoder::mute(bool muted) {
  QueueRecord& r = record();
  r.muted.store(muted);
  std::lock_guard lock(r.mutex);
  if (r.queue) r.queue->setInputMuted(muted);
}

std::weak_ptr<AACEncoderDelegate> AACEncoder::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void AACEncoder::setDelegate(std::weak_ptr<AACEncoderDelegate> d) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(d);
}

std::vector<std::shared_ptr<RT_AVPachet>> AACEncoder::audioQueue() const {
  std::lock_guard lock(mutex_);
  return audioQueue_;
}

void AACEncoder::setAudioQueue(std::vector<std::shared_ptr<RT_AVPachet>> packets) {
  std::lock_guard lock(mutex_);
  audioQueue_ = std::move(packets);
}

void AACEncoder::releasePackets() {
  std::lock_guard lock(mutex_);
  for (auto& p : audioQueue_) {
    if (p) p->releasePayload();
  }
  audioQueue_.clear();
}

void AACEncoder::start() {
  releasePackets();
  QueueRecord& r = record();
  std::unique_ptr<media::AudioQueue> old;
  {
    std::lock_guard lock(r.mutex);
    r.running.store(false);
    old = std::move(r.queue);
  }
  if (old) old->stop(true);  // a queue still running for an earlier start is ended first
  std::lock_guard lock(r.mutex);
  r.current = shared_from_this();
  audioOffset_ = 0;

  media::AudioStreamFormat format;
  format.sampleRate = r.audioRate.load();
  format.formatId = media::kAudioFormatMPEG4AAC;
  format.channelsPerFrame = 1;
  report("AudioFormatGetProperty Failed", media::audioFormatGetFormatInfo(format));

  auto callback = [](media::AudioQueue& queue, media::AudioQueue::Buffer* buffer) {
    QueueRecord& rec = record();
    if (buffer->packetDescriptionCount > 0 && buffer->audioDataByteSize > 0) {
      std::shared_ptr<AACEncoder> encoder;
      {
        std::lock_guard l(rec.mutex);
        encoder = rec.current;
      }
      const int size = static_cast<int>(buffer->audioDataByteSize / buffer->packetDescriptionCount);
      for (std::uint32_t i = 0; i < buffer->packetDescriptionCount; ++i) {
        AVPacket* packet = av_packet_alloc();
        if (!packet || av_new_packet(packet, size) < 0) {
          av_packet_free(&packet);
          break;
        }
        std::memcpy(packet->data, buffer->audioData.data() + static_cast<std::size_t>(i) * size, static_cast<std::size_t>(size));
        auto wrapped = std::make_shared<RT_AVPachet>(packet, false);
        av_free(packet);  // the wrapper's copy now holds the payload
        auto delegate = encoder ? encoder->delegate().lock() : nullptr;
        if (delegate) {
          // Packets handed over in a burst (the encoder's look-ahead drained at a stop, or a
          // thread late on a loaded machine) would get timestamps closer than the audio they
          // hold, which decoders reject as going backwards: each comes at least one packet's
          // duration after the one before, rounded up to whole milliseconds (1024 samples at
          // 44.1 kHz are 23.2 ms: 23 ms steps would fall behind the audio within a burst).
          std::uint32_t timestamp = KWLCurrentTime::currentMiliseonds();
          const auto durationMs =
              static_cast<std::uint32_t>(std::ceil(1024.0 * 1000.0 / std::max<double>(rec.audioRate.load(), 8000.0)));
          if (rec.lastTimestampMs && timestamp < *rec.lastTimestampMs + durationMs &&
              static_cast<std::int64_t>(*rec.lastTimestampMs) - timestamp < 1000) {
            timestamp = *rec.lastTimestampMs + durationMs;
          }
          rec.lastTimestampMs = timestamp;
          delegate->encodedAudioInPacket(std::move(wrapped), timestamp);
        } else {
          wrapped->releasePayload();  // nobody to take it
        }
      }
    }
    // The buffer goes back to its queue also while a stop drains it: the blocks read before
    // the stop (all of them when this thread is behind) each need a buffer to come out in.
    report("AudioQueueEnqueueBuffer failed", queue.enqueueBuffer(buffer));
  };

  const media::AudioStatus created = media::AudioQueue::newInput(format, callback, &r.queue);
  report("AudioQueueNewInput Failed", created);
  if (!r.queue) return;
  media::AudioStreamFormat actual = r.queue->currentOutputFormat();
  report("Error setting audio software codec", r.queue->setSoftwareCodecOnly());
  r.queue->setInputMuted(r.muted.load());
  const std::uint32_t size = bufferSizeFor(actual.sampleRate, kBufferSeconds, actual.bytesPerFrame, actual.bytesPerPacket,
                                           actual.framesPerPacket, r.queue->maximumOutputPacketSize());
  for (int i = 0; i < kBufferCount; ++i) {
    media::AudioQueue::Buffer* buffer = nullptr;
    const media::AudioStatus allocated = r.queue->allocateBuffer(size, &buffer);
    report("AudioQueueAllocateBuffer failed", allocated);
    if (buffer) report("AudioQueueEnqueueBuffer failed", r.queue->enqueueBuffer(buffer));
  }
  r.running.store(true);
  report("AudioQueueStart failed", r.queue->start());
}

void AACEncoder::stop() {
  QueueRecord& r = record();
  std::unique_ptr<media::AudioQueue> queue;
  {
    std::lock_guard lock(r.mutex);
    // The queue records for the encoder started last: an earlier one (an older recorder's,
    // torn down late) has nothing left to stop, and the newer broadcast keeps its sound.
    if (!r.running.load() || r.current.get() != this) return;
    r.running.store(false);
    queue = std::move(r.queue);
  }
  if (queue) report("AudioQueueStop failed", queue->stop(true));
}
