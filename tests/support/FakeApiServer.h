#pragma once
// A scripted HTTP server on 127.0.0.1 with a free port, for tests. Replies are set per
// method and path; every request is recorded with its method, path, query, headers and
// body (multipart parts parsed). Handlers run on the server's threads; the recording
// and the scripting are safe from any thread.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kwltest {

struct FakeRequest {
  std::string method;
  std::string path;
  std::string query;  // raw query text, without "?"
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  struct Part {
    std::string name, filename, contentType, content;
  };
  std::vector<Part> parts;  // multipart/form-data bodies

  std::optional<std::string> header(const std::string& name) const;  // case-insensitive
  const Part* part(const std::string& name) const;
};

struct FakeReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::multimap<std::string, std::string> headers;
  // Real time the server waits before answering (cut short when the server stops).
  std::chrono::milliseconds delay{0};

  static FakeReply json(const std::string& body, int status = 200) {
    FakeReply r;
    r.status = status;
    r.body = body;
    return r;
  }
  static FakeReply text(const std::string& body, int status = 200, const std::string& type = "text/plain") {
    FakeReply r = json(body, status);
    r.contentType = type;
    return r;
  }
};

class FakeApiServer {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  FakeApiServer();
  ~FakeApiServer();
  FakeApiServer(const FakeApiServer&) = delete;
  FakeApiServer& operator=(const FakeApiServer&) = delete;

  int port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:PORT"
  std::string url(const std::string& path) const { return origin() + path; }

  // Replies for `path` (any method, or only `method` when given). Later routes win.
  void route(const std::string& path, FakeReply reply);
  void route(const std::string& method, const std::string& path, FakeReply reply);
  void route(const std::string& path, Handler handler);
  // The reply for paths without a route (default: 404 with a JSON error envelope).
  void setFallback(Handler handler);
  // A check run before routing; a reply it returns is sent instead of the route's.
  void setGate(std::function<std::optional<FakeReply>(const FakeRequest&)> gate);

  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> requestsTo(const std::string& path) const;
  std::size_t requestCount() const;
  std::optional<FakeRequest> lastRequest() const;
  void clearRequests();
  // Pumps the main run loop until `count` requests arrived (bounded).
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace kwltest
