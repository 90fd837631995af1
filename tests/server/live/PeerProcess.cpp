/*
 * Forks a shell child and follows it until it is reaped; exited_ records that, so a later kill or
 * poll doesn't touch a pid the system may have given away.
 */
#include "tests/server/live/PeerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "tests/support/TestEnvironment.h"

namespace kwltest {

ShellChild::ShellChild(const std::string& command) {
  pid_ = fork();
  if (pid_ == 0) {
    // With exec the command takes over the shell's process, so SIGKILL to pid_ hits the program
    // itself.
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    // Reached only when execl failed; _exit skips the exit handlers copied from the parent.
    _exit(127);
  }
}

ShellChild::~ShellChild() { kill(); }

void ShellChild::kill() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    exited_ = true;
  }
}

bool ShellChild::waitExit(std::chrono::milliseconds timeout, int* code) {
  pumpUntil([&] { return reap(); }, timeout);
  if (code) *code = exitCode_;
  return exited_;
}

bool ShellChild::reap() {
  int status = 0;
  if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    // Exit 3 gives 3; death by a signal gives -1, also the value before any exit, so waitExit's
    // result tells them apart.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return exited_;
}

std::string ffmpegPublishCommand(const std::string& url, int seconds, int gop, const std::string& videoRate,
                                 const std::string& size) {
  std::ostringstream c;
  c << "ffmpeg -nostdin -v error -re -f lavfi -i testsrc2=size=" << size << ":rate=25 "
    << "-f lavfi -i sine=frequency=440:sample_rate=44100 -t " << seconds << " "
    << "-c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -g " << gop << " -bf 0 "
    << "-b:v " << videoRate << " -minrate " << videoRate << " -maxrate " << videoRate << " -bufsize " << videoRate
    << " -x264-params nal-hrd=cbr "
    << "-c:a aac -b:a 64k -ac 1 -f flv '" << url << "'";
  return c.str();
}

}  // namespace kwltest
