#pragma once
// The HTTP front of the local back end: it listens on a port and owns every connection
// between requests, so no thread waits on a connection that sends nothing.
//
// One thread runs an event loop (epoll) that accepts connections and reads each request's
// head without blocking. A complete head goes, in this order:
//   1. to the takeovers (addTakeover), which may take the connection's socket for good:
//      the live relay takes GET /live/<id>.flv of a live broadcast and writes the stream
//      from its own writer, so viewers never hold a worker;
//   2. a body of a Content-Length up to loopBodyBytes (the API's JSON bodies, small
//      uploads) is read whole by the loop too, while all such bodies in hand stay within
//      loopBodyBudget and one client's within its share (loopBodyBudgetPerClient); an eighth
//      of the budget is kept for bodies up to kSmallLoopBody (the API's ordinary calls), so
//      that large bodies of many clients never push them to the workers' share; it must
//      keep bodyPace (BodyPace.h), else the loop answers "408 Request Timeout" and closes
//      the connection;
//   3. then a bounded pool of workers answers the request with cpp-httplib's routes
//      (routes(): handlers, error and exception handlers, payload limit); after the
//      answer a kept-alive connection comes back to the loop to wait for its next request;
//      a request whose path begins with a prefix given to serveApart() goes instead to a
//      small pool of its own, so that it never waits behind the ordinary requests. A body
//      the loop does not read (larger, of unknown length, sent after "100 Continue", or
//      beyond the budget) is read by the worker, within bodyPace too (the read fails, the
//      answer is an error and the connection closes); such a request counts against a
//      share of the pool (streamedBodies, streamedBodiesPerClient), so that clients that
//      send slowly never hold every worker, nor one client more than its share;
//   4. when every worker is busy and the queue of waiting requests is full, or the
//      client's share or the share of all is taken for a body the worker would read, the
//      loop answers at once "503 Service Unavailable" with Retry-After and the busy body,
//      and closes the connection (after reading what the client still sends, briefly).
//   5. a worker never waits for its client to read: what of an answer the socket does not
//      take at once the loop sends as the client reads, within a total deadline
//      (sendPace: grace + bytes / pace), and the worker answers others meanwhile. Answers
//      the loop holds stay within loopSendBudget, and one client's within
//      loopSendBudgetPerClient: beyond them the answer is dropped and its connection
//      closed, as its client has not read so much already.
// A request whose body is coded (a Content-Encoding other than identity: gzip, deflate, br)
// is refused with "415 Unsupported Media Type" on every route, before a takeover or a worker
// sees it and before its body is read: decoded, a body of a few bytes may grow to gigabytes.
// A head that does not come within headTimeout (keepAliveTimeout between requests) closes
// the connection; one over maxHeadBytes gets 431, one that is not HTTP/1.x or whose
// Content-Length is not one number gets 400. A client is the connection's address (an
// IPv6 address counts by its /64 network); it may hold connectionsPerClient connections at
// once, and all clients together `connections` (those a takeover took no longer count): one
// more is answered 503 and closed.
//
// Threads: bind, addTakeover, serveApart and routes() before start(); start and stop from one thread.
// Takeovers run on the loop's thread and must not block; handlers run on the workers.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http/BodyPace.h"
#include "server/http/HttpRequestHead.h"

namespace httplib {
class Server;
}

namespace kwlserver {

class BoundedWorkerPool;

struct HttpFrontOptions {
  std::string name = "http";        // names the front in log lines
  std::size_t workers = 16;         // requests answered at once
  std::size_t queuedRequests = 64;  // complete requests that may wait for a worker
  std::chrono::milliseconds headTimeout{10000};
  std::chrono::milliseconds keepAliveTimeout{5000};
  // A worker's wait for more of a request (its body) or for room to send the answer.
  std::chrono::milliseconds ioTimeout{5000};
  // Bodies up to this size are read by the loop before a worker is taken, while all such
  // bodies in hand (read or being read, until answered) stay within loopBodyBudget.
  std::size_t loopBodyBytes = 1 << 20;
  std::size_t loopBodyBudget = 64 << 20;
  std::size_t loopBodyBudgetPerClient = 0;  // 0: an eighth of loopBodyBudget
  // What every body must keep, on the loop and on a worker: 4 KiB/s (32 kbit/s) on the
  // mean after 10 s.
  BodyPace bodyPace{4096, std::chrono::milliseconds(10000)};
  // Requests whose body a worker reads, at once: of all clients together (0: half the
  // pool's workers) and of one client (0: an eighth of them); at least one each.
  std::size_t streamedBodies = 0;
  std::size_t streamedBodiesPerClient = 0;
  // What answers the loop sends for the workers must keep: grace + bytes / pace in all.
  BodyPace sendPace{32 * 1024, std::chrono::milliseconds(10000)};
  std::size_t loopSendBudget = 256u << 20;
  std::size_t loopSendBudgetPerClient = 32u << 20;
  std::size_t connectionsPerClient = 0;  // 0: no cap
  // Connections of all clients together (0: no cap): with many addresses (an IPv6 holder's
  // networks) no client holds descriptors the rest of the process needs.
  std::size_t connections = 0;
  // Requests of one client (of the paths below) a pool runs at once; its further ones wait
  // their turn in the queue (within its share of it), so that one client's costly requests never
  // hold every worker and the processors under them. 0: no cap.
  std::size_t runningPerClient = 0;
  std::string runningPerClientPrefix;  // only requests whose path begins so count ("": all)
  std::size_t keepAliveRequests = 100;  // then the answer closes the connection
  std::size_t maxHeadBytes = 16 * 1024;
  int retryAfterSeconds = 1;
  std::string busyContentType = "text/plain";
  std::string busyBody = "the server is busy; try again shortly\n";
  // The answer's type and body to a request the front itself refuses (status, the head's
  // path, what is wrong); plain text with the reason when empty.
  std::function<std::pair<std::string, std::string>(int status, const std::string& path, const std::string& reason)>
      refusalBody;
  // Applied to each listening socket before it binds (accepted sockets inherit buffer sizes).
  std::function<void(int fd)> listenSocketOptions;
  std::function<void(const std::string& line)> log;
};

class HttpFront {
 public:
  // Bodies up to this size may take the part of loopBodyBudget kept for them.
  static constexpr std::size_t kSmallLoopBody = 16 * 1024;

  // Called with a complete request head and its connected, non-blocking socket; true when
  // it took the socket (it is then the taker's to write and close).
  using Takeover = std::function<bool(const HttpRequestHead& head, int fd)>;

  explicit HttpFront(HttpFrontOptions options = {});
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Listens on host:port (a free port for 0); the port, or -1 with nothing bound.
  int bind(const std::string& host, int port);
  httplib::Server& routes();
  void addTakeover(Takeover takeover);
  // Requests whose path begins with `pathPrefix` are answered by `workers` threads kept for
  // them (the first call's number counts), with `queued` more waiting, never by the pool
  // of ordinary requests.
  void serveApart(std::string pathPrefix, std::size_t workers = 2, std::size_t queued = 32);

  // Starts the loop and the workers; false when nothing is bound or the loop cannot start.
  bool start();
  // Stops accepting, lets the running requests finish (a body a worker still reads fails at
  // once: its request is answered with an error), and closes every connection the front
  // holds. Idempotent.
  void stop();

 private:
  class Routes;
  struct Connection;

  void run();
  void acceptAll(int listener);
  void onReadable(Connection& c);
  void onWritable(Connection& c);
  // Takes `bytes` of the send budgets for the connection's client; false when they are spent.
  bool reserveSend(Connection& c, std::size_t bytes);
  void releaseSend(Connection& c);
  void afterAnswer(Connection& c, bool keep);
  void logOccasionally(std::uint64_t& count, std::chrono::steady_clock::time_point& last, const std::string& what);
  void route(Connection& c);
  void post(Connection& c, bool apart, bool streamed);
  // Whether a request of this path counts against runningPerClient.
  bool sharesRunning(const std::string& path) const;
  void serve(Connection& c);
  void handBack(Connection& c);
  void finished(Connection* c, bool keep);
  void refuse(Connection& c, int status, const char* reason, bool busy, const std::string& path = {});
  void watch(Connection& c);
  void unwatch(Connection& c);
  void close(Connection& c);
  // Takes `bytes` of loopBodyBudget and of the client's share for the connection's body;
  // false when they have no room.
  bool holdLoopBody(Connection& c, std::size_t bytes);
  // Gives back the connection's part of loopBodyBudget.
  void release(Connection& c);
  void expire();
  void wake();
  void log(const std::string& line) const;

  const HttpFrontOptions options_;
  std::unique_ptr<Routes> routes_;
  std::vector<Takeover> takeovers_;
  std::vector<int> listeners_;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd
  // Readable once the front stops (an eventfd never read): the workers' waits for bodies end.
  int stopSignal_ = -1;
  std::thread loop_;
  std::unique_ptr<BoundedWorkerPool> pool_;
  std::vector<std::string> apartPrefixes_;
  std::size_t apartWorkers_ = 0;
  std::size_t apartQueued_ = 0;
  std::unique_ptr<BoundedWorkerPool> apartPool_;
  std::atomic<bool> stopping_{false};

  // The loop's own: every connection it holds.
  std::map<Connection*, std::unique_ptr<Connection>> connections_;
  std::size_t loopBodiesHeld_ = 0;  // of loopBodyBudget
  std::map<std::string, std::size_t> loopBodiesByClient_;  // of loopBodyBudgetPerClient
  bool acceptPaused_ = false;
  std::chrono::steady_clock::time_point acceptResume_{};

  // Connections the workers hand back: (connection, keep it open).
  std::mutex inboxMutex_;
  std::vector<std::pair<Connection*, bool>> inbox_;

  std::map<std::string, std::size_t> connectionsByClient_;  // the loop's own

  // Answers the loop sends for the workers, in bytes: of all clients and of each.
  std::mutex sendBudgetMutex_;
  std::size_t sendHeld_ = 0;
  std::map<std::string, std::size_t> sendHeldByClient_;

  std::chrono::steady_clock::time_point lastBusyLog_{};
  std::uint64_t busySinceLog_ = 0;
  std::chrono::steady_clock::time_point lastCapLog_{}, lastSendLog_{}, lastSendLateLog_{};
  std::uint64_t sendLateSinceLog_ = 0;
  std::chrono::steady_clock::time_point lastCodedLog_{};
  std::uint64_t codedSinceLog_ = 0;
  std::uint64_t cappedSinceLog_ = 0, sendDroppedSinceLog_ = 0;  // (sendDropped: workers' side, under sendBudgetMutex_)
};

}  // namespace kwlserver
