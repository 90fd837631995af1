#include "server/http/HttpFront.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "server/http/BoundedWorkerPool.h"
#include "server/http/HttpConnectionStream.h"

namespace kwlserver {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kWakeTag = 1;
constexpr std::uint64_t kListenerTag = 2;  // + the listener's index
constexpr int kListenBacklog = 4096;
constexpr std::size_t kReadSize = 16 * 1024;
constexpr auto kTick = std::chrono::milliseconds(250);
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kBusyLogInterval = std::chrono::seconds(5);

void describeAddress(const sockaddr_storage& a, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  ip = text;
}

// Whose share a connection's requests count against: its IPv4 address (also when mapped
// into IPv6), or the /64 network of its IPv6 address.
std::string clientOf(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    return text;
  }
  if (a.ss_family != AF_INET6) return "other";
  const in6_addr& in6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&in6)) {
    inet_ntop(AF_INET, in6.s6_addr + 12, text, sizeof text);
    return text;
  }
  in6_addr network = in6;
  std::fill(network.s6_addr + 8, network.s6_addr + 16, 0);
  inet_ntop(AF_INET6, &network, text, sizeof text);
  return std::string(text) + "/64";
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 415:
      return "Unsupported Media Type";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

}  // namespace

// cpp-httplib's server used for its routes only: the front hands it one request at a time
// on a stream of its own, through the entry its TLS server uses too.
class HttpFront::Routes : public httplib::Server {
 public:
  using httplib::Server::process_request;
};

struct HttpFront::Connection {
  enum class State : std::uint8_t { Unknown = 0, ReadingHead, ReadingBody, Working, Sending, Lingering };
  int fd = -1;
  State state = State::ReadingHead;
  bool watched = false;
  std::string in;            // received, not yet part of an answered request
  std::size_t searched = 0;  // bytes of `in` searched for the end of the head
  std::size_t served = 0;    // requests answered on this connection
  bool keep = false;         // the worker's verdict after its answer: keep the connection open
  Clock::time_point deadline{};
  HttpPeer peer;
  std::string client;  // whose share its requests count against
  // ReadingBody: where the head ends and the body, when the body began, and which pool
  // answers the request.
  std::size_t headEnd = 0, requestEnd = 0;
  Clock::time_point bodyStart{};
  bool apart = false;
  bool sharesRunning = false;  // counts against the pool's runningPerClient
  std::size_t heldBytes = 0;  // of loopBodyBudget, until the request is answered
  // Sending: the rest of the answer the worker left to the loop, and how much of it is sent;
  // sendHeld bytes of the send budgets are the connection's until then.
  std::string pending;
  std::size_t pendingSent = 0;
  std::size_t sendHeld = 0;
};

HttpFront::HttpFront(HttpFrontOptions options) : options_(std::move(options)), routes_(std::make_unique<Routes>()) {
  // What the answers' Keep-Alive header says.
  routes_->set_keep_alive_max_count(options_.keepAliveRequests);
  routes_->set_keep_alive_timeout(
      std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(options_.keepAliveTimeout).count()));
}

HttpFront::~HttpFront() {
  stop();
  for (int fd : listeners_) ::close(fd);
}

httplib::Server& HttpFront::routes() { return *routes_; }

void HttpFront::addTakeover(Takeover takeover) { takeovers_.push_back(std::move(takeover)); }

void HttpFront::serveApart(std::string pathPrefix, std::size_t workers, std::size_t queued) {
  if (apartPrefixes_.empty()) {
    apartWorkers_ = std::max<std::size_t>(1, workers);
    apartQueued_ = queued;
  }
  apartPrefixes_.push_back(std::move(pathPrefix));
}

int HttpFront::bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int bound = -1;
  for (addrinfo* ai = found; ai && bound < 0; ai = ai->ai_next) {
    const int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (options_.listenSocketOptions) options_.listenSocketOptions(fd);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, kListenBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      ::close(fd);
      continue;
    }
    std::string address;
    describeAddress(local, address, bound);
    listeners_.push_back(fd);
  }
  freeaddrinfo(found);
  return bound > 0 ? bound : -1;
}

bool HttpFront::start() {
  if (loop_.joinable()) return true;
  if (listeners_.empty()) return false;
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  stopSignal_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ < 0 || wake_ < 0 || stopSignal_ < 0) {
    log("cannot start the event loop: " + std::string(std::strerror(errno)));
    for (int fd : {epoll_, wake_, stopSignal_}) {
      if (fd >= 0) ::close(fd);
    }
    epoll_ = wake_ = stopSignal_ = -1;
    return false;
  }
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.u64 = kWakeTag;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e);
  for (std::size_t i = 0; i < listeners_.size(); ++i) {
    e.data.u64 = kListenerTag + i;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, listeners_[i], &e);
  }
  // Shares of bodies read by the workers: half a pool for all clients, an eighth for one.
  const auto shares = [this](std::size_t workers, std::size_t queued) {
    BoundedWorkerPool::Shares s;
    s.total = options_.streamedBodies ? options_.streamedBodies : std::max<std::size_t>(1, workers / 2);
    s.perClient = std::min(s.total, options_.streamedBodiesPerClient ? options_.streamedBodiesPerClient
                                                                     : std::max<std::size_t>(1, workers / 8));
    // Any requests of one client: half of what the pool takes, running and waiting (all its
    // workers when it keeps none waiting).
    s.allPerClient = std::max<std::size_t>(workers, (workers + queued) / 2);
    s.runningPerClient = options_.runningPerClient ? std::min(options_.runningPerClient, workers) : 0;
    return s;
  };
  pool_ = std::make_unique<BoundedWorkerPool>(options_.workers, options_.queuedRequests, shares(options_.workers, options_.queuedRequests));
  if (!apartPrefixes_.empty()) {
    apartPool_ = std::make_unique<BoundedWorkerPool>(apartWorkers_, apartQueued_, shares(apartWorkers_, apartQueued_));
  }
  stopping_.store(false);
  loop_ = std::thread([this] { run(); });
  return true;
}

void HttpFront::stop() {
  if (!loop_.joinable()) return;
  stopping_.store(true);
  wake();
  loop_.join();
  // Requests being answered finish: a worker's wait for more of a body ends now, the rest
  // are bounded. Queued ones are dropped.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t signalled = ::write(stopSignal_, &one, sizeof one);
  pool_->shutdown();
  if (apartPool_) apartPool_->shutdown();
  for (auto& [key, c] : connections_) {
    if (c->fd >= 0) ::close(c->fd);
  }
  connections_.clear();
  connectionsByClient_.clear();
  loopBodiesByClient_.clear();
  loopBodiesHeld_ = 0;
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.clear();
  }
  {
    std::lock_guard lock(sendBudgetMutex_);
    sendHeld_ = 0;
    sendHeldByClient_.clear();
  }
  for (int fd : listeners_) ::close(fd);
  listeners_.clear();
  ::close(epoll_);
  ::close(wake_);
  ::close(stopSignal_);
  epoll_ = wake_ = stopSignal_ = -1;
}

void HttpFront::log(const std::string& line) const {
  if (options_.log) options_.log(options_.name + ": " + line);
}

void HttpFront::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void HttpFront::run() {
  epoll_event events[256];
  auto nextTick = Clock::now() + kTick;
  while (!stopping_.load()) {
    const auto untilTick = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
    const int n = epoll_wait(epoll_, events, 256, static_cast<int>(std::max<long long>(0, untilTick)));
    if (n < 0 && errno != EINTR) {
      log("the event loop failed: " + std::string(std::strerror(errno)));
      break;
    }
    bool woken = false;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      if (tag == kWakeTag) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
        woken = true;
      } else if (tag >= kListenerTag && tag < kListenerTag + listeners_.size()) {
        acceptAll(listeners_[tag - kListenerTag]);
      } else {
        Connection& c = *reinterpret_cast<Connection*>(tag);
        if (c.state == Connection::State::Sending) {
          onWritable(c);
        } else {
          onReadable(c);
        }
      }
    }
    if (woken) {
      std::vector<std::pair<Connection*, bool>> back;
      {
        std::lock_guard lock(inboxMutex_);
        back.swap(inbox_);
      }
      for (auto [c, keep] : back) finished(c, keep);
    }
    if (Clock::now() >= nextTick) {
      expire();
      nextTick = Clock::now() + kTick;
    }
  }
}

void HttpFront::acceptAll(int listener) {
  for (int i = 0; i < 256; ++i) {
    sockaddr_storage remote{};
    socklen_t length = sizeof remote;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: leave the connections waiting in the backlog a moment rather
        // than spin on a listener that stays readable.
        if (!acceptPaused_) log("cannot accept: " + std::string(std::strerror(errno)) + "; pausing");
        acceptPaused_ = true;
        acceptResume_ = Clock::now() + kAcceptPause;
        for (int l : listeners_) epoll_ctl(epoll_, EPOLL_CTL_DEL, l, nullptr);
      }
      return;
    }
    std::string client = clientOf(remote);
    std::size_t& held = connectionsByClient_[client];
    const bool addressFull = options_.connectionsPerClient && held >= options_.connectionsPerClient;
    const bool allFull = options_.connections && connections_.size() >= options_.connections;
    if (addressFull || allFull) {
      if (held == 0) connectionsByClient_.erase(client);
      logOccasionally(cappedSinceLog_, lastCapLog_,
                      addressFull ? "connection(s) refused with 503: their address held " +
                                        std::to_string(options_.connectionsPerClient) + " connections already"
                                  : "connection(s) refused with 503: the front held " +
                                        std::to_string(options_.connections) + " connections already");
      const std::string body = options_.busyBody;
      const std::string response = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: " +
                                   std::to_string(options_.retryAfterSeconds) + "\r\nContent-Type: " +
                                   options_.busyContentType + "\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body;
      [[maybe_unused]] const ssize_t sent = ::send(fd, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(fd);
      continue;
    }
    ++held;
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->deadline = Clock::now() + options_.headTimeout;
    describeAddress(remote, c->peer.remoteIp, c->peer.remotePort);
    c->client = std::move(client);
    sockaddr_storage local{};
    length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
      describeAddress(local, c->peer.localIp, c->peer.localPort);
    }
    Connection& ref = *c;
    connections_.emplace(c.get(), std::move(c));
    watch(ref);
  }
}

void HttpFront::onReadable(Connection& c) {
  char buffer[kReadSize];
  const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return close(c);
  if (n < 0) return;
  if (c.state == Connection::State::Lingering) return;  // what a refused client still sends
  c.in.append(buffer, static_cast<std::size_t>(n));
  if (c.state == Connection::State::ReadingBody) {
    if (c.in.size() < c.requestEnd) {
      c.deadline = options_.bodyPace.due(c.bodyStart, c.in.size() - c.headEnd);
      return;
    }
    unwatch(c);
    return post(c, c.apart, false);
  }
  const std::size_t end = httpHeadEnd(c.in, c.searched > 3 ? c.searched - 3 : 0);
  if (end == 0) {
    c.searched = c.in.size();
    if (c.in.size() > options_.maxHeadBytes) refuse(c, 431, "the request head is too large", false);
    return;
  }
  route(c);
}

void HttpFront::route(Connection& c) {
  const std::size_t end = httpHeadEnd(c.in);
  if (end == 0) {
    // Bytes of a next request arrived with the last answer's; wait for the rest.
    c.searched = c.in.size();
    return watch(c);
  }
  if (end > options_.maxHeadBytes) return refuse(c, 431, "the request head is too large", false);
  const auto head = parseHttpRequestHead(std::string_view(c.in).substr(0, end - 4));
  if (!head) return refuse(c, 400, "not an HTTP/1.x request", false);
  if (!head->bodyUncoded()) {
    logOccasionally(codedSinceLog_, lastCodedLog_,
                    "request(s) with a coded body (Content-Encoding) refused with 415, last from " + c.client);
    return refuse(c, 415, "the body must be sent without a Content-Encoding (only identity is accepted)", false,
                  head->path);
  }
  // Out of this loop's hands before anyone else may close the descriptor.
  unwatch(c);
  for (const auto& takeover : takeovers_) {
    if (takeover(*head, c.fd)) {
      c.fd = -1;
      return close(c);
    }
  }
  const bool apart = apartPool_ && std::any_of(apartPrefixes_.begin(), apartPrefixes_.end(), [&](const std::string& p) {
                       return head->path.compare(0, p.size(), p) == 0;
                     });
  c.sharesRunning = sharesRunning(head->path);
  std::uint64_t length = 0;
  const auto framing = head->framing(&length);
  if (framing == HttpRequestHead::Framing::Invalid) {
    return refuse(c, 400, "the Content-Length is not one number", false);
  }
  // A client that waits for "100 Continue" before its body gets it from the worker.
  const bool waitsToSend = !head->header("Expect").empty();
  if (framing == HttpRequestHead::Framing::Length && length > 0 && !waitsToSend && length <= options_.loopBodyBytes &&
      holdLoopBody(c, static_cast<std::size_t>(length))) {
    c.headEnd = end;
    c.requestEnd = end + c.heldBytes;
    if (c.in.size() >= c.requestEnd) return post(c, apart, false);
    c.state = Connection::State::ReadingBody;
    c.apart = apart;
    c.bodyStart = Clock::now();
    c.deadline = options_.bodyPace.due(c.bodyStart, c.in.size() - end);
    return watch(c);
  }
  const bool streamed =
      framing == HttpRequestHead::Framing::Chunked || (framing == HttpRequestHead::Framing::Length && length > 0);
  post(c, apart, streamed);
}

void HttpFront::post(Connection& c, bool apart, bool streamed) {
  c.state = Connection::State::Working;
  Connection* working = &c;
  BoundedWorkerPool& pool = apart ? *apartPool_ : *pool_;
  // The connection goes back to the loop only once its worker no longer counts as busy:
  // handed back from inside the task, its next request could find every worker "busy"
  // with answers already sent, and be refused. A body the worker reads counts against the
  // client's share of the pool; every request takes turns with other clients' and counts
  // against its client's share of all requests.
  if (!pool.tryPost([this, working] { serve(*working); }, [this, working] { handBack(*working); }, c.client,
                    streamed, c.sharesRunning)) {
    refuse(c, 503, "", true);
  }
}

bool HttpFront::sharesRunning(const std::string& path) const {
  return options_.runningPerClient > 0 && path.compare(0, options_.runningPerClientPrefix.size(),
                                                        options_.runningPerClientPrefix) == 0;
}

void HttpFront::serve(Connection& c) {
  c.keep = false;
  try {
    HttpConnectionStream stream(c.fd, c.in, options_.ioTimeout, c.peer, options_.bodyPace, stopSignal_);
    const bool last = ++c.served >= options_.keepAliveRequests || stopping_.load();
    bool closed = false;
    const bool ok = routes_->process_request(stream, last, closed, nullptr);
    // The answer is made: this worker is free for counting before its client can read the
    // answer and send its next request, perhaps on a new connection.
    BoundedWorkerPool::leaveCount();
    const bool sent = stream.sendWithoutWaiting();
    c.keep = ok && sent && !closed && !last && !stream.readFailed();
    // The rest goes as the client reads it, from the loop.
    if (sent && stream.unsent() > 0) {
      if (reserveSend(c, stream.unsent())) {
        c.pending = stream.takeUnsent();
        c.pendingSent = 0;
      } else {
        c.keep = false;
        // The connection closes with the answer cut short.
        ::shutdown(c.fd, SHUT_RDWR);
      }
    }
  } catch (...) {
    c.keep = false;
  }
}

bool HttpFront::reserveSend(Connection& c, std::size_t bytes) {
  std::lock_guard lock(sendBudgetMutex_);
  std::size_t& mine = sendHeldByClient_[c.client];
  if (sendHeld_ + bytes > options_.loopSendBudget || mine + bytes > options_.loopSendBudgetPerClient) {
    if (mine == 0) sendHeldByClient_.erase(c.client);
    logOccasionally(sendDroppedSinceLog_, lastSendLog_,
                    "answer(s) dropped and their connections closed: their clients had not read " +
                        std::to_string(options_.loopSendBudgetPerClient) + " bytes of answers already, or all " +
                        std::to_string(options_.loopSendBudget));
    return false;
  }
  mine += bytes;
  sendHeld_ += bytes;
  c.sendHeld = bytes;
  return true;
}

void HttpFront::releaseSend(Connection& c) {
  if (c.sendHeld == 0) return;
  std::lock_guard lock(sendBudgetMutex_);
  auto it = sendHeldByClient_.find(c.client);
  if (it != sendHeldByClient_.end()) {
    it->second -= std::min(it->second, c.sendHeld);
    if (it->second == 0) sendHeldByClient_.erase(it);
  }
  sendHeld_ -= std::min(sendHeld_, c.sendHeld);
  c.sendHeld = 0;
}

void HttpFront::logOccasionally(std::uint64_t& count, Clock::time_point& last, const std::string& what) {
  ++count;
  if (Clock::now() - last < kBusyLogInterval) return;
  log(std::to_string(count) + " " + what);
  count = 0;
  last = Clock::now();
}

void HttpFront::handBack(Connection& c) {
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.emplace_back(&c, c.keep);
  }
  wake();
}

void HttpFront::finished(Connection* c, bool keep) {
  release(*c);
  if (stopping_.load()) return close(*c);
  if (c->pending.empty()) return afterAnswer(*c, keep);
  c->keep = keep;
  c->state = Connection::State::Sending;
  c->deadline = options_.sendPace.due(Clock::now(), c->pending.size());
  epoll_event e{};
  // Not EPOLLRDHUP: a client that has only stopped sending still reads, and the event
  // would come again and again while the socket has no room.
  e.events = EPOLLOUT;
  e.data.u64 = reinterpret_cast<std::uint64_t>(c);
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, c->fd, &e) != 0) return close(*c);
  c->watched = true;
}

void HttpFront::onWritable(Connection& c) {
  while (c.pendingSent < c.pending.size()) {
    const ssize_t n = ::send(c.fd, c.pending.data() + c.pendingSent, c.pending.size() - c.pendingSent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.pendingSent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      return close(c);
    }
  }
  c.pending = std::string();
  c.pendingSent = 0;
  releaseSend(c);
  unwatch(c);
  afterAnswer(c, c.keep);
}

void HttpFront::afterAnswer(Connection& c, bool keep) {
  if (!keep || stopping_.load()) return close(c);
  c.state = Connection::State::ReadingHead;
  c.deadline = Clock::now() + options_.keepAliveTimeout;
  c.searched = 0;
  route(c);
}

void HttpFront::refuse(Connection& c, int status, const char* reason, bool busy, const std::string& path) {
  if (busy) {
    ++busySinceLog_;
    if (Clock::now() - lastBusyLog_ >= kBusyLogInterval) {
      log("refused " + std::to_string(busySinceLog_) + " request(s) with 503: workers busy (" +
          std::to_string(options_.workers) + " answering and " + std::to_string(options_.queuedRequests) +
          " waiting, or the share of requests whose body a worker reads taken)");
      busySinceLog_ = 0;
      lastBusyLog_ = Clock::now();
    }
  }
  release(c);
  std::string type = busy ? options_.busyContentType : std::string("text/plain");
  std::string body = busy ? options_.busyBody : std::string(reason) + "\n";
  if (!busy && options_.refusalBody) std::tie(type, body) = options_.refusalBody(status, path, reason);
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  if (busy) response += "Retry-After: " + std::to_string(options_.retryAfterSeconds) + "\r\n";
  response += "Content-Type: " + type + "\r\n";
  response += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  // The send buffer is empty between requests: the answer fits at once or not at all.
  [[maybe_unused]] const ssize_t sent = ::send(c.fd, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(c.fd, SHUT_WR);
  // Read what the client still sends for a moment, so that closing does not reset the
  // connection before it has read the answer.
  c.state = Connection::State::Lingering;
  c.in.clear();
  c.deadline = Clock::now() + kLingerTime;
  watch(c);
}

void HttpFront::watch(Connection& c) {
  if (c.watched) return;
  epoll_event e{};
  e.events = EPOLLIN | EPOLLRDHUP;
  e.data.u64 = reinterpret_cast<std::uint64_t>(&c);
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &e) == 0) c.watched = true;
}

void HttpFront::unwatch(Connection& c) {
  if (!c.watched) return;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
  c.watched = false;
}

bool HttpFront::holdLoopBody(Connection& c, std::size_t bytes) {
  const std::size_t budget = options_.loopBodyBudget;
  // Large bodies leave an eighth of the budget to small ones.
  const std::size_t room = bytes <= kSmallLoopBody ? budget : budget - budget / 8;
  const std::size_t share = options_.loopBodyBudgetPerClient ? options_.loopBodyBudgetPerClient : budget / 8;
  if (loopBodiesHeld_ + bytes > room) return false;
  const auto mine = loopBodiesByClient_.find(c.client);
  if ((mine == loopBodiesByClient_.end() ? 0 : mine->second) + bytes > share) return false;
  loopBodiesByClient_[c.client] += bytes;
  loopBodiesHeld_ += bytes;
  c.heldBytes = bytes;
  return true;
}

void HttpFront::release(Connection& c) {
  if (c.heldBytes == 0) return;
  loopBodiesHeld_ -= c.heldBytes;
  const auto mine = loopBodiesByClient_.find(c.client);
  if (mine != loopBodiesByClient_.end()) {
    mine->second -= std::min(mine->second, c.heldBytes);
    if (mine->second == 0) loopBodiesByClient_.erase(mine);
  }
  c.heldBytes = 0;
}

void HttpFront::close(Connection& c) {
  release(c);
  releaseSend(c);
  unwatch(c);
  if (c.fd >= 0) ::close(c.fd);
  const auto held = connectionsByClient_.find(c.client);
  if (held != connectionsByClient_.end() && --held->second == 0) connectionsByClient_.erase(held);
  connections_.erase(&c);
}

void HttpFront::expire() {
  const auto now = Clock::now();
  std::vector<Connection*> late;
  for (const auto& [key, c] : connections_) {
    if (c->state != Connection::State::Working && c->deadline <= now) late.push_back(key);
  }
  for (Connection* c : late) {
    if (c->state == Connection::State::Sending) {
      logOccasionally(sendLateSinceLog_, lastSendLateLog_,
                      "answer(s) cut short: their clients did not read them within the send deadline");
      close(*c);
    } else if (c->state == Connection::State::ReadingBody) {
      refuse(*c, 408, "the request body came too slowly", false);
    } else {
      close(*c);
    }
  }
  if (acceptPaused_ && now >= acceptResume_) {
    acceptPaused_ = false;
    epoll_event e{};
    e.events = EPOLLIN;
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      e.data.u64 = kListenerTag + i;
      epoll_ctl(epoll_, EPOLL_CTL_ADD, listeners_[i], &e);
    }
  }
}

}  // namespace kwlserver
