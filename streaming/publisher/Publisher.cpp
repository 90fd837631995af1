/*
 * Holds one heap-allocated publisher in a global pointer and forwards the free functions to it.
 * Each public call takes the same mutex before it looks at the pointer, so a create or close on
 * one thread cannot delete the object while another thread is using it. Each created publisher
 * gets a number, which lets a caller close the one it made and leave a later one alone.
 */
#include "streaming/publisher/Publisher.h"

#include <csignal>
#include <mutex>

#include "streaming/publisher/FlvRtmpPublisher.h"

namespace {
// Recursive because publisher_close_id calls publisher_close with the lock held. As a local static
// it is built on first use, whatever the start-up order of other globals.
std::recursive_mutex& publisherMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
FlvRtmpPublisher* gPublisher = nullptr;
std::uint64_t gPublisherId = 0;  // the current publisher's number; 0 without one
// Not reset by a close, so a number does not come back: create, close, create gives 1, 0, 2.
std::uint64_t gLastPublisherId = 0;
std::once_flag gSigpipeOnce;
}  // namespace

namespace publisher_detail {
void lock() { publisherMutex().lock(); }
void unlock() { publisherMutex().unlock(); }
FlvRtmpPublisher* current() { return gPublisher; }
}  // namespace publisher_detail

int publisher_create() {
  std::call_once(gSigpipeOnce, [] { std::signal(SIGPIPE, SIG_IGN); });
  std::lock_guard lock(publisherMutex());
  // The old publisher is destroyed before the new one is built, so the two never exist together;
  // deleting null does nothing.
  delete gPublisher;
  gPublisher = new FlvRtmpPublisher();
  gPublisherId = ++gLastPublisherId;
  return 1;
}

int publisher_set_video_params(std::int32_t width, std::int32_t height, std::int32_t frameRate, std::int32_t bitRate) {
  std::lock_guard lock(publisherMutex());
  return gPublisher ? gPublisher->setVideoParams(width, height, frameRate, bitRate) : 0;
}

int publisher_set_audio_params(std::int32_t sampleRate, std::int32_t channels) {
  std::lock_guard lock(publisherMutex());
  return gPublisher ? gPublisher->setAudioParams(sampleRate, channels) : 0;
}

void publisher_set_sps_pps(const std::uint8_t* data, std::int32_t length) {
  std::lock_guard lock(publisherMutex());
  if (gPublisher) gPublisher->setSpsPps(data, length);
}

int publisher_connect(const char* url) {
  std::lock_guard lock(publisherMutex());
  return gPublisher ? gPublisher->connectUrl(url) : 0;
}

int publisher_write_frame(const std::uint8_t* data, std::int32_t length, std::int32_t isVideo,
                          std::int32_t isKeyFrame, std::uint32_t timestamp, std::int32_t width,
                          std::int32_t height, std::int32_t bitRate, std::int32_t frameRate) {
  std::lock_guard lock(publisherMutex());
  return gPublisher ? gPublisher->writeFrame(data, length, isVideo, isKeyFrame, timestamp, width, height, bitRate,
                                             frameRate)
                    : 0;
}

void publisher_close() {
  std::lock_guard lock(publisherMutex());
  delete gPublisher;
  gPublisher = nullptr;
  gPublisherId = 0;
}

std::uint64_t publisher_id() {
  std::lock_guard lock(publisherMutex());
  return gPublisher ? gPublisherId : 0;
}

int publisher_close_id(std::uint64_t id) {
  std::lock_guard lock(publisherMutex());
  // A holder of number 1 gets 0 here once a second create has made 2 current.
  if (!gPublisher || id == 0 || id != gPublisherId) return 0;
  publisher_close();
  return 1;
}
