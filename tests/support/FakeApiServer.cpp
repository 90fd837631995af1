/*
 * Runs an httplib server on a thread of its own and sends the verbs registered in the constructor
 * through one function, Impl::handle. That function records the request and picks its handler
 * under the mutex, then runs the gate and the handler without it, sits out any delay and fills in
 * the response. The scripting and query methods take the same mutex, so a test can change routes
 * or read the record while requests are being served. The constructor returns once the listening
 * loop runs. stop() first wakes delayed replies, then ends the loop and joins the thread.
 */
#include "tests/support/FakeApiServer.h"

#include <chrono>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {
std::string lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::optional<std::string> FakeRequest::header(const std::string& name) const {
  // handle() stores the names lower-cased, so only the name asked for has to be converted here.
  // When a header was sent more than once, one of its values is returned.
  auto it = headers.find(lower(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// The pointer leads into this request's own parts and lasts only as long as they do, so keep the
// FakeRequest in a variable while using it. The first part of that name wins, and null means there
// is none.
const FakeRequest::Part* FakeRequest::part(const std::string& name) const {
  for (const auto& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

struct FakeApiServer::Impl {
  httplib::Server server;
  std::thread thread;
  // Guards stopping, routes, fallback, gate and requests. It is mutable so that const code can
  // lock it too.
  mutable std::mutex mutex;
  std::condition_variable stopCv;
  bool stopping = false;
  struct Route {
    std::string method;  // empty: any
    std::string path;
    Handler handler;
  };
  std::vector<Route> routes;
  Handler fallback;
  std::function<std::optional<FakeReply>(const FakeRequest&)> gate;
  std::vector<FakeRequest> requests;

  void handle(const httplib::Request& req, httplib::Response& res) {
    FakeRequest r;
    r.method = req.method;
    r.path = req.path;
    // The target "/a?x=1&y=2" leaves "x=1&y=2" here, still percent-encoded. Without a "?" the
    // query stays empty.
    if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) r.headers.emplace(lower(k), v);
    r.body = req.body;
    for (const auto& [name, file] : req.files) {
      r.parts.push_back({file.name, file.filename, file.content_type, file.content});
    }
    Handler handler;
    std::function<std::optional<FakeReply>(const FakeRequest&)> gateCopy;
    {
      std::lock_guard lock(mutex);
      // The request is recorded before its reply is made, so a test can see it counted while the
      // client is still waiting for a delayed answer.
      requests.push_back(r);
      // The search runs from the newest route back, which lets a test override an earlier one. A
      // later route for any method therefore also hides an older one set for a specific method on
      // the same path.
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (it->path == r.path && (it->method.empty() || it->method == r.method)) {
          handler = it->handler;
          break;
        }
      }
      if (!handler) handler = fallback;
      gateCopy = gate;
    }
    // The gate and the handler run on copies, with the mutex released, so they may call route() or
    // requests() on this server without a deadlock. Requests can be served in parallel, so any
    // state they share needs its own locking.
    std::optional<FakeReply> reply;
    if (gateCopy) reply = gateCopy(r);
    if (!reply) reply = handler(r);
    if (reply->delay.count() > 0) {
      std::unique_lock lock(mutex);
      // The wait releases the mutex, so other requests and the scripting calls go on meanwhile.
      // The predicate covers a stop that came before the wait as well as spurious wake-ups.
      stopCv.wait_for(lock, reply->delay, [this] { return stopping; });
    }
    res.status = reply->status;
    for (const auto& [k, v] : reply->headers) res.set_header(k, v);
    res.set_content(reply->body, reply->contentType);
  }
};

FakeApiServer::FakeApiServer() : impl_(std::make_unique<Impl>()) {
  impl_->fallback = [](const FakeRequest& r) {
    return FakeReply::json(R"({"meta":{"code":404,"error_message":"no route for )" + r.path + R"("}})", 404);
  };
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
  // The catch-all pattern brings every path of these verbs to handle(), so unrouted requests are
  // recorded as well and answered by the fallback.
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  impl_->server.Put(".*", handler);
  impl_->server.Delete(".*", handler);
  impl_->server.Patch(".*", handler);
  impl_->server.Options(".*", handler);
  impl_->server.set_payload_max_length(64 * 1024 * 1024);
  // Idle keep-alive connections would hold stop() for the default 5 s; one second is enough for reuse.
  impl_->server.set_keep_alive_timeout(1);
  // Binding happens here and not on the thread, so the port is known and a failure can be thrown
  // before listening begins.
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("FakeApiServer: cannot bind 127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // Wait until the listening loop runs: a stop() before it starts would leave the loop
  // running on a closed socket and the join in stop() waiting for ever. Bounded, and on a
  // busy machine the thread may take a while to be scheduled.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!impl_->server.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("FakeApiServer: did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeApiServer::~FakeApiServer() { stop(); }

void FakeApiServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the mutex so that a delayed reply cannot test the flag, miss the notification and
    // then sleep for its full delay while the join waits for it.
    impl_->stopping = true;
  }
  impl_->stopCv.notify_all();
  impl_->server.stop();
  // The joinable check lets the destructor call stop() again after a test has already done so.
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeApiServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeApiServer::route(const std::string& path, FakeReply reply) { route("", path, std::move(reply)); }

void FakeApiServer::route(const std::string& method, const std::string& path, FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  // The reply is captured by value and copied for each request, so the route can answer any number
  // of times. The empty method passed by the overload above matches any verb.
  impl_->routes.push_back({method, path, [reply](const FakeRequest&) { return reply; }});
}

void FakeApiServer::route(const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back({"", path, std::move(handler)});
}

void FakeApiServer::setFallback(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::move(handler);
}

void FakeApiServer::setGate(std::function<std::optional<FakeReply>(const FakeRequest&)> gate) {
  std::lock_guard lock(impl_->mutex);
  impl_->gate = std::move(gate);
}

std::vector<FakeRequest> FakeApiServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<FakeRequest> FakeApiServer::requestsTo(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<FakeRequest> out;
  std::copy_if(impl_->requests.begin(), impl_->requests.end(), std::back_inserter(out),
               [&](const FakeRequest& r) { return r.path == path; });
  return out;
}

std::size_t FakeApiServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

std::optional<FakeRequest> FakeApiServer::lastRequest() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->requests.empty()) return std::nullopt;
  return impl_->requests.back();
}

void FakeApiServer::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

bool FakeApiServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  // The count covers requests recorded since the last clearRequests(). Each check takes and
  // releases the mutex in requestCount(), so the server threads can go on recording while this one
  // pumps.
  return pumpUntil([&] { return requestCount() >= count; }, timeout);
}

}  // namespace kwltest
