#pragma once
// A real RTMP server for tests: nginx with the RTMP module, started as a child process on
// a free port of 127.0.0.1 with a configuration written to a temporary folder, recording
// every published stream ("record all", one file per publish) into that folder. Works as
// root and as another user (single process, pid, logs and recordings in the folder).
// Stopped and its folder removed at the end. Main thread only.
#include <string>
#include <sys/types.h>
#include <vector>

namespace kwltest {

class RtmpServer {
 public:
  RtmpServer();
  ~RtmpServer();
  RtmpServer(const RtmpServer&) = delete;
  RtmpServer& operator=(const RtmpServer&) = delete;

  // Starts nginx (again, on the same port after stop) and waits until it accepts
  // connections, pumping the main run loop for at most 10 s. False when it did not start.
  bool start();
  // Stops nginx and waits for it to exit.
  void stop();
  bool isRunning() const { return pid_ > 0; }

  int port() const { return port_; }
  // "rtmp://127.0.0.1:<port>/live/<stream>"
  std::string url(const std::string& stream) const;
  const std::string& folder() const { return folder_; }
  // The recordings made so far, oldest first.
  std::vector<std::string> recordings() const;
  std::string errorLog() const;
  // Whether nginx and its RTMP module are installed.
  static bool available();

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kwltest
