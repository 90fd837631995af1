#pragma once
// kwl-server put together: settings, the SQLite database in the data folder, the API on
// two HTTP origins (production and "test", the same data), the live service (nginx as the
// RTMP ingest, HTTP-FLV relay on the production origin) and the log. Tests run it in the
// process on free ports; main.cpp runs it until a signal.
//
// Each origin is an HttpFront: its event loop holds idle connections and hands the relay
// its viewers, and at most httpThreads requests are answered at once with httpQueue more
// waiting; any further request gets 503 with Retry-After at once (HttpFront.h).
//
// Threads: construct, start, stop and destroy from one thread. The HTTP fronts answer on
// their own threads; operations run one at a time under the database's lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ServerConfig.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/development/DevelopmentOAuthPeer.h"
#include "server/pictures/DerivedPictures.h"

class LiveService;

namespace kwlserver {

class ApiRouter;
class CoverPictures;
class Database;
class HttpFront;
class SpeedTestSink;

struct ServerAppOptions {
  ServerConfig config = ServerConfig::defaults();
  std::string dataDir;       // created when missing
  int port = 8480;           // production origin; 0 = a free port
  int testPort = 8481;       // test origin; 0 = a free port
  int speedTestPort = 0;     // the upload speed test's sink; 0 = a free port
  bool startIngest = true;   // run nginx; off for tests of the API alone
  bool startChat = true;     // run the messaging server (Prosody); off for tests of the API alone
  int chatPort = 0;          // its port for messaging clients; 0 = a free port
  ServerClock clock;         // the wall clock when empty
  ServerLog::Sink logSink;   // also receives every log line
  bool logToStderr = true;
  // Development only (--oauth-peer): the social networks' OAuth endpoints under /dev/oauth.
  std::optional<DevelopmentOAuthSettings> oauthPeer;
  // The image service's pool and kept copies (DerivedPictures.h). The queue is cut so that
  // callers waiting on copies hold at most half of the origin's httpThreads.
  DerivedPictureOptions pictures;
  // Development only (--payment-sandbox): the store's and the payment aggregator's
  // stand-ins (StoreSandbox.h), which make gold bars without money. Without it the server
  // refuses to start on the built-in receipt and notice keys.
  bool paymentSandbox = false;
};

class ServerApp {
 public:
  explicit ServerApp(ServerAppOptions options);
  ~ServerApp();
  ServerApp(const ServerApp&) = delete;
  ServerApp& operator=(const ServerApp&) = delete;

  // Opens the data, binds both origins, starts the ingest and begins to answer; false with
  // a clear error (folder, database, port, nginx), having started nothing.
  bool start(std::string* error);
  // Stops answering, ends the relays and nginx. Idempotent.
  void stop();

  int port() const { return port_; }
  int testPort() const { return testPort_; }
  std::string origin() const;      // "http://127.0.0.1:<port>"
  std::string testOrigin() const;
  // Where the client's upload speed test posts its stream (SpeedTestSink.h).
  std::string speedTestUploadUrl() const;
  std::string databasePath() const;
  std::vector<std::string> operations() const;
  Database* database() { return db_.get(); }
  LiveService* live() { return live_.get(); }
  CoverPictures* covers() { return covers_.get(); }
  DerivedPictures* pictures() { return pictures_.get(); }
  chat::ChatService* chat() { return chat_.get(); }

  // The ingest's questions, answered from the database: whether a publisher may use the
  // credential for the broadcast, and that its publisher has left.
  bool acceptPublish(const std::string& broadcastId, const std::string& credential);
  void publishDone(const std::string& broadcastId);
  // The ingest's callback: a read on a snapshot, never waiting for the writer; the mark
  // follows with publishMarked once nginx has its answer.
  bool publishAllowed(const std::string& broadcastId, const std::string& credential);
  void publishMarked(const std::string& broadcastId);
  // Whether the database holds the broadcast as live (not stopped), for the relay's audit.
  bool recordLive(const std::string& broadcastId);

 private:
  bool startLocked(std::string* error);

  ServerAppOptions options_;
  ServerLog log_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<ServerContext> context_;
  std::unique_ptr<ApiRouter> router_;
  std::unique_ptr<LiveService> live_;
  std::unique_ptr<CoverPictures> covers_;
  std::unique_ptr<chat::ChatService> chat_;
  std::unique_ptr<DerivedPictures> pictures_;  // outlives the front whose routes use it
  std::unique_ptr<HttpFront> http_;
  std::unique_ptr<HttpFront> testHttp_;
  std::unique_ptr<SpeedTestSink> speedTest_;
  int port_ = 0;
  int testPort_ = 0;
  bool started_ = false;
};

}  // namespace kwlserver
