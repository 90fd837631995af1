#include "server/live/NginxProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace live {

std::string describeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

std::chrono::milliseconds nginxRestartPause(int triesBefore) {
  if (triesBefore <= 0) return std::chrono::milliseconds(0);
  const int doublings = std::min(triesBefore - 1, 4);
  return std::chrono::milliseconds(250) * (1 << doublings);
}

NginxProcess::~NginxProcess() { stop(); }

bool NginxProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath, const std::function<bool()>& ready,
                         std::chrono::milliseconds timeout, std::string* error, ExitHandler onExit) {
  stop();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  {
    std::lock_guard lock(mutex_);
    pid_ = 0;
    exited_ = false;
    status_ = 0;
    stopping_ = false;
    spawnError_.clear();
  }
  watcher_ = std::thread([this, argv = std::move(argv), outputPath, onExit = std::move(onExit)]() mutable {
    watch(std::move(argv), std::move(outputPath), std::move(onExit));
  });
  const auto setError = [&](const std::string& text) {
    if (error) *error = text;
  };
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pid_ != 0; });
    if (pid_ < 0) {
      const std::string text = spawnError_;
      lock.unlock();
      stop();
      setError(text);
      return false;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (exited_) {
        const std::string text = program + " ended at once (" + describeWaitStatus(status_) + ")";
        lock.unlock();
        stop();
        setError(text);
        return false;
      }
    }
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      stop();
      setError(program + " did not become ready within " + std::to_string(timeout.count()) + " ms");
      return false;
    }
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(10), [&] { return exited_; });
  }
}

void NginxProcess::watch(std::vector<std::string> argv, std::string outputPath, ExitHandler onExit) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (devNull < 0 || output < 0) {
    const std::string reason = std::strerror(errno);
    if (devNull >= 0) close(devNull);
    if (output >= 0) close(output);
    std::lock_guard lock(mutex_);
    pid_ = -1;
    spawnError_ = "cannot open " + outputPath + ": " + reason;
    changed_.notify_all();
    return;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    // The server blocks SIGTERM and SIGINT in its threads to take them on one; the child
    // must not inherit that mask, or stop() could only end it by SIGKILL after the grace.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(devNull, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    close_range(3, ~0U, 0);
    execv(args[0], args.data());
    _exit(127);
  }
  const int forkErrno = errno;
  close(devNull);
  close(output);
  {
    std::lock_guard lock(mutex_);
    if (pid < 0) {
      pid_ = -1;
      spawnError_ = std::string("fork failed: ") + std::strerror(forkErrno);
    } else {
      pid_ = pid;
    }
  }
  changed_.notify_all();
  if (pid < 0) return;
  // Wait without reaping, so that the pid cannot be reused while stop() may still signal it.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  int status = 0;
  bool expected = false;
  {
    std::lock_guard lock(mutex_);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    status_ = status;
    expected = stopping_;
  }
  changed_.notify_all();
  if (!expected && onExit) onExit(status);
}

void NginxProcess::stop(std::chrono::milliseconds grace) {
  if (!watcher_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      // A child that was stopped (SIGSTOP) takes its SIGTERM only once it runs again.
      kill(pid_, SIGCONT);
      if (!changed_.wait_for(lock, grace, [&] { return exited_; })) kill(pid_, SIGKILL);
    }
  }
  watcher_.join();
}

bool NginxProcess::running() const {
  std::lock_guard lock(mutex_);
  return pid_ > 0 && !exited_;
}

pid_t NginxProcess::pid() const {
  std::lock_guard lock(mutex_);
  return pid_ > 0 && !exited_ ? pid_ : 0;
}

}  // namespace live
