#pragma once
// An IPv4 UDP socket that sends datagrams to one fixed address. Creation and sending
// failures are returned as the system's error text; the socket is closed when the object
// goes away. send: any thread (one datagram per call).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace net {

class DatagramSocket {
 public:
  // A socket for `host` (a dotted IPv4 address) and `port`; error() tells why when it failed.
  DatagramSocket(const std::string& host, int port);
  ~DatagramSocket();
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  bool isOpen() const { return fd_ >= 0 && addressValid_; }
  const std::string& error() const { return error_; }
  // Sends one datagram; the error text when it was not sent.
  std::optional<std::string> send(const std::uint8_t* bytes, std::size_t size);

 private:
  int fd_ = -1;
  bool addressValid_ = false;
  unsigned char address_[16] = {};  // sockaddr_in
  std::string error_;
};

}  // namespace net
