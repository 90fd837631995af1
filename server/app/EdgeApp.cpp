/*
 * Runs the live relay behind one HTTP front and ties their start and end together. start opens the
 * log, binds the port, starts the relay, mounts it and lets the front serve last; a failure on the
 * way goes through one helper that logs it, reports it and stops what was already made. Both parts
 * log through callbacks into log_, which is declared before them and so outlives them.
 */
#include "server/app/EdgeApp.h"

#include <httplib.h>

#include <filesystem>

#include "server/http/HttpFront.h"
#include "server/http/OpenFileLimit.h"
#include "server/live/LiveEdge.h"

namespace kwlserver {

namespace {
constexpr const char* kLog = "edge";
}

EdgeApp::EdgeApp(EdgeAppOptions options) : options_(std::move(options)) { log_.setEchoToStderr(options_.logToStderr); }

EdgeApp::~EdgeApp() { stop(); }

std::string EdgeApp::origin() const { return "http://" + options_.config.bindHost + ":" + std::to_string(port_); }

bool EdgeApp::start(std::string* error) {
  const auto fail = [&](const std::string& why) {
    log_.error(kLog, why);
    if (error) *error = why;
    stop();
    return false;
  };
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  if (ec || !log_.openFile(options_.dataDir + "/edge.log")) return fail(options_.dataDir + "/edge.log: cannot be written");

  HttpFrontOptions front;
  front.name = "edge";
  // A negative setting would become a huge number as size_t, so the value is raised to at least 1
  // before the cast.
  front.workers = static_cast<std::size_t>(std::max(1, options_.config.httpThreads));
  front.queuedRequests = static_cast<std::size_t>(std::max(1, options_.config.httpQueue));
  // Connections: an address its configured share, all together a quarter of the process's
  // descriptors (the viewers the relay took count apart).
  front.connectionsPerClient = static_cast<std::size_t>(options_.config.httpConnectionsPerAddress);
  // A limit of 1024 descriptors allows 256 connections; with 128 the quarter would be 32, so the
  // floor of 64 applies.
  front.connections = std::max<std::size_t>(openFileLimit() / 4, 64);
  front.log = [this](const std::string& line) { log_.warning("http", line); };
  http_ = std::make_unique<HttpFront>(std::move(front));
  port_ = http_->bind(options_.config.bindHost, options_.port);
  if (port_ < 0) {
    return fail(options_.config.bindHost + ":" + std::to_string(options_.port) + ": the port cannot be bound (in use?)");
  }
  LiveEdgeOptions edge;
  edge.originUrl = options_.originUrl;
  edge.log = [this](const std::string& line) { log_.info("live", line); };
  edge_ = std::make_unique<LiveEdge>(std::move(edge));
  std::string why;
  if (!edge_->start(&why)) return fail(why);
  edge_->mount(*http_);
  http_->routes().Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"service":"kwl-server","role":"edge","ok":true})", "application/json");
  });
  if (!http_->start()) return fail("the HTTP server did not start");
  log_.info(kLog, "edge of " + options_.originUrl + " listening on " + origin());
  return true;
}

void EdgeApp::stop() {
  // Either pointer is still null when start failed early, and the destructor comes through here
  // again after an explicit stop.
  if (edge_) edge_->stop();  // viewers get the end of their streams
  if (http_) http_->stop();
}

}  // namespace kwlserver
