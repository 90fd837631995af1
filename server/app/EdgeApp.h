#pragma once
// kwl-server as an edge of another one (`--edge-of ORIGIN`): one HTTP origin that serves
// only the live streams, GET /live/<id>.flv, read from ORIGIN (LiveEdge), and /health. No
// database, no API, no ingest: the origin keeps those, and the client's CDN address list
// names the edges so that viewers spread over them. main.cpp runs it until a signal; tests
// run it in the process or as the program.
//
// Threads: construct, start, stop and destroy from one thread.
#include <memory>
#include <string>

#include "server/core/ServerConfig.h"
#include "server/core/ServerLog.h"

class LiveEdge;

namespace kwlserver {

class HttpFront;

struct EdgeAppOptions {
  ServerConfig config = ServerConfig::defaults();  // bind_host, http_threads, http_queue
  std::string originUrl;                           // http://host:port or rtmp://host:port/app
  std::string dataDir;                             // its log; created when missing
  int port = 8480;                                 // 0 = a free port
  bool logToStderr = true;
};

class EdgeApp {
 public:
  explicit EdgeApp(EdgeAppOptions options);
  ~EdgeApp();
  EdgeApp(const EdgeApp&) = delete;
  EdgeApp& operator=(const EdgeApp&) = delete;

  // Binds and begins to serve; false with a clear error (port, folder, origin).
  bool start(std::string* error);
  void stop();

  int port() const { return port_; }
  std::string origin() const;

 private:
  EdgeAppOptions options_;
  ServerLog log_;
  std::unique_ptr<HttpFront> http_;
  std::unique_ptr<LiveEdge> edge_;
  int port_ = 0;
};

}  // namespace kwlserver
