/*
 * Imitates a GoPro on the loopback address. An HTTP server thread answers control requests and
 * records them, a UDP socket collects keep-alive datagrams, and an ffmpeg child process sends a
 * test picture as an MPEG transport stream. The constructor settles all three ports, so address()
 * is complete before startStream() launches the child.
 */
#include "tests/streaming/GoProStubCamera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace gopro_test {

// Binding to port 0 makes the kernel choose a port, which getsockname reads back. The socket is
// closed so that a receiver can bind that port itself.
int freeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

StubCamera::StubCamera() {
  server_.Get(R"(/gp/gpControl/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    {
      // The handler runs on the server's threads while requests() is called from the test. The
      // target is recorded even when the answer is a 500.
      std::lock_guard lock(mutex_);
      requests_.push_back(req.target);
    }
    res.status = answering_.load() ? 200 : 500;
    res.set_content("{}", "application/json");
  });
  // Bound before the thread starts, so the port is known here; listen_after_bind then blocks in
  // the thread until stop().
  httpPort_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  keepAliveFd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(keepAliveFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(keepAliveFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  keepAlivePort_ = ntohs(addr.sin_port);
  streamPort_ = freeUdpPort();
}

StubCamera::~StubCamera() {
  stopStream();
  // Has to come before the join, which would otherwise wait forever for the listening loop.
  server_.stop();
  thread_.join();
  close(keepAliveFd_);
}

KWLGoProCameraAddress StubCamera::address() const {
  KWLGoProCameraAddress a;
  a.host = "127.0.0.1";
  a.httpPort = httpPort_;
  a.keepAlivePort = keepAlivePort_;
  a.streamListenHost = "127.0.0.1";
  a.streamPort = streamPort_;
  return a;
}

bool StubCamera::startStream() {
  const std::string out = "udp://127.0.0.1:" + std::to_string(streamPort_) + "?pkt_size=1316";
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                                   "testsrc2=size=432x240:rate=30", "-c:v", "libx264", "-preset", "ultrafast",
                                   "-bf", "0", "-g", "15", "-f", "mpegts", out};
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return posix_spawnp(&ffmpeg_, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0;
}

void StubCamera::stopStream() {
  if (ffmpeg_ <= 0) return;
  kill(ffmpeg_, SIGTERM);
  // Reaps the child, so no zombie is left; the -1 makes a second call do nothing.
  waitpid(ffmpeg_, nullptr, 0);
  ffmpeg_ = -1;
}

std::vector<std::string> StubCamera::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool StubCamera::requested(const std::string& target) {
  const auto r = requests();
  return std::find(r.begin(), r.end(), target) != r.end();
}

std::optional<std::string> StubCamera::keepAlive() {
  char buffer[64];
  // The socket does not block: with no datagram waiting this returns at once, and the result is
  // empty.
  const ssize_t n = recv(keepAliveFd_, buffer, sizeof buffer, 0);
  if (n <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace gopro_test
