#pragma once
// The one process-wide FLV/RTMP publisher, behind one recursive mutex. Every function
// locks, acts and unlocks; without a publisher each does nothing and returns 0.
// Results: 1 done, 0 not done. Any thread; a write that reconnects holds the mutex for
// as long as the connection attempt lasts.
#include <cstdint>

class FlvRtmpPublisher;

// Creates the publisher (closing one that still exists) and ignores SIGPIPE, so that a
// write to a closed socket is an error and not the end of the process. Returns 1.
int publisher_create();
int publisher_set_video_params(std::int32_t width, std::int32_t height, std::int32_t frameRate, std::int32_t bitRate);
// The AAC stream the sequence header announces (AAC-LC at this rate and channel count).
int publisher_set_audio_params(std::int32_t sampleRate, std::int32_t channels);
void publisher_set_sps_pps(const std::uint8_t* data, std::int32_t length);
int publisher_connect(const char* url);
int publisher_write_frame(const std::uint8_t* data, std::int32_t length, std::int32_t isVideo,
                          std::int32_t isKeyFrame, std::uint32_t timestamp, std::int32_t width,
                          std::int32_t height, std::int32_t bitRate, std::int32_t frameRate);
void publisher_close();
// The number of the current publisher: each publisher_create makes one with a new number;
// 0 while there is none.
std::uint64_t publisher_id();
// publisher_close for the publisher numbered `id` only, so that whoever created an earlier
// publisher never closes a later one's connection. Returns 1 when it closed one.
int publisher_close_id(std::uint64_t id);

// Runs `fn` with the publisher (or nullptr) under the mutex; for tests and diagnostics.
template <class F>
void publisher_inspect(F&& fn);

namespace publisher_detail {
void lock();
void unlock();
FlvRtmpPublisher* current();
}  // namespace publisher_detail

template <class F>
void publisher_inspect(F&& fn) {
  publisher_detail::lock();
  try {
    fn(publisher_detail::current());
  } catch (...) {
    publisher_detail::unlock();
    throw;
  }
  publisher_detail::unlock();
}
