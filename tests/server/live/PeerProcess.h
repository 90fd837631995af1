#pragma once
// Peer programs of the live tests: a shell command run in the background (killed and
// reaped when the object goes), and the ffmpeg command that publishes a test picture and a
// tone in real time. One thread.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace kwltest {

class ShellChild {
 public:
  explicit ShellChild(const std::string& command);
  ~ShellChild();
  ShellChild(const ShellChild&) = delete;
  ShellChild& operator=(const ShellChild&) = delete;

  // Whether it ended within `timeout`; its exit code in `code`.
  bool waitExit(std::chrono::milliseconds timeout, int* code = nullptr);
  // Ends it now (SIGKILL) and reaps it.
  void kill();

 private:
  bool reap();
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
};

// ffmpeg publishing to `url` for `seconds`: H.264 at `videoRate` (constant), a key frame
// every `gop` pictures at 25 per second, and AAC.
std::string ffmpegPublishCommand(const std::string& url, int seconds, int gop, const std::string& videoRate = "300k",
                                 const std::string& size = "320x240");

}  // namespace kwltest
