#pragma once
// One encoded audio packet on its way from the AAC encoder through the recorder to the
// publisher interface. The wrapper owns a heap copy of the packet record (data pointer,
// size, time stamps, flags, duration) and frees that copy when it goes away; the payload
// the record points to is not the wrapper's (whoever finishes with the packet releases it
// with releasePayload). Any thread; not shared while in use.
#include <cstdint>

struct AVPacket;

class RT_AVPachet {
 public:
  // Copies the record (not the payload). `packet` may be null: the wrapper then holds none.
  RT_AVPachet(const AVPacket* packet, bool isVideo);
  ~RT_AVPachet();
  RT_AVPachet(const RT_AVPachet&) = delete;
  RT_AVPachet& operator=(const RT_AVPachet&) = delete;

  AVPacket* packet() const { return packet_; }
  bool isVideo() const { return isVideo_; }
  const std::uint8_t* data() const;
  int size() const;

  // Releases the payload that the record refers to (the recorder does this after the
  // packet was written or dropped). Safe to call twice.
  void releasePayload();

 private:
  AVPacket* packet_ = nullptr;
  bool isVideo_ = false;
};
