#pragma once
// Records the microphone as AAC-LC mono through the recording audio queue (stand-in on
// libavcodec's AAC encoder) and hands every packet to the delegate of the current
// encoder. The queue, the audio rate, the muted flag and the current encoder are
// process-wide: only one encoder records at a time; starting another makes it current.
//
// Threads: init, start, stop, mute and the setters from any one thread at a time; the
// delegate is called on the audio queue's thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "streaming/encoders/AACEncoderDelegate.h"

class RT_AVPachet;

class AACEncoder : public std::enable_shared_from_this<AACEncoder> {
 public:
  AACEncoder();  // init: empty packet list, audio session configured
  explicit AACEncoder(float audioRate);  // initWithAudioRate:
  ~AACEncoder();

  void initAudioSession();
  static void setAudioRate(float rate);
  static float audioRate();
  // Muted packets carry silence from the next buffer on.
  void mute(bool muted);
  static bool isMuted();
  void start();
  // Stops the queue when this encoder is the current one (the one started last); an
  // encoder that another has replaced changes nothing.
  void stop();
  static bool isRunning();

  std::weak_ptr<AACEncoderDelegate> delegate() const;
  void setDelegate(std::weak_ptr<AACEncoderDelegate> d);
  std::vector<std::shared_ptr<RT_AVPachet>> audioQueue() const;
  void setAudioQueue(std::vector<std::shared_ptr<RT_AVPachet>> packets);
  std::int64_t audioOffset() const { return audioOffset_; }
  void setAudioOffset(std::int64_t v) { audioOffset_ = v; }
  void didChangeAudioOffset(std::int64_t change) { audioOffset_ -= change; }

  // Bytes of one buffer for `seconds` of audio, as the queue's format gives it.
  static std::uint32_t bufferSizeFor(double sampleRate, double seconds, std::uint32_t bytesPerFrame,
                                     std::uint32_t bytesPerPacket, std::uint32_t framesPerPacket,
                                     std::uint32_t maxPacketSize);
  // "Error: <step> ('<4cc>')\n" or "Error: <step> (<number>)\n".
  static std::string errorText(const char* step, std::int32_t status);

 private:
  void releasePackets();

  mutable std::mutex mutex_;
  std::weak_ptr<AACEncoderDelegate> delegate_;
  std::vector<std::shared_ptr<RT_AVPachet>> audioQueue_;
  std::int64_t audioOffset_ = 0;
};
