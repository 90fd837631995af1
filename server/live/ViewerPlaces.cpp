/*
 * Counts viewers in all, by address, and by address and broadcast together, and refuses one who
 * would pass any of the three caps. take() compares all the counts before it raises any, under one
 * lock, so a refusal changes none of them. The place it hands out is a shared_ptr whose deleter
 * lowers the same counts when its last copy goes. answerBusy turns a socket away with a 503 and
 * closes it.
 */
#include "server/live/ViewerPlaces.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace live {

namespace {

std::size_t openFileLimit() {
  rlimit limit{};
  // An unlimited or unreadable limit becomes 1,048,576, so the shares taken of it stay finite.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 20;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

ViewerPlaces::ViewerPlaces(ViewerCaps caps, LiveLogger log) : caps_(caps), log_(std::move(log)) {}

std::shared_ptr<void> ViewerPlaces::take(int fd, const std::string& broadcastId) {
  const std::size_t limit = openFileLimit();
  // A cap of 0 means a share of the descriptor limit: 1024 gives 512 viewers in all and 256 from
  // one address. The limit is read on each call.
  const std::size_t all = caps_.all ? caps_.all : std::max<std::size_t>(1, limit / 2);
  const std::size_t perAddress = caps_.perAddress ? caps_.perAddress : std::max<std::size_t>(1, limit / 4);
  const std::size_t perBroadcast = std::max<std::size_t>(1, caps_.perAddressOfBroadcast);
  std::string address = viewerAddress(fd);
  // No address text holds a newline, so two different pairs cannot make the same key.
  std::string addressOfBroadcast = address + "\n" + broadcastId;
  {
    std::lock_guard lock(mutex_);
    const auto held = byAddress_.find(address);
    const auto heldOfBroadcast = byAddressOfBroadcast_.find(addressOfBroadcast);
    if (all_ >= all || (held != byAddress_.end() && held->second >= perAddress) ||
        (heldOfBroadcast != byAddressOfBroadcast_.end() && heldOfBroadcast->second >= perBroadcast)) {
      const auto now = std::chrono::steady_clock::now();
      ++refusedSinceLog_;
      if (log_ && now - lastRefusedLog_ >= std::chrono::seconds(5)) {
        // Runs with mutex_ held, which the deleter of a place also takes.
        log_(std::to_string(refusedSinceLog_) + " viewer(s) refused with 503: " + std::to_string(all_) +
             " viewers in all (at most " + std::to_string(all) + "), at most " + std::to_string(perAddress) +
             " from one address and " + std::to_string(perBroadcast) + " of one broadcast");
        refusedSinceLog_ = 0;
        lastRefusedLog_ = now;
      }
      return nullptr;
    }
    ++all_;
    ++byAddress_[address];
    ++byAddressOfBroadcast_[addressOfBroadcast];
  }
  // The pointer does not own the object; the captured `self` keeps it alive until the place is
  // given back.
  return std::shared_ptr<void>(this, [self = shared_from_this(), address, addressOfBroadcast](void*) {
    std::lock_guard lock(self->mutex_);
    --self->all_;
    const auto held = self->byAddress_.find(address);
    // Erasing at zero keeps the map to addresses that hold a place.
    if (held != self->byAddress_.end() && --held->second == 0) self->byAddress_.erase(held);
    const auto ofBroadcast = self->byAddressOfBroadcast_.find(addressOfBroadcast);
    if (ofBroadcast != self->byAddressOfBroadcast_.end() && --ofBroadcast->second == 0) {
      self->byAddressOfBroadcast_.erase(ofBroadcast);
    }
  });
}

void ViewerPlaces::answerBusy(int fd) {
  static const std::string kBusyBody = "this server has as many viewers as it takes; try again later\n";
  static const std::string kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 10\r\n"
      "Content-Type: text/plain\r\nContent-Length: " +
      std::to_string(kBusyBody.size()) + "\r\nConnection: close\r\n\r\n" + kBusyBody;
  // Neither waits for a peer that does not read nor raises SIGPIPE for one that has gone.
  [[maybe_unused]] const ssize_t sent = ::send(fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

std::string viewerAddress(int fd) {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    return text;
  }
  if (a.ss_family != AF_INET6) return "other";
  in6_addr in6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
  // Must come before the lower half is cleared, or all mapped IPv4 viewers would share one count.
  if (IN6_IS_ADDR_V4MAPPED(&in6)) {
    inet_ntop(AF_INET, in6.s6_addr + 12, text, sizeof text);
    return text;
  }
  // A single host can usually pick any address within its /64, so the whole /64 counts as one.
  std::fill(in6.s6_addr + 8, in6.s6_addr + 16, 0);
  inet_ntop(AF_INET6, &in6, text, sizeof text);
  return std::string(text) + "/64";
}

}  // namespace live
