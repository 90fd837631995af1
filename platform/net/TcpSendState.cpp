/*
 * Asks the kernel over a netlink socket for a dump of established IPv4 TCP sockets, then scans the
 * replies for the first whose remote address matches. The TCP_INFO attribute of that socket
 * supplies the counters from which TcpSendState is computed. The socket lives for one call and is
 * closed by its wrapper on every return path.
 */
#include "platform/net/TcpSendState.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace net {

namespace {

constexpr int kTcpEstablished = 1;

foundation::Error posixError(const char* what) {
  return foundation::Error{"posix", errno, std::string(what) + ": " + std::strerror(errno)};
}

class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
  ~NetlinkSocket() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

foundation::Result<std::optional<TcpSendState>> tcpSendStateTo(const IpAddress& remote) {
  if (remote.family() != IpFamily::V4) return std::optional<TcpSendState>();
  NetlinkSocket sock;
  if (sock.fd() < 0) return posixError("sock_diag socket");

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = 1u << kTcpEstablished;
  // Extensions are requested by bit, numbered from one, hence the shift by one less than the
  // attribute's number.
  message.request.idiag_ext = 1u << (INET_DIAG_INFO - 1);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(sock.fd(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return posixError("sock_diag request");
  }

  const auto wanted = remote.bytes();
  std::optional<TcpSendState> found;
  std::vector<std::uint8_t> buffer(32768);
  // A dump may span several datagrams, each holding several messages, so reading goes on until
  // NLMSG_DONE.
  for (;;) {
    const ssize_t n = recv(sock.fd(), buffer.data(), buffer.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return posixError("sock_diag reply");
    }
    if (n == 0) return found;
    int left = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE) return found;
      if (h->nlmsg_type == NLMSG_ERROR) {
        // posixError takes its code from errno, so the kernel's refusal is put there as EIO.
        errno = EIO;
        return posixError("sock_diag");
      }
      // Once a match is found, later messages are passed over until the end of the dump.
      if (found || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
      const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      if (std::memcmp(diag->id.idiag_dst, wanted.data(), 4) != 0) continue;
      int attributesLength = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
      // The attributes follow directly after the fixed inet_diag_msg.
      for (auto* a = reinterpret_cast<rtattr*>(const_cast<inet_diag_msg*>(diag) + 1); RTA_OK(a, attributesLength);
           a = RTA_NEXT(a, attributesLength)) {
        if (a->rta_type != INET_DIAG_INFO) continue;
        tcp_info info{};
        // The running kernel's tcp_info may be shorter or longer than the one compiled against;
        // the common part is copied and missing fields stay zero.
        std::memcpy(&info, RTA_DATA(a), std::min<std::size_t>(RTA_PAYLOAD(a), sizeof info));
        TcpSendState state;
        state.sndUna = info.tcpi_bytes_acked;
        // With 5000 bytes sent, 1000 of them retransmitted, and 3000 acknowledged, sndNxt is 4000
        // and sndUna 3000: 1000 bytes are in flight. The comparison keeps the unsigned subtraction
        // from wrapping.
        state.sndNxt = info.tcpi_bytes_sent >= info.tcpi_bytes_retrans ? info.tcpi_bytes_sent - info.tcpi_bytes_retrans
                                                                       : info.tcpi_bytes_sent;
        // Keeps sndNxt from falling behind sndUna, so a caller can subtract them without wrapping.
        state.sndNxt = std::max(state.sndNxt, state.sndUna);
        state.sndWnd = info.tcpi_snd_wnd;
        found = state;
        break;
      }
    }
  }
}

}  // namespace net
