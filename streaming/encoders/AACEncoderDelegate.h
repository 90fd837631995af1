#pragma once
// What the AAC encoder hands to the recorder: one AAC packet with the media-clock time of
// its delivery. Called on the audio queue's thread. The receiver owns the packet and
// releases its payload (RT_AVPachet::releasePayload) when done.
#include <cstdint>
#include <memory>

class RT_AVPachet;

class AACEncoderDelegate {
 public:
  virtual ~AACEncoderDelegate() = default;
  virtual void encodedAudioInPacket(std::shared_ptr<RT_AVPachet> packet, std::uint32_t timestamp) = 0;
};
