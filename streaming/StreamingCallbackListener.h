#pragma once
// How the recorder reports to its owner (the live screen): state changes and refusals,
// construction failures and a start refused during the readiness phase, and GoPro
// availability. Called on the thread where the event happens; the listener moves each
// report to its own thread.
#include <cstdint>
#include <string>

class StreamingCallbackListener {
 public:
  virtual ~StreamingCallbackListener() = default;
  // 1 refusal or warning, 2 ready, 3 preparing, 4 started, 5 stopping, 6 stopped,
  // 7 no internet connection, 8 no server connection.
  virtual void streamingStateChanged(std::int32_t code, const std::string& message) = 0;
  // 0 start during the readiness phase, 1 no destination, 2 no microphone, 4 preset
  // not supported.
  virtual void streamingErrorWithMessage(std::int32_t code, const std::string& message) = 0;
  // 0 a GoPro is available, 1 it became the video source, 2 the phone camera is the source
  // again, -1 the GoPro is gone (or never answered).
  virtual void goproStateChanged(std::int32_t state) = 0;
};
