#pragma once
// Measures how fast dummy video packets can be pushed to a server through the streaming
// kit's Streamer (platform/services/Streamer.h): every 20 ms a packet of 4,000 to 11,999
// filler bytes, for the given duration, then the bytes sent per second x 8. A packet the
// kit could not send ends the test with success NO, 0 and the error.
//
// Threads: testRTMPUploadSpeedToServer from any thread; the test runs on the global queue
// and the completion is called there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

struct AVCodecContext;

class RTMPUploadSpeedTester {
 public:
  // success, bits per second, error (none on success).
  using Completion = std::function<void(bool success, std::int32_t bitsPerSecond, std::optional<foundation::Error> error)>;

  // testRTMPUploadSpeedToServer:overTime:completionHandler:
  static void testRTMPUploadSpeedToServer(const std::string& url, float seconds, Completion completion);
  // createVideoCodecContext: the dummy H.264 stream the packets claim to be (Baseline
  // 480 x 360, 1,920,000 b/s, time base 1/1200, 2 ticks a frame, the fixed AVC
  // configuration record below: 30 bytes, one 15-byte SPS and one 4-byte PPS).
  static std::shared_ptr<AVCodecContext> createVideoCodecContext();
  // The decoder configuration the dummy stream carries.
  static constexpr const char* kExtradataHex =
      "0142001e ffe1000f 6742001e ab40e05f cf2cd404 04180801 000428ce 3c30";

  // Error domain of a test that could not send: code 1, the destination refused or lost a
  // packet (nothing measured).
  static constexpr const char* kErrorDomain = "RTMPUploadSpeedTester";

  // The test itself, on the calling thread: the bits per second that reached the server
  // (0 when the time was over before the first packet), or the error when a packet could
  // not be sent (a closed port, a server that went away): only what left counts.
  static foundation::Result<std::int32_t> runTest(const std::string& url, float seconds);
};
