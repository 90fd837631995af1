// The pinger against the kernel's own echo replies on loopback, and its failure paths.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "network/Sondwell.h"
#include "network/SondwellPacket.h"
#include "tests/network/IcmpTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

struct Recorder : SondwellDelegate {
  bool started = false;
  std::optional<foundation::Error> failure;
  std::vector<std::uint16_t> sent;
  std::vector<std::pair<std::uint16_t, foundation::Error>> sendFailures;
  std::vector<SondwellSummary> summaries;
  std::vector<std::uint16_t> plainReplies;
  // Unexpected datagrams as the socket gave them. Root's raw sockets also see the echo
  // replies of every other pinger on the machine (other test programs run beside this one).
  std::vector<std::vector<std::uint8_t>> unexpected;

  void sondwellDidStartWithAddress(Sondwell&, std::span<const std::uint8_t>) override { started = true; }
  void sondwellDidFailWithError(Sondwell&, const foundation::Error& e) override { failure = e; }
  void sondwellDidSendPacket(Sondwell&, std::span<const std::uint8_t>, std::uint16_t seq) override {
    sent.push_back(seq);
  }
  void sondwellDidFailToSendPacket(Sondwell&, std::span<const std::uint8_t>, std::uint16_t seq,
                                   const foundation::Error& e) override {
    sendFailures.emplace_back(seq, e);
  }
  void sondwellDidReceivePingResponsePacketWithSummary(Sondwell&, std::span<const std::uint8_t> packet,
                                                       std::uint16_t seq, const SondwellSummary& s) override {
    EXPECT_EQ(packet.size(), s.payloadSize) << "the reply is the ICMP message, without an IP header";
    EXPECT_EQ(s.sequenceNumber, seq);
    summaries.push_back(s);
  }
  void sondwellDidReceivePingResponsePacket(Sondwell&, std::span<const std::uint8_t>, std::uint16_t seq) override {
    plainReplies.push_back(seq);
  }
  void sondwellDidReceiveUnexpectedPacket(Sondwell&, std::span<const std::uint8_t> packet) override {
    unexpected.emplace_back(packet.begin(), packet.end());
  }

  // The unexpected datagrams whose ICMP identifier is `id`.
  std::size_t unexpectedWithIdentifier(std::uint16_t id) const {
    std::size_t n = 0;
    for (const auto& datagram : unexpected) {
      std::size_t at = 0;
      if (!datagram.empty() && (datagram[0] >> 4) == 4) at = (datagram[0] & 0x0f) * 4u;  // IPv4 header
      if (datagram.size() < at + 8) continue;
      if (static_cast<std::uint16_t>(datagram[at + 4] << 8 | datagram[at + 5]) == id) ++n;
    }
    return n;
  }
};

struct Started {
  std::shared_ptr<Sondwell> pinger;
  std::shared_ptr<Recorder> recorder;
};

Started startPinger(const std::string& host, SondwellAddressStyle style = SondwellAddressStyle::Any) {
  Started s{Sondwell::create(host), std::make_shared<Recorder>()};
  s.pinger->setDelegate(s.recorder);
  s.pinger->setAddressStyle(style);
  s.pinger->start();
  EXPECT_TRUE(s.pinger->isPinging());
  kwltest::pumpUntil([&] { return s.recorder->started || s.recorder->failure.has_value(); });
  return s;
}

}  // namespace

TEST(SondwellTest, PingsLoopbackOverIPv4AndIPv6) {
  struct Row {
    const char* host;
    SondwellAddressStyle style;
    int family;
  };
  const Row rows[] = {
      {"127.0.0.1", SondwellAddressStyle::Any, AF_INET},
      {"::1", SondwellAddressStyle::Any, AF_INET6},
      {"localhost", SondwellAddressStyle::IPv4, AF_INET},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host);
    if (!kwltest::icmpSocketsAvailable(row.family)) GTEST_SKIP() << "ICMP sockets are not permitted here (run as root)";
    auto [pinger, recorder] = startPinger(row.host, row.style);
    ASSERT_TRUE(recorder->started) << (recorder->failure ? recorder->failure->describe() : "no start");
    EXPECT_EQ(pinger->hostAddressFamily(), row.family);
    EXPECT_NE(pinger->socketKind(), SondwellSocketKind::Unknown);

    for (int i = 0; i < 3; ++i) pinger->sendPingWithData();
    ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder->summaries.size() == 3; }));
    EXPECT_EQ(recorder->sent, (std::vector<std::uint16_t>{0, 1, 2}));
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& s = recorder->summaries[i];
      EXPECT_EQ(s.sequenceNumber, i);
      EXPECT_EQ(s.payloadSize, 64u);
      EXPECT_EQ(s.ttl, Sondwell::kDefaultTtl);
      EXPECT_EQ(s.host, row.host);
      EXPECT_EQ(s.status, SondwellSummary::Received);
      EXPECT_GE(s.rtt(), 0.0);
      EXPECT_LT(s.rtt(), 5.0);
    }
    // A raw socket on loopback also sees our own requests: they are not reported.
    EXPECT_EQ(recorder->unexpectedWithIdentifier(pinger->identifier()), 0u);
    EXPECT_TRUE(recorder->plainReplies.empty());
    EXPECT_EQ(pinger->pendingPingCount(), 3u) << "pending records stay until stop";

    pinger->stop();
    EXPECT_FALSE(pinger->isPinging());
    EXPECT_TRUE(pinger->hostAddress().empty());
    EXPECT_EQ(pinger->pendingPingCount(), 0u);
  }
}

// Replies made by hand and sent to loopback from a raw socket of the test: the pinger
// sorts them by identifier, checksum and pending record.
TEST(SondwellTest, SortsHandMadeRepliesOnLoopback) {
  const int sender = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (sender < 0) GTEST_SKIP() << "raw ICMP sockets are not permitted here (run as root)";
  auto [pinger, recorder] = startPinger("127.0.0.1");
  ASSERT_TRUE(recorder->started);
  pinger->setNextSequenceNumber(10);
  pinger->sendPingWithData(std::vector<std::uint8_t>{'h', 'i'});  // seq 10: a record, 10 bytes
  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder->summaries.size() == 1; }));
  EXPECT_EQ(recorder->summaries[0].payloadSize, 10u);
  EXPECT_EQ(recorder->summaries[0].sequenceNumber, 10u);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto send = [&](std::vector<std::uint8_t> message) {
    ASSERT_EQ(sendto(sender, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(message.size()));
  };
  const auto id = pinger->identifier();
  // Seq 3 was never sent by this run: valid, but without a record.
  send(SondwellPacket::pingPacket(SondwellPacket::kEchoReplyV4, id, 3, SondwellPacket::defaultPayload(3), true));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder->plainReplies.size() == 1; }));
  EXPECT_EQ(recorder->plainReplies[0], 3);

  if (pinger->socketKind() == SondwellSocketKind::Raw) {
    // A datagram socket never receives other identifiers; a raw one does and must reject them.
    send(SondwellPacket::pingPacket(SondwellPacket::kEchoReplyV4, id + 1, 4, {}, true));
    auto badChecksum = SondwellPacket::pingPacket(SondwellPacket::kEchoReplyV4, id, 4, {}, true);
    badChecksum[2] ^= 0x55;
    send(badChecksum);
    ASSERT_TRUE(kwltest::pumpUntil([&] {
      return recorder->unexpectedWithIdentifier(id + 1) == 1 && recorder->unexpectedWithIdentifier(id) == 1;
    }));
  }
  EXPECT_EQ(recorder->summaries.size(), 1u);
  EXPECT_EQ(recorder->plainReplies.size(), 1u);
  close(sender);
}

TEST(SondwellTest, ResolutionAndSendFailures) {
  {
    auto [pinger, recorder] = startPinger("x.invalid");
    ASSERT_TRUE(recorder->failure.has_value());
    EXPECT_EQ(recorder->failure->domain, kSondwellHostErrorDomain);
    EXPECT_EQ(recorder->failure->code, kSondwellUnknownHostError);
    EXPECT_FALSE(pinger->isPinging());
  }
  {
    // IPv6 only, for a host that has only an IPv4 address.
    auto [pinger, recorder] = startPinger("127.0.0.1", SondwellAddressStyle::IPv6);
    ASSERT_TRUE(recorder->failure.has_value());
    EXPECT_EQ(recorder->failure->domain, kSondwellHostErrorDomain);
    EXPECT_EQ(recorder->failure->code, kSondwellHostNotFound);
    EXPECT_FALSE(recorder->started);
  }
  {
    // Sending before the socket is open fails with EBADF and still uses up the number,
    // also across the wrap from 65535 to 0.
    auto pinger = Sondwell::create("127.0.0.1");
    auto recorder = std::make_shared<Recorder>();
    pinger->setDelegate(recorder);
    pinger->setNextSequenceNumber(65535);
    pinger->sendPingWithData();
    ASSERT_EQ(recorder->sendFailures.size(), 1u);
    EXPECT_EQ(recorder->sendFailures[0].first, 65535);
    EXPECT_EQ(recorder->sendFailures[0].second.domain, kSondwellPosixErrorDomain);
    EXPECT_EQ(recorder->sendFailures[0].second.code, EBADF);
    EXPECT_EQ(pinger->nextSequenceNumber(), 0);
    EXPECT_TRUE(pinger->nextSequenceNumberHasWrapped());
    EXPECT_EQ(pinger->pendingPingCount(), 0u);
  }
}

TEST(SondwellTest, NothingIsReportedAfterStopOrRelease) {
  KWL_REQUIRE_ICMP(AF_INET);
  auto [pinger, recorder] = startPinger("127.0.0.1");
  ASSERT_TRUE(recorder->started);
  pinger->sendPingWithData();
  pinger->stop();
  // A stop while resolving drops the late answer; a released pinger closes its socket.
  auto resolving = Sondwell::create("localhost");
  auto lateRecorder = std::make_shared<Recorder>();
  resolving->setDelegate(lateRecorder);
  resolving->start();
  resolving->stop();
  auto released = startPinger("127.0.0.1");
  ASSERT_TRUE(released.recorder->started);
  released.pinger->sendPingWithData();
  auto releasedRecorder = released.recorder;
  released.pinger.reset();

  // Loopback answers in order: once a later probe is answered, earlier replies have come too.
  auto probe = startPinger("127.0.0.1");
  ASSERT_TRUE(probe.recorder->started);
  probe.pinger->sendPingWithData();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return probe.recorder->summaries.size() == 1; }));
  kwltest::drainMainQueue();
  EXPECT_TRUE(recorder->summaries.empty());
  EXPECT_TRUE(recorder->plainReplies.empty());
  EXPECT_FALSE(lateRecorder->started);
  EXPECT_FALSE(lateRecorder->failure.has_value());
  EXPECT_TRUE(releasedRecorder->summaries.empty());
}
