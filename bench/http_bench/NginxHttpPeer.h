#pragma once
// The HTTP peer of the client benchmark, fast enough not to be what is measured: nginx in
// processes of its own (a master and `workers` workers) on a free port of 127.0.0.1,
// answering every request on every path with one fixed JSON body, keep-alive without a
// request limit, no-delay on, no access log. Its configuration, logs and pid live in a
// temporary folder removed at the end. stop() reports the CPU time the peer used, so the
// benchmark can show how much room it had. Main thread only.
#include <string>
#include <sys/types.h>

namespace bench {

class NginxHttpPeer {
 public:
  NginxHttpPeer(const std::string& replyBody, int workers);
  ~NginxHttpPeer();
  NginxHttpPeer(const NginxHttpPeer&) = delete;
  NginxHttpPeer& operator=(const NginxHttpPeer&) = delete;

  // Starts nginx and waits (at most 10 s) until it accepts connections.
  bool start();
  // Stops nginx and returns the CPU seconds (user + system) it and its workers used;
  // negative when it was not running.
  double stop();

  int workers() const { return workers_; }
  // "http://127.0.0.1:<port><path>"
  std::string url(const std::string& path) const;
  std::string errorLog() const;

 private:
  std::string folder_;
  int port_ = 0;
  int workers_ = 1;
  pid_t pid_ = -1;
};

}  // namespace bench
