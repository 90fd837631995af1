// The kernel's TCP tables: rows of both families from text tables (with the lines a reader
// must leave out), and the live IPv4 table holding a connection made on loopback.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/net/TcpTable.h"
#include "tests/support/TestEnvironment.h"

using net::IpFamily;
using net::TcpState;

namespace {

struct ExpectedRow {
  std::string local;
  std::uint16_t localPort;
  std::string remote;
  std::uint16_t remotePort;
  TcpState state;
};

void expectRows(const std::vector<net::TcpTableRow>& rows, const std::vector<ExpectedRow>& expected) {
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(rows[i].localAddress.text(), expected[i].local);
    EXPECT_EQ(rows[i].localPort, expected[i].localPort);
    EXPECT_EQ(rows[i].remoteAddress.text(), expected[i].remote);
    EXPECT_EQ(rows[i].remotePort, expected[i].remotePort);
    EXPECT_EQ(rows[i].state, expected[i].state);
  }
}

// A TCP connection on 127.0.0.1 that stays established for the object's life.
struct LoopbackConnection {
  int listener = -1, client = -1, server = -1;
  std::uint16_t serverPort = 0, clientPort = 0;
  LoopbackConnection() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return;
    }
    serverPort = ntohs(a.sin_port);
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    len = sizeof a;
    if (getsockname(client, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    clientPort = ntohs(a.sin_port);
    server = accept(listener, nullptr, nullptr);
  }
  ~LoopbackConnection() {
    for (int fd : {server, client, listener}) {
      if (fd >= 0) close(fd);
    }
  }
  bool ok() const { return server >= 0; }
};

}  // namespace

TEST(TcpTableTest, ParsesIPv4Rows) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000:07E8 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 2118\n"
      "   1: 0100007F:E861 0100007F:0F8F 01 00000000:00000000 00:00000000 00000000     0        0 4242\n"
      "  12: 0200A8C0:E862 0A01A8C0:0050 01 00000000:00000000 00:00000000 00000000     0        0 4243\n"
      "   3: 0100007F:E863 0100007F:C81C 06 00000000:00000000 03:00000D82 00000000     0        0 0\n"
      "   4: garbage line\n"
      "   5: 0100007F:E864 XYZ0007F:0050 01\n"          // not hex
      "   6: 0100007F:E865 0100007F 01\n"               // no port
      "   7: 0100007F:E866 00000100007F:0050 01\n"      // address of the wrong length
      "   8: 0100007F:E867 0100007F:10050 01\n"         // port of five digits
      "   9: 0100007F:E868 0100007F:0050 0D\n"          // no such state
      "  10: 0100007F:E869 0100007F:0050 00\n"          // no such state
      "  11 0100007F:E86A 0100007F:0050 01\n"           // slot without its colon
      "\n"
      "  13: 0100007F:E86B 0100007F:0050 01";           // the last line needs no newline
  expectRows(net::parseTcpTable(table, IpFamily::V4),
             {
                 {"0.0.0.0", 2024, "0.0.0.0", 0, TcpState::Listen},
                 {"127.0.0.1", 0xE861, "127.0.0.1", 3983, TcpState::Established},
                 {"192.168.0.2", 0xE862, "192.168.1.10", 80, TcpState::Established},
                 {"127.0.0.1", 0xE863, "127.0.0.1", 0xC81C, TcpState::TimeWait},
                 {"127.0.0.1", 0xE86B, "127.0.0.1", 80, TcpState::Established},
             });
  EXPECT_TRUE(net::parseTcpTable("", IpFamily::V4).empty());
  EXPECT_TRUE(net::parseTcpTable(table, IpFamily::Unknown).empty());
}

TEST(TcpTableTest, ParsesIPv6Rows) {
  const std::string table =
      "  sl  local_address                         remote_address                        st tx_queue\n"
      "   0: 00000000000000000000000001000000:1F90 00000000000000000000000001000000:E000 01 00000000:00000000\n"
      "   1: 0000000000000000FFFF00000100007F:1F90 0000000000000000FFFF00000100007F:E001 01 00000000:00000000\n"
      "   2: 00000000000000000000000000000000:1F90 B80D0120000000000000000001000000:0050 08 00000000:00000000\n"
      "   3: 00000000000000000000000000000000:1F90 B80D01200000000000000000:0050 01 00000000:00000000\n";
  const auto rows = net::parseTcpTable(table, IpFamily::V6);
  expectRows(rows, {
                       {"::1", 8080, "::1", 0xE000, TcpState::Established},
                       {"::ffff:127.0.0.1", 8080, "::ffff:127.0.0.1", 0xE001, TcpState::Established},
                       {"::", 8080, "2001:db8::1", 80, TcpState::CloseWait},
                   });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].remoteAddress.unmapped().text(), "127.0.0.1");
  // A table read as the other family gives nothing rather than wrong addresses.
  EXPECT_TRUE(net::parseTcpTable(table, IpFamily::V4).empty());
}

TEST(TcpTableTest, ReadsTheLiveTable) {
  LoopbackConnection connection;
  ASSERT_TRUE(connection.ok());
  const auto rows = net::readTcpTable(IpFamily::V4);
  ASSERT_TRUE(rows);
  bool listening = false, clientSide = false, serverSide = false;
  for (const auto& row : *rows) {
    if (row.localAddress.text() != "127.0.0.1") continue;
    if (row.localPort == connection.serverPort && row.state == TcpState::Listen) listening = true;
    if (row.state != TcpState::Established || row.remoteAddress.text() != "127.0.0.1") continue;
    if (row.localPort == connection.clientPort && row.remotePort == connection.serverPort) clientSide = true;
    if (row.localPort == connection.serverPort && row.remotePort == connection.clientPort) serverSide = true;
  }
  EXPECT_TRUE(listening);
  EXPECT_TRUE(clientSide);
  EXPECT_TRUE(serverSide);

  kwltest::TempDataRoot emptyDir;
  EXPECT_FALSE(net::readTcpTable(IpFamily::V4, emptyDir.path()));
  EXPECT_FALSE(net::readTcpTable(IpFamily::Unknown));
}
