#pragma once
// Peers that take a connection attempt nowhere, for the publishers' connection bounds.
// Main thread (or any one thread).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace streamingtest {

// Peers that take a connection attempt nowhere: one whose accept queue is full (the
// kernel drops further connection requests, as a firewall that drops SYNs does) and one
// that completes the TCP connection but never answers the RTMP handshake.
class SilentPeer {
 public:
  enum class Kind { Unknown = 0, DropsConnectionRequests, NeverAnswers };
  explicit SilentPeer(Kind kind) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listen(listener_, kind == Kind::DropsConnectionRequests ? 0 : 8);
    if (kind != Kind::DropsConnectionRequests) return;
    // Fill the accept queue (it holds one more than the backlog) with connections nobody takes.
    for (int i = 0; i < 2; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
  }
  ~SilentPeer() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  std::string url() const { return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/silent"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace streamingtest
