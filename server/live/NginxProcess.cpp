/*
 * Runs one child process at a time under a thread of its own, with free functions beside it that
 * deal with leftovers, logs and restart pauses. start() launches the watcher thread, which forks
 * and execs the program, publishes the pid, polls until the child ends, reaps it and reports the
 * exit. The two sides share pid_, exited_, status_, stopping_ and spawnError_ under mutex_ and
 * wake each other through changed_. stop() signals the child and joins the watcher, so start() can
 * reuse those fields after calling it.
 */
#include "server/live/NginxProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace live {

std::string describeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// The first retry is immediate, then the pause doubles from 250 ms up to a ceiling: 1 gives 250
// ms, 2 gives 500 ms, and 5 or more gives 250 * 16 = 4000 ms.
std::chrono::milliseconds nginxRestartPause(int triesBefore) {
  if (triesBefore <= 0) return std::chrono::milliseconds(0);
  const int doublings = std::min(triesBefore - 1, 4);
  return std::chrono::milliseconds(250) * (1 << doublings);
}

std::vector<std::string> nginxAddressesInUse(const std::string& logPath) {
  constexpr std::size_t kMaxLogBytes = 1 << 20;
  std::ifstream in(logPath, std::ios::binary);
  std::string text(kMaxLogBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::vector<std::string> addresses;
  std::istringstream lines(text);
  static constexpr std::string_view kBind = "bind() to ";
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Address already in use") == std::string::npos) continue;
    const std::size_t at = line.find(kBind);
    if (at == std::string::npos) continue;
    const std::size_t from = at + kBind.size();
    const std::size_t end = line.find(' ', from);
    if (end == std::string::npos) continue;
    std::string address = line.substr(from, end - from);
    // nginx retries a failed bind and logs each try, so one address can turn up several times.
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
  }
  return addresses;
}

namespace {

// Reads at most 4096 bytes without asking for the size first, since files in /proc report a size
// of 0. A file that cannot be opened gives an empty string.
std::string readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// What /proc says of a process: whether it is there and not a zombie, its parent, its
// command name and its arguments (empty once it is ending).
struct ProcessView {
  bool alive = false;
  pid_t parent = 0;
  std::string name;
  std::string arguments;
};

ProcessView viewProcess(pid_t pid) {
  ProcessView view;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string stat = readSmallFile(base + "/stat");
  // "pid (name) state ppid ...": the name may hold spaces and parentheses; the last ')' ends it.
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  // A process that is gone has no stat to read, so the view keeps its defaults, with alive false.
  if (open == std::string::npos || close == std::string::npos || close < open) return view;
  view.name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 1));
  char state = 0;
  long parent = 0;
  // For "812 (nginx) S 1 ..." this reads state 'S' and parent 1.
  rest >> state >> parent;
  view.alive = state != 'Z' && state != 'X' && state != 0;
  view.parent = static_cast<pid_t>(parent);
  view.arguments = readSmallFile(base + "/cmdline");
  // The kernel separates arguments with NUL bytes; as spaces they can be searched as one text.
  std::replace(view.arguments.begin(), view.arguments.end(), '\0', ' ');
  return view;
}

}  // namespace

// Returns true when nothing is left to wait for, including when the pid file is missing or names a
// process that is not a leftover; false only when the leftover outlasts the timeout. Blocks the
// caller while it polls.
bool endLeftoverNginx(const std::string& pidFile, const std::string& configPath, std::chrono::milliseconds timeout,
                      std::string* done) {
  if (done) done->clear();
  long number = 0;
  {
    std::istringstream in(readSmallFile(pidFile));
    // Pids 0 and 1 and negative numbers must never reach kill(): 0 and negative values address
    // process groups or every process, and 1 is init.
    if (!(in >> number) || number <= 1 || number > 1 << 30) return true;
  }
  const pid_t pid = static_cast<pid_t>(number);
  // The nginx of a server still running (this one, or another started on the same data
  // folder) is its server's own; a leftover's server is gone, and it has another parent.
  const std::string self = viewProcess(getpid()).name;
  // A pid file can outlive its process and the number can be reused, so the pid alone proves
  // nothing. The test is repeated on a fresh view at each poll, which also ends the wait if the
  // pid passes to another program.
  const auto ours = [&](const ProcessView& view) {
    // An nginx ending has no arguments left to show; its name stays until it is gone.
    return view.alive && view.name == "nginx" && view.parent != getpid() && viewProcess(view.parent).name != self &&
           (view.arguments.empty() || view.arguments.find(configPath) != std::string::npos);
  };
  ProcessView view = viewProcess(pid);
  if (!ours(view)) return true;
  // With no arguments left the process is already on its way out, so it is only waited for and not
  // signalled.
  const bool running = !view.arguments.empty();
  if (running) kill(pid, SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  bool killed = false;
  while (ours(view = viewProcess(pid))) {
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= timeout) {
      if (done) *done = "an nginx left by an earlier run (pid " + std::to_string(pid) + ") did not end";
      return false;
    }
    // SIGTERM gets one second before SIGKILL, sent once. The timeout is tested first, so with a
    // timeout of a second or less SIGKILL is never sent.
    if (running && !killed && waited >= std::chrono::seconds(1)) {
      kill(pid, SIGKILL);
      killed = true;
    }
    usleep(10 * 1000);
  }
  if (done) {
    *done = running ? "ended an nginx left running by an earlier run (pid " + std::to_string(pid) + ")"
                    : "waited for the nginx of an earlier run (pid " + std::to_string(pid) + ") to end";
  }
  return true;
}

// Copies the log to "<path>.1", replacing the copy before it, then empties the log in place.
// Renaming the log itself would not do: a process holding it open would go on writing to the
// renamed file. Returns true only when the log was emptied.
bool turnLogPastBound(const std::string& path, std::int64_t bound) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_size <= bound) return false;
  const std::string previous = path + ".1";
  const std::string temporary = previous + ".part";
  {
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // What came after the size was read stays in the file; a copy of at most that.
    std::vector<char> buffer(64 * 1024);
    std::int64_t left = st.st_size;
    while (in && out && left > 0) {
      in.read(buffer.data(), static_cast<std::streamsize>(std::min<std::int64_t>(left, buffer.size())));
      out.write(buffer.data(), in.gcount());
      left -= in.gcount();
    }
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
    }
  }
  std::error_code ec;
  // The copy is built under a temporary name and renamed once written, so a failed write leaves
  // the previous ".1" as it was.
  if (std::filesystem::exists(temporary, ec)) std::filesystem::rename(temporary, previous, ec);
  // Emptied even when no copy could be made: the bound holds before the old lines.
  return ::truncate(path.c_str(), 0) == 0;
}

NginxProcess::~NginxProcess() { stop(); }

bool NginxProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath, const std::function<bool()>& ready,
                         std::chrono::milliseconds timeout, std::string* error, ExitHandler onExit) {
  // Joins any earlier watcher first; assigning to watcher_ while it is still joinable would
  // terminate the program.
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
  // The fork happens on this thread because Linux sends the parent-death signal when the forking
  // thread ends, not the whole process. The watcher therefore has to live as long as the child.
  watcher_ = std::thread([this, argv = std::move(argv), outputPath, onExit = std::move(onExit)]() mutable {
    watch(std::move(argv), std::move(outputPath), std::move(onExit));
  });
  const auto setError = [&](const std::string& text) {
    if (error) *error = text;
  };
  {
    std::unique_lock lock(mutex_);
    // pid_ is 0 until the watcher has tried to spawn, -1 when that failed, and the child's pid
    // otherwise.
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
      // Looked at before ready(), so a child known to have ended fails the start whatever ready()
      // would say. A failed exec shows up here too, as "exit code 127".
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
    // Pauses 10 ms between calls of ready(), but wakes at once when the child ends.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(10), [&] { return exited_; });
  }
}

void NginxProcess::watch(std::vector<std::string> argv, std::string outputPath, ExitHandler onExit) {
  std::vector<char*> args;
  // The pointers refer into argv's own strings, so argv must stay unchanged until exec. The array
  // is built before the fork because the child may not allocate.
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
    // If the server died between fork and prctl, the death signal would never come; the changed
    // parent pid gives that away.
    if (getppid() != parent) _exit(126);
    // The server blocks SIGTERM and SIGINT in its threads to take them on one; the child
    // must not inherit that mask, or stop() could only end it by SIGKILL after the grace.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(devNull, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    // Closes every other inherited descriptor, so the child does not keep the server's sockets and
    // files open.
    close_range(3, ~0U, 0);
    execv(args[0], args.data());
    _exit(127);
  }
  // Saved before the close calls, which may overwrite errno.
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
  // Wait without reaping, so that the pid cannot be reused while stop() may still signal it,
  // looking at the error log's size each second meanwhile.
  std::string errorLog;
  // The log to keep within bounds is the one passed to the program with "-e"; without that
  // argument no log is watched.
  for (std::size_t i = 1; i + 1 < argv.size(); ++i) {
    if (argv[i] == "-e") errorLog = argv[i + 1];
  }
  const std::int64_t bound = logBound_;
  auto nextLook = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    siginfo_t info{};
    const int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG);
    if (waited < 0 && errno == EINTR) continue;
    // With WNOHANG a child still running leaves si_pid at 0, so a match means it has ended.
    if (waited < 0 || info.si_pid == pid) break;
    const auto now = std::chrono::steady_clock::now();
    if (!errorLog.empty() && bound > 0 && now >= nextLook) {
      turnLogPastBound(errorLog, bound);
      nextLook = now + std::chrono::seconds(1);
    }
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  int status = 0;
  bool expected = false;
  {
    std::lock_guard lock(mutex_);
    // Reaping and setting exited_ share one hold of the mutex. Whoever holds it and sees exited_
    // false can signal pid_ knowing that the number still belongs to this child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    status_ = status;
    expected = stopping_;
  }
  changed_.notify_all();
  // Runs on the watcher thread with the mutex released, so the handler may call running() or
  // pid(). It must not call stop() or start(), which would make this thread join itself. An exit
  // during start() that stop() did not ask for is reported here as well.
  if (!expected && onExit) onExit(status);
}

// Does nothing when there is no watcher, so repeated calls are harmless. Setting stopping_ before
// the signal is what keeps the exit handler from being called for this end.
void NginxProcess::stop(std::chrono::milliseconds grace) {
  if (!watcher_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      // A child that was stopped (SIGSTOP) takes its SIGTERM only once it runs again.
      kill(pid_, SIGCONT);
      // The wait releases the mutex, letting the watcher reap and set exited_. On a timeout the
      // mutex is held again with exited_ still false, so SIGKILL reaches the right process.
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
  // pid_ keeps its number after the child has ended, so exited_ has to be checked before handing
  // it out.
  return pid_ > 0 && !exited_ ? pid_ : 0;
}

}  // namespace live
