#pragma once
// A program (nginx) run as a child process and watched by a thread of its own, which
// starts it and waits for its end. The child is killed when that thread ends
// (PR_SET_PDEATHSIG), so it never outlives this process, even one that is killed. It gets
// no descriptor of ours; its standard output and error go to a file.
//
// nginx writes a line to its error log (the file after "-e") for every connection it cannot
// take, so a client that keeps connecting past its connections would fill the disk: while the
// child runs, a log past its bound (checked each second) is copied to "<log>.1" (replacing the
// one there) and emptied, so it takes at most about twice the bound.
//
// start and stop from one thread at a time; running and pid from any thread.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace live {

class NginxProcess {
 public:
  // Called on the watching thread when the child ends without stop(); its wait status.
  using ExitHandler = std::function<void(int status)>;

  NginxProcess() = default;
  ~NginxProcess();
  NginxProcess(const NginxProcess&) = delete;
  NginxProcess& operator=(const NginxProcess&) = delete;

  // Runs `program` with `arguments` (without the program name), its output appended to
  // `outputPath`, and waits until `ready()` holds (asked every 10 ms) for at most
  // `timeout`. False, with `error` set and the child stopped, when it could not be
  // started, ended, or was not ready in time.
  // What the error log may hold before it is turned (see above); for the next start.
  static constexpr std::int64_t kDefaultLogBytes = 16LL << 20;
  void setLogBound(std::int64_t bytes) { logBound_ = bytes; }

  bool start(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputPath,
             const std::function<bool()>& ready, std::chrono::milliseconds timeout, std::string* error,
             ExitHandler onExit);
  // Asks the child to end (SIGTERM, and SIGCONT should it be stopped), kills it after
  // `grace`, and waits for it.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
  bool running() const;
  pid_t pid() const;

 private:
  void watch(std::vector<std::string> argv, std::string outputPath, ExitHandler onExit);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread watcher_;
  pid_t pid_ = 0;  // 0 before the fork, -1 when it failed
  bool exited_ = false;
  int status_ = 0;
  bool stopping_ = false;
  std::string spawnError_;
  std::int64_t logBound_ = kDefaultLogBytes;
};

// Copies the file at `path` to "<path>.1" (through a temporary, replacing the one there) and
// empties it, when it holds more than `bound` bytes; a writer appending to it (O_APPEND) goes
// on at its new start. Whether it was turned.
bool turnLogPastBound(const std::string& path, std::int64_t bound);

// A text describing a wait status: "exit code 1", "signal 9".
std::string describeWaitStatus(int status);

// The addresses ("host:port") that nginx's log at `logPath` says it could not listen on
// because something else held them ("bind() to 127.0.0.1:8080 failed (98: Address already
// in use)"), from every line: nginx tries a taken port a few times and ends with "still
// could not bind()", which names none. Reads at most the log's first 1 MiB.
std::vector<std::string> nginxAddressesInUse(const std::string& logPath);

// Ends an nginx that an earlier run left behind on this data folder (its server was killed
// outright): the process named by `pidFile` (nginx writes it at its start and removes it
// only at a clean stop) is sent SIGTERM, then SIGKILL after a second, when it runs nginx
// with `configPath`; one already ending is waited for. Either way it is waited for until it
// has let go of its ports (gone, or a zombie), for at most `timeout`. A pid file naming a
// process that ended, another program, or the child of a process running this program (a
// server still running on the folder) is left alone. Answers
// what it did, for the log ("" when nothing was there); false when an nginx was still
// there at the end of `timeout`.
bool endLeftoverNginx(const std::string& pidFile, const std::string& configPath, std::chrono::milliseconds timeout,
                      std::string* done);

// How long an nginx must have run for its unexpected end to count as a single one.
inline constexpr std::chrono::seconds kNginxSteadyRun{10};

// The pause before a try to start nginx again after it ended unexpectedly, given how many
// tries in a row came before it without a steady run (starts that failed, and nginx that
// ended again within kNginxSteadyRun of its start): none for the first, so that publishers
// reconnecting find it back at once; then 250 ms, doubling up to 4 s, so that an nginx
// that keeps ending does not spin.
std::chrono::milliseconds nginxRestartPause(int triesBefore);

}  // namespace live
