/*
 * Opens a UDP socket, stores one checked IPv4 destination and sends each datagram there. A failed
 * constructor leaves its reason in error_ and isOpen() false, and send then returns that reason.
 */
#include "platform/net/DatagramSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {

// Guards the copy into the 16 bytes of address_.
static_assert(sizeof(sockaddr_in) <= 16);

DatagramSocket::DatagramSocket(const std::string& host, int port) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  // The range is checked on the int, because the 16-bit cast above would turn 65616 into port 80.
  if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    error_ = "not an IPv4 address and port: " + host + ":" + std::to_string(port);
    return;
  }
  std::memcpy(address_, &addr, sizeof addr);
  addressValid_ = true;
}

DatagramSocket::~DatagramSocket() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> DatagramSocket::send(const std::uint8_t* bytes, std::size_t size) {
  if (!isOpen()) return error_.empty() ? std::string("socket not open") : error_;
  const ssize_t sent = ::sendto(fd_, bytes, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(address_),
                                sizeof(sockaddr_in));
  // Success means the system took the datagram, not that it arrived.
  if (sent < 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

}  // namespace net
