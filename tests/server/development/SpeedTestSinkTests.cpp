// The upload speed test's sink: bodies far over the API's cap, chunked or not, are counted
// and thrown away.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>
#include <memory>

#include <nlohmann/json.hpp>

#include "server/development/SpeedTestSink.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace servertest {

class SpeedTestSinkTest : public ServerFixture {};

TEST_F(SpeedTestSinkTest, CountsUploadsOfAnyLengthChunkedOrNot) {
  start();
  const std::string url = app().speedTestUploadUrl();
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  const auto at = url.find('/', 7);
  httplib::Client client(url.substr(0, at));
  const std::string path = url.substr(at);

  // Four times the API's body cap, sent in chunks as the speed test's stream is.
  const std::size_t total = 4 * config().maxBodyBytes;
  std::size_t sent = 0;
  const std::string piece(7919, 'x');
  auto chunked = client.Post(
      path.c_str(),
      [&](std::size_t, httplib::DataSink& sink) {
        const std::size_t n = std::min(piece.size(), total - sent);
        sink.write(piece.data(), n);
        sent += n;
        if (sent == total) sink.done();
        return true;
      },
      "video/x-flv");
  ASSERT_TRUE(chunked);
  ASSERT_EQ(chunked->status, 200);
  EXPECT_EQ(nlohmann::json::parse(chunked->body)["bytes"], total);

  // A plain body with a length, then the running total.
  auto plain = client.Post(path.c_str(), std::string(1000, 'y'), "application/octet-stream");
  ASSERT_TRUE(plain);
  EXPECT_EQ(nlohmann::json::parse(plain->body)["bytes"], 1000);
  auto stats = client.Get("/speedtest/stats");
  ASSERT_TRUE(stats);
  EXPECT_EQ(nlohmann::json::parse(stats->body)["bytes"], total + 1000);

  // The API keeps its own cap.
  httplib::Client api(app().origin());
  auto refused = api.Post("/api/v4/readMe", std::string(total, '{'), "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
}

// Anyone may reach the sink: one address holds at most its cap of connections (one more is
// answered 503 and closed), so no one takes the process's descriptors through it.
TEST_F(SpeedTestSinkTest, OneAddressHoldsAtMostItsCapOfConnections) {
  start();
  const std::string url = app().speedTestUploadUrl();
  const int port = std::stoi(url.substr(url.rfind(':') + 1));
  const auto connectTo = [port] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    return fd;
  };
  std::vector<int> held;
  for (std::size_t i = 0; i < kwlserver::SpeedTestSink::kConnectionsPerAddress; ++i) held.push_back(connectTo());
  const int over = connectTo();
  timeval wait{10, 0};
  setsockopt(over, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = ::recv(over, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 503") << got;
  ::close(over);
  for (int fd : held) ::close(fd);
  // Then an upload is taken again.
  const auto at = url.find('/', 7);
  httplib::Client client(url.substr(0, at));
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        const auto plain = client.Post(url.substr(at).c_str(), std::string(1000, 'y'), "application/octet-stream");
        return plain && plain->status == 200;
      },
      std::chrono::seconds(10)));
}

// A server stopped at once after its start (a start-up that fails just after it): the stop
// must end the sink even when its listening thread has not begun to listen yet.
TEST(SpeedTestSinkStop, AStopRightAfterTheStartEnds) {
  for (int round = 0; round < 40; ++round) {
    auto sink = std::make_shared<kwlserver::SpeedTestSink>();
    ASSERT_TRUE(sink->start("127.0.0.1", 0));
    auto stopped = std::async(std::launch::async, [sink] { sink->stop(); });
    if (stopped.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // The stuck stop is left to the process's exit, so that the failure ends this test.
      static auto* stuck = new std::future<void>(std::move(stopped));
      (void)stuck;
      FAIL() << "round " << round << ": the stop never ended";
    }
  }
}

}  // namespace servertest
