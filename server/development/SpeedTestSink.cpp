/*
 * Runs a separate HttpFront whose upload handler times each body and counts its bytes, both for
 * its own reply and in a total shared by all uploads. The handlers capture this sink, so the
 * destructor stops the front before the members they use are gone. Start and stop may alternate;
 * the total carries on across restarts.
 */
#include "server/development/SpeedTestSink.h"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "server/http/HttpFront.h"

namespace kwlserver {

SpeedTestSink::SpeedTestSink() = default;

SpeedTestSink::~SpeedTestSink() { stop(); }

bool SpeedTestSink::start(const std::string& host, int port) {
  // A second start while running changes nothing, even with another host or port.
  if (front_) return true;
  HttpFrontOptions options;
  options.name = "speed test";
  options.workers = kWorkers;
  options.queuedRequests = kWorkers;
  // Every body is read by a worker as it comes, counted and thrown away: none is held whole.
  options.loopBodyBytes = 0;
  options.streamedBodies = kWorkers;
  options.streamedBodiesPerClient = 1;
  options.connectionsPerClient = kConnectionsPerAddress;
  options.connections = kConnections;
  options.busyContentType = "application/json";
  options.busyBody = R"({"error":"busy"})";
  auto front = std::make_unique<HttpFront>(std::move(options));
  front->routes().set_payload_max_length(kMaxUploadBytes);
  front->routes().Post("/speedtest/upload", [this](const httplib::Request&, httplib::Response& res,
                                                   const httplib::ContentReader& reader) {
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t bytes = 0;
    reader([&](const char*, std::size_t length) {
      bytes += length;
      // Added chunk by chunk, so the stats move during an upload; atomic because several workers
      // may add at once.
      bytesReceived_ += length;
      return true;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    res.set_content(nlohmann::json{{"bytes", bytes}, {"seconds", seconds}}.dump(), "application/json");
  });
  front->routes().Get("/speedtest/stats", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json{{"bytes", bytesReceived_.load()}}.dump(), "application/json");
  });
  port_ = front->bind(host, port);
  // front_ is set only once both steps succeed, so after a failure a later start can try again.
  if (port_ < 0 || !front->start()) {
    port_ = -1;
    return false;
  }
  host_ = host;
  front_ = std::move(front);
  return true;
}

void SpeedTestSink::stop() {
  if (front_) front_->stop();
  front_.reset();
}

std::string SpeedTestSink::uploadUrl() const {
  return "http://" + host_ + ":" + std::to_string(port_) + "/speedtest/upload";
}

}  // namespace kwlserver
