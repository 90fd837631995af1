#pragma once
// Stands in for the platform's recording audio queue with an AAC format: it reads the
// current microphone (Microphone::current()) through a tap of its own (MicrophoneTap.h), so
// a capture session listening to the same microphone hears it too, encodes AAC-LC with libavcodec's own
// encoder, one packet of 1,024 samples per buffer, and hands each filled buffer to the
// input callback on the queue's own thread ("AudioQueue"). Buffers cycle: the callback
// enqueues a buffer again to have it filled; a packet that finds no enqueued buffer is
// lost, as on the device. Failures come back as four-character status codes.
//
// Threads: newInput, the properties, allocateBuffer, start, stop and dispose from one
// controlling thread; enqueueBuffer from that thread or from inside the callback.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

class Microphone;
class MicrophoneTap;

using AudioStatus = std::int32_t;
constexpr std::uint32_t fourCC(const char (&s)[5]) {
  return static_cast<std::uint32_t>(s[0]) << 24 | static_cast<std::uint32_t>(s[1]) << 16 |
         static_cast<std::uint32_t>(s[2]) << 8 | static_cast<std::uint32_t>(s[3]);
}
constexpr std::uint32_t kAudioFormatMPEG4AAC = fourCC("aac ");
constexpr std::uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
constexpr AudioStatus kAudioFormatUnsupportedDataFormatError = static_cast<AudioStatus>(fourCC("fmt?"));
constexpr AudioStatus kAudioParamError = -50;
constexpr AudioStatus kAudioQueueInvalidBufferError = -66687;

struct AudioStreamFormat {
  double sampleRate = 0;
  std::uint32_t formatId = 0;
  std::uint32_t bytesPerPacket = 0;
  std::uint32_t framesPerPacket = 0;
  std::uint32_t bytesPerFrame = 0;
  std::uint32_t channelsPerFrame = 0;
  std::uint32_t bitsPerChannel = 0;
};

// Completes a format as the platform's format information does (AAC: 1,024 frames per
// packet, variable bytes per packet). 0 or kAudioFormatUnsupportedDataFormatError.
AudioStatus audioFormatGetFormatInfo(AudioStreamFormat& format);

class AudioQueue {
 public:
  struct Buffer {
    std::vector<std::uint8_t> audioData;  // capacity: the allocated size
    std::uint32_t audioDataBytesCapacity = 0;
    std::uint32_t audioDataByteSize = 0;
    std::uint32_t packetDescriptionCount = 0;
  };
  using InputCallback = std::function<void(AudioQueue& queue, Buffer* buffer)>;

  // A new input queue for an AAC format; the microphone must deliver the format's rate.
  static AudioStatus newInput(const AudioStreamFormat& format, InputCallback callback,
                              std::unique_ptr<AudioQueue>* out);
  ~AudioQueue();
  AudioQueue(const AudioQueue&) = delete;
  AudioQueue& operator=(const AudioQueue&) = delete;

  AudioStreamFormat currentOutputFormat() const { return format_; }
  // The largest packet the encoder can produce (6,144 bits per channel).
  std::uint32_t maximumOutputPacketSize() const;
  AudioStatus setSoftwareCodecOnly() { return 0; }

  AudioStatus allocateBuffer(std::uint32_t size, Buffer** out);
  AudioStatus enqueueBuffer(Buffer* buffer);
  AudioStatus start();
  // Stops recording: nothing more is read from the microphone, the blocks already read
  // (the encoder's look-ahead included) are encoded and handed to the callback, and no
  // callback runs after it returns. A read in progress finishes first.
  AudioStatus stop(bool immediate);

  // The stand-in's mute: the microphone's samples are replaced by silence before
  // encoding, so muted packets are valid AAC that decodes to silence.
  void setInputMuted(bool muted) { muted_.store(muted); }
  // Packets lost because no buffer was enqueued.
  std::uint64_t overruns() const { return overruns_.load(); }

 private:
  AudioQueue(const AudioStreamFormat& format, InputCallback callback, std::shared_ptr<Microphone> mic);
  void run();

  AudioStreamFormat format_;
  InputCallback callback_;
  std::shared_ptr<Microphone> microphone_;
  std::shared_ptr<MicrophoneTap> tap_;  // while started; made before the thread, finished by stop
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::mutex mutex_;
  std::deque<Buffer*> enqueued_;
  std::atomic<bool> running_{false};
  std::atomic<bool> muted_{false};
  std::atomic<std::uint64_t> overruns_{0};
  std::thread thread_;
};

}  // namespace media
