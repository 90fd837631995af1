// Coded request bodies against the kwl-server program: a body sent with a Content-Encoding
// (gzip, deflate, br) of a few hundred kilobytes that decodes to 256 MiB is refused with 415
// on every kind of route the program serves (the API, uploads, site pages, the live relay and
// its ingest's callbacks, the development OAuth peer, a path nobody serves), before anything
// decodes it: the program's peak memory stays where it was.
#include <arpa/inet.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/server/ServerTestSupport.h"
#include "tests/support/KwlServerProcess.h"

namespace {

using nlohmann::json;

// 256 MiB, that is 268435456 bytes. Both encoders below feed zeros 1 MiB at a time and end their
// stream only on the pass where the fed count equals this value exactly, so it must stay a
// multiple of 1 MiB; otherwise the loop runs out without a finishing call and the coded body is
// cut short.
constexpr std::size_t kInflated = std::size_t{256} << 20;

// kInflated zero bytes, coded: gzip and deflate by zlib (windowBits 31: a gzip wrapper; 15: zlib).
std::string zlibBomb(int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  // The bound is inclusive on purpose: 256 passes feed 1 MiB each, and a 257th, with no input,
  // runs Z_FINISH to write out what zlib still holds and the trailer.
  for (std::size_t fed = 0; fed <= kInflated; fed += zeros.size()) {
    const bool last = fed == kInflated;
    z.next_in = const_cast<unsigned char*>(zeros.data());
    z.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
    // A completely filled buffer may mean that more output is pending, so deflate is called again
    // until it leaves room. Only then is the input used up, or on the last pass the stream ended.
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

std::string brotliBomb() {
  BrotliEncoderState* s = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  // Far quicker than the library's default quality of 11, and a run of zeros still shrinks to very
  // little.
  BrotliEncoderSetParameter(s, BROTLI_PARAM_QUALITY, 5);
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  std::string out;
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::size_t fed = 0; fed <= kInflated; fed += zeros.size()) {
    const bool last = fed == kInflated;
    std::size_t inLeft = last ? 0 : zeros.size();
    const std::uint8_t* in = zeros.data();
    // The encoder moves `in` and lowers `inLeft` itself, so both live outside this loop and only
    // the output window is renewed. It goes on while input or output is left and, on the last
    // pass, until the encoder reports the stream finished.
    do {
      std::size_t outLeft = buffer.size();
      std::uint8_t* next = buffer.data();
      BrotliEncoderCompressStream(s, last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS, &inLeft, &in, &outLeft,
                                  &next, nullptr);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - outLeft);
    } while (inLeft > 0 || BrotliEncoderHasMoreOutput(s) || (last && !BrotliEncoderIsFinished(s)));
  }
  BrotliEncoderDestroyInstance(s);
  return out;
}

// The program's peak resident memory so far, in KiB.
long peakKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The line looks like "VmHWM:   51200 kB": substr(6) drops the label, stol skips the blanks
    // and stops before the unit, giving 51200.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  // Reached when the status file cannot be read or has no such line; the test requires a figure
  // above 0 before it sends anything.
  return -1;
}

// A status of 0 means that no connection was made or no HTTP/1.1 head came back, so it can never
// pass for an expected code.
struct Answer {
  int status = 0;
  std::string contentType, body;
};

// One request on a connection of its own, read until the server closes it.
Answer send(int port, const std::string& method, const std::string& target, const std::string& contentType,
            const std::string& encoding, const std::string& body) {
  Answer answer;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bounds each single wait, not the whole exchange: a server that stops answering makes the check
  // fail instead of hanging the test.
  timeval timeout{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return answer;
  }
  const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
                              "\r\nContent-Encoding: " + encoding + "\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  // The server may answer and stop reading before the whole body is sent.
  for (std::size_t sent = 0; sent < request.size();) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the whole test program.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // Leaves the loop rather than the function, because the refusal may already be waiting to be
    // read.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string in;
  char buffer[16384];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) in.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  const auto headEnd = in.find("\r\n\r\n");
  if (in.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return answer;
  // Skips the 9 characters of "HTTP/1.1 "; atoi then stops at the space after the code.
  answer.status = std::atoi(in.c_str() + 9);
  const auto type = in.find("Content-Type: ");
  // A match past the end of the head belongs to the body and is not taken as the header.
  if (type != std::string::npos && type < headEnd) {
    answer.contentType = in.substr(type + 14, in.find("\r\n", type) - type - 14);
  }
  answer.body = in.substr(headEnd + 4);
  return answer;
}

class CodedBodies : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    const std::string config = folder_.path() + "/config.json";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the program is started with it.
    std::ofstream(config) << R"({"sms_code": ")" << servertest::kFixedSmsCode << R"("})";
    server_ = std::make_unique<kwltest::KwlServerProcess>(KWL_SERVER_BINARY, folder_.path() + "/server",
                                                          std::vector<std::string>{"--config", config, "--oauth-peer"});
    ASSERT_TRUE(server_->waitUntilListening()) << server_->stderrText();
    // The port follows the last colon; searching from the front would find the one in a scheme
    // such as "http:".
    port_ = std::stoi(server_->origin().substr(server_->origin().rfind(':') + 1));
  }

  // Declared before server_, so destroyed after it: the folder outlives the process object that
  // was given paths inside it.
  servertest::TempFolder folder_;
  std::unique_ptr<kwltest::KwlServerProcess> server_;
  int port_ = 0;
};

TEST_F(CodedBodies, AreRefusedWith415OnEveryRouteBeforeAnythingDecodesThem) {
  // Coded once and reused for every route, since each takes 256 MiB through an encoder. HTTP's
  // "deflate" means the zlib format, hence 15 and not a raw stream.
  const std::vector<std::pair<std::string, std::string>> bombs = {
      {"gzip", zlibBomb(31)}, {"deflate", zlibBomb(15)}, {"br", brotliBomb()}};
  // Keeps each coded body under 1 MiB, so that even all those sent below, kept together, stay well
  // within the memory bound at the end.
  for (const auto& [coding, bomb] : bombs) ASSERT_LT(bomb.size(), kInflated / 256) << coding;
  const std::string boundary = "kwlboundary";
  struct Route {
    const char* what;
    const char* method;
    const char* target;
    const char* contentType;
    bool api;  // answered in the API's envelope
  };
  const std::vector<Route> routes = {
      {"an operation", "POST", "/api/v4/readMe", "application/json", true},
      {"an upload", "POST", "/api/v4/uploadAvatar", "multipart/form-data; boundary=kwlboundary", true},
      {"an unknown operation", "POST", "/api/v4/noSuchOperation", "application/json", true},
      {"a site page", "POST", "/pay", "application/x-www-form-urlencoded", false},
      {"the payment stand-in", "POST", "/pay/v1/notify", "application/x-www-form-urlencoded", false},
      {"the live relay", "GET", "/live/1.flv", "application/octet-stream", false},
      {"the ingest's callback", "POST", "/live/hooks/1/on_publish", "application/x-www-form-urlencoded", false},
      {"the OAuth peer", "POST", "/dev/oauth/weibo/oauth2/access_token", "application/x-www-form-urlencoded", false},
      {"a path nobody serves", "PUT", "/nothing/here", "text/plain", false},
  };
  // Taken once the program listens, so its start-up is not counted as growth.
  const long before = peakKiB(server_->pid());
  ASSERT_GT(before, 0);
  for (const auto& route : routes) {
    for (const auto& [coding, bomb] : bombs) {
      SCOPED_TRACE(std::string(route.what) + " with " + coding);
      const Answer answer = send(port_, route.method, route.target, route.contentType, coding, bomb);
      EXPECT_EQ(answer.status, 415);
      if (route.api) {
        EXPECT_EQ(answer.contentType, "application/json");
        // With exceptions off, text that is not JSON yields a discarded value, and the next check
        // fails showing the body.
        const json envelope = json::parse(answer.body, nullptr, false);
        ASSERT_TRUE(envelope.is_object()) << answer.body;
        EXPECT_EQ(envelope["meta"].value("error_code", ""), "unsupported_content_encoding");
        EXPECT_NE(envelope["meta"].value("error_message", "").find("Content-Encoding"), std::string::npos);
      } else {
        EXPECT_NE(answer.body.find("Content-Encoding"), std::string::npos) << answer.body;
      }
    }
  }
  // Listed codings are refused as soon as one of them is not identity; identity alone passes.
  EXPECT_EQ(send(port_, "POST", "/api/v4/readMe", "application/json", "identity, gzip", bombs[0].second).status, 415);
  // The counterpart to the refusals: an answer other than 415 shows that the header's mere
  // presence is not what is refused.
  const Answer plain = send(port_, "POST", "/api/v4/readMe", "application/json", "identity", "{}");
  EXPECT_EQ(plain.status, 403) << plain.body;  // on to the signature check
  // The kernel's high-water mark does not drop when memory is freed, so even a briefly held
  // decoded body would show: one alone adds about 256 MiB, four times the growth allowed.
  const long after = peakKiB(server_->pid());
  EXPECT_LT(after - before, 64 * 1024) << "the peak grew from " << before / 1024 << " MiB to " << after / 1024
                                       << " MiB";
}

}  // namespace
