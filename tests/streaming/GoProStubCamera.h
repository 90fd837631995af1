#pragma once
// A stub GoPro camera for tests: cpp-httplib answers its control paths on a free port of
// 127.0.0.1 (recording each request), a UDP socket takes its keep-alives, and ffmpeg
// plays its MPEG-TS stream (a 432x240 test picture) to a free UDP port. Main thread.
#include <sys/types.h>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "streaming/gopro/KWLGoProController.h"

namespace gopro_test {

// A free UDP port of 127.0.0.1 (bound and released).
int freeUdpPort();

class StubCamera {
 public:
  StubCamera();
  ~StubCamera();
  StubCamera(const StubCamera&) = delete;
  StubCamera& operator=(const StubCamera&) = delete;

  KWLGoProCameraAddress address() const;
  // Starts ffmpeg sending the stream; false when it could not be started.
  bool startStream();
  void stopStream();
  // Whether the control paths answer 200 (else 500).
  void setAnswering(bool on) { answering_.store(on); }
  std::vector<std::string> requests();
  bool requested(const std::string& target);
  // The next keep-alive datagram, if one has come.
  std::optional<std::string> keepAlive();

 private:
  httplib::Server server_;
  std::thread thread_;
  int httpPort_ = 0;
  int keepAliveFd_ = -1;
  int keepAlivePort_ = 0;
  int streamPort_ = 0;
  pid_t ffmpeg_ = -1;
  std::atomic<bool> answering_{true};
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace gopro_test
