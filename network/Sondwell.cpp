/*
 * Resolves a host name, opens an ICMP socket for the first suitable address and matches echo
 * replies with the requests sent. start() looks the name up on a detached thread, which posts the
 * answer to the run loop; hostResolutionDone() picks the address, startWithHostAddress() opens the
 * socket and tells the delegate, and from then on sendPingWithData() and readData() share
 * pendingPings_, keyed by sequence number. Failures of lookup, opening and reading go to
 * didFailWithError(), which stops the pinger, while a failed send is only reported.
 */
#include "network/Sondwell.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "network/SondwellPacket.h"
#include "platform/foundation/Log.h"
#include "platform/net/HostLookup.h"

namespace {

// The largest size that the 16-bit length field of an IP header can state, so an ordinary datagram
// is not cut short on reading.
constexpr std::size_t kMaxDatagram = 65535;

foundation::Error posixError(int code, const std::string& what) {
  return {kSondwellPosixErrorDomain, code, what + ": " + std::strerror(code)};
}

std::uint16_t randomIdentifier() {
  std::random_device device;
  return static_cast<std::uint16_t>(device() & 0xffff);
}

}  // namespace

// The state a resolution thread shares with its pinger: the loop to post the answer to,
// cleared when the pinger stops so that a late answer is dropped.
struct Sondwell::Resolution {
  // Held while the answer is posted, so once stopHostResolution() returns the thread posts nothing
  // more.
  std::mutex mutex;
  foundation::RunLoop* loop = nullptr;
};

struct Sondwell::ResolvedHost {
  foundation::Result<std::vector<net::IpAddress>> addresses = std::vector<net::IpAddress>();
};

std::shared_ptr<Sondwell> Sondwell::create(std::string hostName) {
  return std::make_shared<Sondwell>(std::move(hostName));
}

Sondwell::Sondwell(std::string hostName)
    : hostName_(std::move(hostName)), identifier_(randomIdentifier()), readBuffer_(kMaxDatagram) {}

Sondwell::~Sondwell() {
  stopHostResolution();
  stopSocket();
}

std::uint8_t Sondwell::hostAddressFamily() const {
  if (host_.family() == net::IpFamily::Unknown) return 0;
  return static_cast<std::uint8_t>(net::systemAddressFamily(host_.family()));
}

void Sondwell::start() {
  stopHostResolution();
  stopSocket();
  loop_ = foundation::RunLoop::current();
  if (!loop_) loop_ = &foundation::RunLoop::main();
  isPinging_ = true;

  auto resolution = std::make_shared<Resolution>();
  resolution->loop = loop_;
  resolution_ = resolution;
  // The thread may outlive the pinger, so it gets a weak pointer and its own copy of the name.
  std::weak_ptr<Sondwell> weak = weak_from_this();
  // getaddrinfo blocks; a thread of its own keeps a slow lookup from holding up shared workers.
  std::thread([resolution, weak, host = hostName_] {
    ResolvedHost result{net::lookUpHost(host)};
    std::lock_guard lock(resolution->mutex);
    if (!resolution->loop) return;
    resolution->loop->async([resolution, weak, result = std::move(result)] {
      if (auto self = weak.lock()) self->hostResolutionDone(resolution, result);
    });
  }).detach();
}

void Sondwell::hostResolutionDone(const std::shared_ptr<Resolution>& resolution, const ResolvedHost& result) {
  // Clearing the loop cannot recall an answer already queued. That one is known by its Resolution,
  // and as the queued call still holds it, a restart cannot get a new one at the same address.
  if (resolution != resolution_) return;  // stopped or restarted since
  stopHostResolution();
  if (!result.addresses) {
    const auto& error = result.addresses.error();
    didFailWithError({kSondwellHostErrorDomain, kSondwellUnknownHostError,
                      "lookup of " + hostName_ + " failed (getaddrinfo " + std::to_string(error.code) + ": " +
                          error.message + ")"});
    return;
  }
  for (const auto& address : *result.addresses) {
    // Addresses are tried in the order of the lookup: given V6 then V4, the style Any takes V6 and
    // the style IPv4 takes V4.
    const bool suits = (address.family() == net::IpFamily::V6 && addressStyle_ != SondwellAddressStyle::IPv4) ||
                       (address.family() == net::IpFamily::V4 && addressStyle_ != SondwellAddressStyle::IPv6);
    if (suits) {
      host_ = address;
      hostAddress_ = address.socketAddress();
      break;
    }
  }
  if (hostAddress_.empty()) {
    didFailWithError({kSondwellHostErrorDomain, kSondwellHostNotFound, "no suitable address for " + hostName_});
    return;
  }
  startWithHostAddress();
}

void Sondwell::startWithHostAddress() {
  if (host_.family() == net::IpFamily::Unknown) {
    didFailWithError(posixError(EPROTONOSUPPORT, "address family"));
    return;
  }
  auto opened = net::IcmpSocket::open(host_.family(), identifier_);
  if (!opened) {
    didFailWithError(opened.error());
    return;
  }
  socket_.emplace(std::move(opened).value());
  // Replies are checked against this value, so it must be settled before the first request is
  // built.
  identifier_ = socket_->identifier();
  socketKind_ =
      socket_->kind() == net::IcmpSocketKind::Datagram ? SondwellSocketKind::Datagram : SondwellSocketKind::Raw;
  std::weak_ptr<Sondwell> weak = weak_from_this();
  const int fd = socket_->fd();
  source_ = loop_->addFd(fd, POLLIN, [weak, fd](short) {
    auto self = weak.lock();
    // An event may arrive after stop() or a restart; these checks keep it from reading without a
    // socket or from one with another descriptor.
    if (self && self->socket_ && self->socket_->fd() == fd) self->readData();
  });
  // The delegate may drop the last outside reference to the pinger in this callback, hence self.
  auto self = shared_from_this();
  if (auto d = delegate()) d->sondwellDidStartWithAddress(*this, hostAddress_);
}

std::vector<std::uint8_t> Sondwell::pingPacket(std::span<const std::uint8_t> payload) const {
  switch (host_.family()) {
    case net::IpFamily::V6:
      return SondwellPacket::pingPacket(SondwellPacket::kEchoRequestV6, identifier_, nextSequenceNumber_, payload,
                                        false);
    case net::IpFamily::V4:
      return SondwellPacket::pingPacket(SondwellPacket::kEchoRequestV4, identifier_, nextSequenceNumber_, payload,
                                        true);
    // Without an address the packet is empty, and sendPingWithData() reports a failed send.
    default:
      return {};
  }
}

void Sondwell::sendPingWithData(std::optional<std::vector<std::uint8_t>> data) {
  auto self = shared_from_this();
  const std::uint16_t sequence = nextSequenceNumber_;
  const std::vector<std::uint8_t> payload = data ? std::move(*data) : SondwellPacket::defaultPayload(sequence);
  const std::vector<std::uint8_t> packet = pingPacket(payload);

  // EBADF stands when there is no socket to send on.
  int error = EBADF;
  std::optional<std::size_t> sent;
  if (socket_ && !packet.empty()) {
    SondwellSummary summary;
    summary.sequenceNumber = sequence;
    summary.host = hostName_;
    summary.sendDate = std::chrono::steady_clock::now();
    summary.ttl = ttl_;
    // Counts the whole packet built above, not just the payload.
    summary.payloadSize = packet.size();
    pendingPings_[sequence] = summary;
    auto result = socket_->send(packet, host_);
    if (result) {
      sent = *result;
      error = ENOBUFS;  // a short send
    } else {
      error = result.error().code;
    }
  }
  // A failed send uses up its number too. After 65535 the cast gives 0, and the wrap is remembered
  // for checking replies.
  nextSequenceNumber_ = static_cast<std::uint16_t>(nextSequenceNumber_ + 1);
  if (nextSequenceNumber_ == 0) nextSequenceNumberHasWrapped_ = true;

  auto d = delegate();
  if (!d) return;
  if (!sent || *sent != packet.size() || packet.empty()) {
    d->sondwellDidFailToSendPacket(*this, packet, sequence, posixError(error, "send to " + hostName_));
  } else {
    d->sondwellDidSendPacket(*this, packet, sequence);
  }
}

void Sondwell::readData() {
  auto self = shared_from_this();
  auto received = socket_->receive(readBuffer_);
  if (!received) {
    didFailWithError(received.error());
    return;
  }
  if (!*received) return;  // nothing waiting after all
  const auto& [size, from] = **received;
  if (size == 0) {
    didFailWithError(posixError(EPIPE, "read from ICMP socket"));
    return;
  }
  // This views readBuffer_, which the next read overwrites, so a delegate must copy what it wants
  // to keep.
  const std::span<const std::uint8_t> datagram(readBuffer_.data(), size);

  SondwellReplyExpectation expected;
  expected.ipv6 = host_.family() == net::IpFamily::V6;
  expected.hasIPv4Header = socket_->deliversIPv4Header();
  expected.identifier = identifier_;
  expected.nextSequenceNumber = nextSequenceNumber_;
  expected.nextSequenceNumberHasWrapped = nextSequenceNumberHasWrapped_;
  SondwellReplyCheck check = SondwellPacket::validatePingResponsePacket(datagram, expected);
  if (check.kind == SondwellReplyKind::OwnRequest) return;
  // A well-formed reply from an address other than the one pinged counts as unexpected.
  if (check.kind == SondwellReplyKind::Valid && !(from == host_)) check.kind = SondwellReplyKind::Unexpected;

  auto d = delegate();
  if (check.kind != SondwellReplyKind::Valid) {
    if (d) d->sondwellDidReceiveUnexpectedPacket(*this, datagram);
    return;
  }
  const auto reply = datagram.subspan(check.icmpOffset);
  std::optional<SondwellSummary> summary;
  // The entry stays in the map and only a copy is completed, so a duplicate reply that passes the
  // check gets a summary as well, with its own receive time.
  if (auto it = pendingPings_.find(check.sequenceNumber); it != pendingPings_.end()) {
    summary = it->second;
    summary->receiveDate = std::chrono::steady_clock::now();
    summary->host = hostName_;
    summary->status = SondwellSummary::Received;
  }
  if (!d) return;
  if (summary) {
    d->sondwellDidReceivePingResponsePacketWithSummary(*this, reply, check.sequenceNumber, *summary);
  } else {
    d->sondwellDidReceivePingResponsePacket(*this, reply, check.sequenceNumber);
  }
}

void Sondwell::stopHostResolution() {
  if (!resolution_) return;
  std::lock_guard lock(resolution_->mutex);
  resolution_->loop = nullptr;
  resolution_.reset();
}

void Sondwell::stopSocket() {
  if (!socket_) return;
  // The loop must forget the descriptor before the socket goes, or it would poll a number the
  // system may hand out again.
  if (loop_) loop_->removeFd(source_);
  socket_.reset();
  source_ = 0;
  socketKind_ = SondwellSocketKind::Unknown;
}

// The identifier and the next sequence number are kept, so a later start() goes on counting.
void Sondwell::stop() {
  stopHostResolution();
  stopSocket();
  hostAddress_.clear();
  host_ = {};
  pendingPings_.clear();
  isPinging_ = false;
}

void Sondwell::didFailWithError(foundation::Error error) {
  auto self = shared_from_this();
  // Stopped before the delegate hears of it, so the callback finds isPinging() false and can call
  // start() again.
  stop();
  foundation::logWarning("Sondwell", hostName_ + ": " + error.describe());
  if (auto d = delegate()) d->sondwellDidFailWithError(*this, error);
}
