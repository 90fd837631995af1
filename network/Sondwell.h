#pragma once
// An ICMP echo pinger for one host, IPv4 or IPv6. It resolves the host name itself (on a
// worker thread, the answer posted back), opens a net::IcmpSocket (datagram where the system
// allows it, raw otherwise), sends echo requests on demand and reports replies to its
// delegate with a summary record per request.
//
// Threads: the thread that calls start() owns the pinger; every method except the
// read-only accessors marked "any thread" must be called there, and every callback
// arrives there. Releasing the pinger stops it.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "network/SondwellDelegate.h"
#include "network/SondwellSummary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/IcmpSocket.h"

// Error domains of the pinger's failures.
inline constexpr const char* kSondwellHostErrorDomain = "net.host";  // 1 host not found, 2 lookup failed
inline constexpr const char* kSondwellPosixErrorDomain = "posix";    // errno values
inline constexpr int kSondwellHostNotFound = 1;
inline constexpr int kSondwellUnknownHostError = 2;

enum class SondwellAddressStyle : std::int64_t { Any = 0, IPv4 = 1, IPv6 = 2 };
enum class SondwellSocketKind { Unknown = 0, Datagram, Raw };

class Sondwell : public std::enable_shared_from_this<Sondwell> {
 public:
  static constexpr std::uint64_t kDefaultTtl = 49;

  static std::shared_ptr<Sondwell> create(std::string hostName);
  explicit Sondwell(std::string hostName);  // use create(): start() needs a shared owner
  ~Sondwell();
  Sondwell(const Sondwell&) = delete;
  Sondwell& operator=(const Sondwell&) = delete;

  const std::string& hostName() const { return hostName_; }  // any thread
  void setDelegate(std::weak_ptr<SondwellDelegate> delegate) { delegate_ = std::move(delegate); }
  SondwellAddressStyle addressStyle() const { return addressStyle_; }
  void setAddressStyle(SondwellAddressStyle style) { addressStyle_ = style; }

  // The resolved socket address in use; empty before resolution and after stop().
  const std::vector<std::uint8_t>& hostAddress() const { return hostAddress_; }
  // AF_INET or AF_INET6 for a resolved address, else 0.
  std::uint8_t hostAddressFamily() const;
  // Written into every request and required in every reply. With a Linux datagram socket
  // the kernel uses the socket's own identifier; this then reports that one.
  std::uint16_t identifier() const { return identifier_; }
  std::uint16_t nextSequenceNumber() const { return nextSequenceNumber_; }
  void setNextSequenceNumber(std::uint16_t n) { nextSequenceNumber_ = n; }
  bool nextSequenceNumberHasWrapped() const { return nextSequenceNumberHasWrapped_; }
  std::uint64_t ttl() const { return ttl_; }
  void setTtl(std::uint64_t ttl) { ttl_ = ttl; }
  bool isPinging() const { return isPinging_.load(); }  // any thread
  SondwellSocketKind socketKind() const { return socketKind_; }
  std::size_t pendingPingCount() const { return pendingPings_.size(); }

  // Starts resolving hostName for the current thread's run loop.
  void start();
  // Sends one echo request with `data` as payload, or the default payload.
  void sendPingWithData(std::optional<std::vector<std::uint8_t>> data = std::nullopt);
  // Stops resolution and the socket and forgets pending requests; nothing more is reported.
  void stop();

 private:
  struct Resolution;
  struct ResolvedHost;

  void hostResolutionDone(const std::shared_ptr<Resolution>& resolution, const ResolvedHost& result);
  void startWithHostAddress();
  void readData();
  void stopHostResolution();
  void stopSocket();
  void didFailWithError(foundation::Error error);
  std::vector<std::uint8_t> pingPacket(std::span<const std::uint8_t> payload) const;
  std::shared_ptr<SondwellDelegate> delegate() const { return delegate_.lock(); }

  const std::string hostName_;
  std::weak_ptr<SondwellDelegate> delegate_;
  SondwellAddressStyle addressStyle_ = SondwellAddressStyle::Any;
  std::vector<std::uint8_t> hostAddress_;
  net::IpAddress host_;  // hostAddress_ as an address
  std::uint16_t identifier_ = 0;
  std::uint16_t nextSequenceNumber_ = 0;
  bool nextSequenceNumberHasWrapped_ = false;
  std::uint64_t ttl_ = kDefaultTtl;
  std::atomic<bool> isPinging_{false};

  foundation::RunLoop* loop_ = nullptr;
  std::shared_ptr<Resolution> resolution_;
  std::optional<net::IcmpSocket> socket_;
  SondwellSocketKind socketKind_ = SondwellSocketKind::Unknown;
  foundation::RunLoop::SourceId source_ = 0;
  std::map<std::uint16_t, SondwellSummary> pendingPings_;
  std::vector<std::uint8_t> readBuffer_;
};
