#include "server/development/SpeedTestSink.h"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>

namespace kwlserver {

SpeedTestSink::SpeedTestSink() = default;

SpeedTestSink::~SpeedTestSink() { stop(); }

bool SpeedTestSink::start(const std::string& host, int port) {
  if (http_) return true;
  http_ = std::make_unique<httplib::Server>();
  http_->set_payload_max_length(std::numeric_limits<std::size_t>::max());
  http_->Post("/speedtest/upload", [this](const httplib::Request&, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t bytes = 0;
    reader([&](const char*, std::size_t length) {
      bytes += length;
      bytesReceived_ += length;
      return true;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    res.set_content(nlohmann::json{{"bytes", bytes}, {"seconds", seconds}}.dump(), "application/json");
  });
  http_->Get("/speedtest/stats", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json{{"bytes", bytesReceived_.load()}}.dump(), "application/json");
  });
  port_ = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (port_ < 0) {
    http_.reset();
    return false;
  }
  host_ = host;
  listenEnded_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([server = http_.get(), ended = listenEnded_] {
    server->listen_after_bind();
    ended->store(true);
  });
  return true;
}

void SpeedTestSink::stop() {
  if (http_ && thread_.joinable()) {
    // The server's stop() acts only once its listening loop runs: a stop that came before the
    // thread reached the loop would leave it listening for ever, and the join below waiting.
    // So the stop is repeated until the loop has ended.
    while (!listenEnded_->load()) {
      http_->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (thread_.joinable()) thread_.join();
  http_.reset();
}

std::string SpeedTestSink::uploadUrl() const {
  return "http://" + host_ + ":" + std::to_string(port_) + "/speedtest/upload";
}

}  // namespace kwlserver
