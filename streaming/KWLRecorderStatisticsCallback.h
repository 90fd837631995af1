#pragma once
// How the recorder feeds the publish statistics. Called on the recorder's
// movie-processing queue.
#include <cstdint>

class KWLRecorderStatisticsCallback {
 public:
  virtual ~KWLRecorderStatisticsCallback() = default;
  virtual void updateLostPacket(std::int64_t total, std::int64_t continuous) = 0;
  // type: 1 video, 0 audio.
  virtual void updateSendPacket(std::int64_t size, std::uint64_t dataType) = 0;
  virtual void increaseDropFrame() = 0;
  virtual void increaseVideoPacket() = 0;
};
