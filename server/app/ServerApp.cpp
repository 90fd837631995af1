/*
 * Assembles the whole server from its parts and takes it down in a fixed order. start opens the
 * data folder, log and database, binds both HTTP ports, builds the live service, request context
 * and router, mounts the routes, and lets the fronts serve only near the end. If a step reports
 * failure, the message goes to the log and the caller, and stop ends whatever exists. While
 * running, the live service calls back into the publish methods here, which turn stream names into
 * broadcast ids and read or change the broadcast records.
 */
#include "server/app/ServerApp.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/accounts/ContactOperations.h"
#include "server/accounts/ProfileOperations.h"
#include "server/accounts/SessionOperations.h"
#include "server/accounts/SettingsOperations.h"
#include "server/accounts/SocialOperations.h"
#include "server/accounts/UserOperations.h"
#include "server/accounts/VerificationOperations.h"
#include "server/accounts/VideoCertificateOperations.h"
#include "server/accounts/VipOperations.h"
#include "server/chat/ChatOperations.h"
#include "server/chat/ConversationOperations.h"
#include "server/core/ApiRouter.h"
#include "server/core/BoundedJson.h"
#include "server/core/Database.h"
#include "server/core/EmbeddedResources.h"
#include "server/core/RateCounters.h"
#include "server/core/Schema.h"
#include "server/core/Secrets.h"
#include "server/core/ServerKey.h"
#include "server/core/SharingOperations.h"
#include "server/core/UserSearchIndex.h"
#include "server/core/VerificationFiles.h"
#include "server/development/SpeedTestSink.h"
#include "server/http/HttpFront.h"
#include "server/http/OpenFileLimit.h"
#include "server/live/LiveService.h"
#include "server/money/AgentOperations.h"
#include "server/money/EarningsOperations.h"
#include "server/money/GiftCatalogue.h"
#include "server/money/GiftOperations.h"
#include "server/money/SitePages.h"
#include "server/money/SponsorRecordOperations.h"
#include "server/money/StoreSandbox.h"
#include "server/money/WalletOperations.h"
#include "server/pictures/CoverPictures.h"
#include "server/pictures/PhotoOperations.h"
#include "server/rooms/BroadcastOperations.h"
#include "server/rooms/RoomAdminOperations.h"
#include "server/rooms/RoomOperations.h"
#include "server/rooms/VoteOperations.h"
#include "server/xmpp/ChatService.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr const char* kLog = "server";

// The clock used when the options bring none. It follows the system's time, so it can jump when
// that is set.
std::int64_t wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A broadcast's id as a stream name: its decimal digits exactly, without a leading zero, so
// that each broadcast has one name only (the one its publication is kept, ended and dropped
// under).
std::optional<std::int64_t> broadcastIdOf(const std::string& text) {
  // Eighteen digits stay below the 64-bit maximum of 9223372036854775807, so std::stoll cannot
  // throw. "42" gives 42; "042", "0", "-1" and an empty name give nullopt.
  if (text.empty() || text.size() > 18 || text.front() == '0' || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoll(text);
}

// The key-value settings: the configured file, else the built-in ones.
std::shared_ptr<const json> loadKvs(const ServerConfig& config, std::string* error) {
  // Returns nullptr with a message in error, or an object that is shared and constant from then
  // on, so that readers need no lock for it.
  std::optional<json> value;
  std::string source = "the built-in key-value settings";
  if (config.kvsFile) {
    // An operator's file: read and parsed within the bounds of a request body, so that no
    // copy of it can recurse past them.
    source = *config.kvsFile;
    // On failure the message is the parser's own, and the check further down is not reached.
    value = BoundedJson::parseFile(*config.kvsFile, {}, error);
    if (!value) return nullptr;
  } else {
    value = BoundedJson::parse(EmbeddedResources::kvsJson());
  }
  // Reached by the built-in text when it does not parse and by either source when it holds
  // something like an array; source tells the two apart in the message.
  if (!value || !value->is_object()) {
    *error = source + ": not a JSON object";
    return nullptr;
  }
  return std::make_shared<const json>(std::move(*value));
}

// The front of one origin: `workers` requests at once, the configured queue behind them,
// at most `connections` connections of all clients, and the API's error envelope for a
// request refused for want of a worker.
std::unique_ptr<HttpFront> makeFront(const std::string& name, const ServerConfig& config, int workers,
                                     std::size_t connections, ServerLog& log) {
  // Both origins are built here, so they differ only in name, workers and connections. The log is
  // captured by reference and must outlive the front.
  HttpFrontOptions options;
  options.name = name;
  options.workers = static_cast<std::size_t>(workers);
  options.queuedRequests = static_cast<std::size_t>(config.httpQueue);
  options.connectionsPerClient = static_cast<std::size_t>(config.httpConnectionsPerAddress);
  options.connections = std::max<std::size_t>(connections, 64);
  // One address's API requests run on at most a quarter of the workers; the rest wait their turn.
  options.runningPerClient = static_cast<std::size_t>(std::max(2, workers / 4));
  // With 32 workers the share is 8; with 4 the quarter would be 1, so the lower bound of 2
  // applies.
  options.runningPerClientPrefix = "/api/";
  options.busyContentType = "application/json";
  // The body is rendered once here, so turning a request away when the server is busy needs no
  // JSON work.
  options.busyBody = ApiReply::error(503, "server_busy", "the server is busy; try again in a moment").body;
  options.log = [&log](const std::string& line) { log.warning("http", line); };
  // What the front itself refuses (a coded body, a bad head) on the API's paths: the envelope.
  options.refusalBody = [](int status, const std::string& path, const std::string& reason) {
    // Paths outside the API get the reason as plain text with a line end. Within it 415 and 408
    // have codes of their own, and other statuses, such as 431, keep their number but carry the
    // code "bad_request".
    if (path.rfind("/api/", 0) != 0) return std::make_pair(std::string("text/plain"), reason + "\n");
    const char* code = status == 415 ? "unsupported_content_encoding" : status == 408 ? "request_timeout" : "bad_request";
    return std::make_pair(std::string("application/json"), ApiReply::error(status, code, reason).body);
  };
  return std::make_unique<HttpFront>(std::move(options));
}

void addHealth(httplib::Server& server) {
  server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"service":"kwl-server","ok":true})", "application/json");
  });
}

}  // namespace

// The log is set up here, before start, so that even the earliest failure reaches stderr or the
// sink.
ServerApp::ServerApp(ServerAppOptions options) : options_(std::move(options)) {
  if (!options_.clock) options_.clock = wallClockMs;
  log_.setEchoToStderr(options_.logToStderr);
  if (options_.logSink) log_.setSink(options_.logSink);
}

// Ends the services while the members their callbacks use still exist.
ServerApp::~ServerApp() { stop(); }

// Meaningful only once bind has filled port_, since the configured port may be 0. startLocked
// therefore builds its URLs after binding.
std::string ServerApp::origin() const { return "http://" + options_.config.bindHost + ":" + std::to_string(port_); }
std::string ServerApp::testOrigin() const {
  return "http://" + options_.config.bindHost + ":" + std::to_string(testPort_);
}
// Empty until startLocked has made the sink.
std::string ServerApp::speedTestUploadUrl() const { return speedTest_ ? speedTest_->uploadUrl() : std::string(); }
std::string ServerApp::databasePath() const { return options_.dataDir + "/kwl-server.sqlite"; }
std::vector<std::string> ServerApp::operations() const { return router_ ? router_->operations() : std::vector<std::string>(); }

bool ServerApp::start(std::string* error) {
  std::string why;
  // A second call on a running server does nothing and reports success.
  if (started_) return true;
  if (!startLocked(&why)) {
    log_.error(kLog, why);
    if (error) *error = why;
    // startLocked returns in the middle of its work on failure and leaves the parts it made; this
    // call ends them.
    stop();
    return false;
  }
  started_ = true;
  return true;
}

// start takes no mutex before this call; the database's lock is taken below for short blocks only.
// The order of the steps matters, because later parts hold pointers and references to earlier
// ones.
bool ServerApp::startLocked(std::string* error) {
  const ServerConfig& config = options_.config;
  // Checked first, so a refused configuration leaves no folder, log or database behind.
  if (!options_.paymentSandbox && config.hasDevelopmentPaymentKeys()) {
    *error = "\"store_receipt_key\" and \"payment_notify_key\" are the built-in development values: set your own in "
             "the configuration, or run a development server with --payment-sandbox";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  if (ec || !std::filesystem::is_directory(options_.dataDir)) {
    *error = options_.dataDir + ": the data folder cannot be made (" + ec.message() + ")";
    return false;
  }
  // Only the server's user may enter its data (database, log, uploads, messaging keys).
  std::filesystem::permissions(options_.dataDir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                               ec);
  if (!log_.openFile(options_.dataDir + "/server.log", config.serverLogBytes)) {
    *error = options_.dataDir + "/server.log: cannot be written";
    return false;
  }
  auto kvs = loadKvs(config, error);
  if (!kvs) return false;

  // The schema is brought up to date before anything below reads or writes a table.
  db_ = Database::open(databasePath(), error);
  if (!db_ || !Schema::migrate(*db_, error)) return false;
  UserSearchIndex(*db_).reindexMissing();
  {
    // Ended sessions and counters whose windows (a day at most) are over.
    std::lock_guard lock(db_->mutex());
    const std::int64_t nowMs = options_.clock();
    SessionStore(*db_).removeExpired(nowMs);
    // The cut-off lies two days back, 172800000 ms. As no window is longer than a day, a counter
    // that is still in use cannot fall behind it.
    RateCounters(*db_).removeStale(nowMs - 2LL * 24 * 3600 * 1000);
  }
  std::vector<SponsorProduct> gifts;
  // The whole catalogue must parse before install touches the database.
  if (!GiftCatalogue::parse(EmbeddedResources::giftsJson(), &gifts, error)) return false;
  GiftCatalogue::install(*db_, gifts);

  // Descriptors: the origin's connections a quarter of the process's, the test origin's a
  // sixteenth, the live viewers half (ViewerPlaces); the rest is the database's, the peers'
  // and the files'.
  http_ = makeFront("origin", config, config.httpThreads, openFileLimit() / 4, log_);
  // The test origin gets at most 16 workers. With 1024 descriptors it may hold 64 connections and
  // the main origin 256.
  testHttp_ = makeFront("test origin", config, std::min(config.httpThreads, 16), openFileLimit() / 16, log_);
  // Binding comes long before serving: the live service, the covers and the context below are
  // given origin(), which needs the real port.
  port_ = http_->bind(config.bindHost, options_.port);
  if (port_ < 0) {
    *error = config.bindHost + ":" + std::to_string(options_.port) + ": the port cannot be bound (in use?)";
    return false;
  }
  testPort_ = testHttp_->bind(config.bindHost, options_.testPort);
  if (testPort_ < 0) {
    *error = config.bindHost + ":" + std::to_string(options_.testPort) + ": the test port cannot be bound (in use?)";
    return false;
  }

  LiveServiceOptions liveOptions;
  liveOptions.dataDir = options_.dataDir + "/live";
  liveOptions.bindHost = config.bindHost;
  liveOptions.rtmpPort = config.rtmpPort;
  liveOptions.maxRtmpClientsPerAddress = static_cast<std::size_t>(config.rtmpConnectionsPerAddress);
  liveOptions.maxRtmpClients = static_cast<std::size_t>(config.rtmpConnections);
  // A configured play origin replaces this server's own address in the URLs for viewers; the
  // callbacks below keep using origin().
  liveOptions.publicHttpOrigin = config.flvPlayOrigin.empty() ? origin() : config.flvPlayOrigin;
  liveOptions.callbackOrigin = origin();
  liveOptions.log = [this](const std::string& line) { log_.info("live", line); };
  // These callbacks are handed over before context_ exists. The methods behind them return early
  // while it is null.
  liveOptions.publishAccepted = [this](const std::string& id) { publishMarked(id); };
  liveOptions.recordLive = [this](const std::string& id) { return recordLive(id); };
  live_ = std::make_unique<LiveService>(
      liveOptions, [this](const std::string& id, const std::string& credential) { return publishAllowed(id, credential); },
      [this](const std::string& id) { publishDone(id); });

  // Holds a reference to the live service, so live_ has to be made first and must outlast it.
  covers_ = std::make_unique<CoverPictures>(*live_, options_.dataDir + "/covers", origin(), CoverPictureOptions{},
                                            [this](const std::string& line) { log_.info("covers", line); });
  StreamUrls urls;
  // These functions capture raw pointers, so they may be called only while covers_ and live_ hold
  // the same objects.
  urls.coverUrl = [covers = covers_.get()](std::int64_t id) { return covers->url(id); };
  urls.pushUrl = [live = live_.get()](std::int64_t id, const std::string& credential) {
    return live->pushUrl(std::to_string(id), credential);
  };
  urls.flvPlayUrl = [live = live_.get()](std::int64_t id) { return live->flvPlayUrl(std::to_string(id)); };
  context_ = std::make_unique<ServerContext>(config, *db_, log_, options_.clock, std::move(urls), std::move(kvs));
  context_->endPublication = [live = live_.get()](std::int64_t id) { return live->endPublication(std::to_string(id)); };
  context_->publishedBroadcasts = [live = live_.get()] {
    std::vector<std::int64_t> ids;
    for (const auto& text : live->liveBroadcastIds()) {
      // A stream name that is not a proper broadcast id is left out of the list.
      if (auto id = broadcastIdOf(text)) ids.push_back(*id);
    }
    return ids;
  };
  {
    auto key = ServerKey::loadOrMake(options_.dataDir + "/server.key", error);
    if (!key) return false;
    context_->useKey(*key);
  }
  // The ingest starts further down, so nobody can be publishing to this process yet and no
  // broadcast may still count as having a publisher.
  context_->broadcasts.allPublishersGone();
  router_ = std::make_unique<ApiRouter>(*context_);
  SessionOperations::addTo(*router_);
  UserOperations::addTo(*router_);
  BroadcastOperations::addTo(*router_);
  RoomOperations::addTo(*router_);
  GiftOperations::addTo(*router_);
  WalletOperations::addTo(*router_);
  EarningsOperations::addTo(*router_);
  AgentOperations::addTo(*router_);
  SponsorRecordOperations::addTo(*router_);
  VoteOperations::addTo(*router_);
  VerificationOperations::addTo(*router_);
  PhotoOperations::addTo(*router_);
  RoomAdminOperations::addTo(*router_);
  ConversationOperations::addTo(*router_);
  SettingsOperations::addTo(*router_);
  ChatOperations::addTo(*router_);
  SocialOperations::addTo(*router_);
  ContactOperations::addTo(*router_);
  // Has to be set before the verification files are mounted below, as that call is given this
  // folder.
  context_->uploadDir = options_.dataDir + "/certificates";
  context_->publicOrigin = origin();
  {
    // What calls left that is no longer kept: unpaid orders and snapshots past their time, and
    // picture files no row names (the database is open and no request is answered yet).
    std::lock_guard lock(db_->mutex());
    const std::int64_t nowMs = options_.clock();
    // Orders and snapshots are cleaned up in one transaction, so both changes stay or neither
    // does. The files go after the commit, because a deleted file cannot be rolled back.
    Database::Transaction transaction(*db_);
    WalletOperations::forgetUnpaidOrders(*db_, std::nullopt, nowMs);
    context_->broadcasts.forgetOldSnapshots(nowMs);
    transaction.commit();
    PhotoOperations::removeUnnamedFiles(*context_);
  }
  VipOperations::addTo(*router_);
  VideoCertificateOperations::addTo(*router_);
  SharingOperations::addTo(*router_);
  ProfileOperations::addTo(*router_);
  SocialOperations::markActing(*router_);  // after every operation is added
  // Makes a forgotten row in the share table stop the start instead of showing up later in a
  // request. The message lists all the names, joined as "a, b".
  if (const auto missing = router_->undeclared(); !missing.empty()) {
    // Each operation states its share of the server (server/core/OperationShares.h).
    std::string names;
    for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
    *error = "operations without a row in the share table: " + names;
    return false;
  }

  DerivedPictureOptions pictureOptions = options_.pictures;
  // Keeps picture work to about half of the HTTP threads, since the requests that wait for a copy
  // occupy them. With 32 threads and 4 picture workers at most 16 - 4 = 12 may queue; with 4
  // threads the sum is 2 - 4 = -2, which becomes 0.
  pictureOptions.queued = std::max(0, std::min(pictureOptions.queued, config.httpThreads / 2 - pictureOptions.workers));
  pictures_ = std::make_unique<DerivedPictures>(std::move(pictureOptions));

  live_->mount(*http_);  // takes its viewers off the front
  router_->mount(http_->routes());
  VerificationFiles::mount(http_->routes(), context_->uploadDir, context_->certificateKey);
  StoreSandbox::mountNotice(http_->routes(), *context_);
  if (options_.paymentSandbox) StoreSandbox::mount(http_->routes(), *context_);
  PhotoOperations::mount(http_->routes(), *context_, *pictures_);
  ProfileOperations::mount(http_->routes());
  CoverPictures::mount(http_->routes(), options_.dataDir + "/covers", *pictures_);
  // The same router serves both origins, so they share operations and data. Photos, covers,
  // verification files and the store's routes are mounted on the main origin only.
  router_->mount(testHttp_->routes());
  addHealth(http_->routes());
  addHealth(testHttp_->routes());
  SitePages::mount(http_->routes());
  SharingOperations::mountPages(http_->routes(), *context_);
  SitePages::mount(testHttp_->routes());
  if (options_.oauthPeer) {
    mountDevelopmentOAuthPeer(http_->routes(), options_.config, *options_.oauthPeer, log_);
  }

  // Started after the routes are in place, and skipped when the options ask for no ingest. The
  // covers read from the live service, so they start only once it runs.
  if (options_.startIngest && !live_->start(error)) return false;
  if (options_.startIngest) covers_->start();
  if (options_.startChat) {
    chat::ChatServiceOptions chatOptions;
    chatOptions.dataDir = options_.dataDir + "/chat";
    chatOptions.bindHost = config.bindHost;
    chatOptions.clientPort = options_.chatPort;
    chatOptions.log = [this](const std::string& line) { log_.info("chat", line); };
    // Uses chat_ when it runs, which is why the pointer is assigned before start is called on the
    // service.
    chatOptions.linkOpened = [this] {
      ChatOperations::bringAccountsIntoLine(*db_, *chat_, log_);
      ChatOperations::bringRoomsIntoLine(*db_, *chat_, log_);
    };
    chat_ = std::make_unique<chat::ChatService>(chatOptions);
    if (!chat_->start(error)) return false;
    // Set only after a successful start, so that the operations are not handed a service that
    // failed.
    context_->chat = chat_.get();
  }
  speedTest_ = std::make_unique<SpeedTestSink>();
  if (!speedTest_->start(config.bindHost, options_.speedTestPort)) {
    *error = config.bindHost + ":" + std::to_string(options_.speedTestPort) +
             ": the speed-test port cannot be bound (in use?)";
    return false;
  }

  // From here on requests are answered, so everything a handler reads has to be set above. If the
  // first front fails, the second is not started.
  if (!http_->start() || !testHttp_->start()) {
    *error = "the HTTP servers did not start";
    return false;
  }
  log_.info(kLog, "listening on " + origin() + " (test origin " + testOrigin() + ")" +
                      (options_.startIngest ? ", RTMP ingest on port " + std::to_string(live_->rtmpPort()) : "") +
                      ", data in " + options_.dataDir + ", " + std::to_string(router_->operations().size()) +
                      " operations");
  return true;
}

// Called by the owner, by a failed start and by the destructor, so each part is tested for null
// and may have been stopped before.
void ServerApp::stop() {
  // Texts waiting for the messaging server's word are answered now (503), so that no request
  // holds the fronts' stop for its own wait.
  if (chat_ && chat_->bridgeReady()) chat_->bridge().endWaits();
  if (covers_) covers_->stop();  // before the live service it reads
  if (live_) live_->stop();  // viewers get the end of their streams, nginx stops
  // The image service before the fronts: its callers get 503 at once instead of holding the
  // front's stop on copies (DerivedPictures.h).
  if (pictures_) pictures_->stop();
  // The fronts first: the requests being answered finish, and what they queued for the
  // messaging server is written before it stops.
  if (http_) http_->stop();
  // Comes before the chat service for the same reason as the main front: both run the same
  // operations.
  if (testHttp_) testHttp_->stop();
  if (chat_) chat_->stop();
  if (speedTest_) speedTest_->stop();
  // started_ is false after a failed start, so the log speaks of stopping only for a server that
  // had been listening.
  if (started_) log_.info(kLog, "stopped");
  started_ = false;
}

// Checks the credential and records the publication in one transaction. Only the credential's hash
// is passed on.
bool ServerApp::acceptPublish(const std::string& broadcastId, const std::string& credential) {
  auto id = broadcastIdOf(broadcastId);
  if (!id || !context_) return false;
  bool accepted = false;
  {
    std::lock_guard lock(db_->mutex());
    try {
      Database::Transaction transaction(*db_);
      accepted = context_->broadcasts.acceptPublish(*id, Secrets::hash(credential));
      // If the commit throws, the handler below returns false although accepted may already be
      // true, so a publication that was not stored is not reported as accepted.
      transaction.commit();
    } catch (const DatabaseError& e) {
      log_.error(kLog, std::string("publish check failed: ") + e.what());
      return false;
    }
  }
  log_.info(kLog, "publish of broadcast " + std::to_string(*id) + (accepted ? " accepted" : " refused"));
  return accepted;
}

// Answers the live service's question whether a stream may be published, without changing the
// record; publishMarked makes that change separately. A bad name, a missing context or a database
// error all refuse.
bool ServerApp::publishAllowed(const std::string& broadcastId, const std::string& credential) {
  auto id = broadcastIdOf(broadcastId);
  if (!id || !context_) return false;
  bool accepted = false;
  try {
    // An active reading answers without the database's mutex, so the check need not wait for a
    // writer. Otherwise it falls back to the lock.
    Database::Reading reading(*db_);
    if (reading.active()) {
      accepted = context_->broadcasts.publishCredentialMatches(*id, Secrets::hash(credential));
    } else {
      std::lock_guard lock(db_->mutex());
      accepted = context_->broadcasts.publishCredentialMatches(*id, Secrets::hash(credential));
    }
  } catch (const DatabaseError& e) {
    log_.error(kLog, std::string("publish check failed: ") + e.what());
    return false;
  }
  log_.info(kLog, "publish of broadcast " + std::to_string(*id) + (accepted ? " accepted" : " refused"));
  return accepted;
}

// Tells whether a broadcast's record still allows its stream: false for a malformed name, an
// unknown id or a stopped broadcast. Unlike publishAllowed it answers true on a database error, so
// a passing fault does not cut off a running stream.
bool ServerApp::recordLive(const std::string& broadcastId) {
  auto id = broadcastIdOf(broadcastId);
  if (!id || !context_) return false;
  try {
    Database::Reading reading(*db_);
    if (reading.active()) {
      const auto b = context_->broadcasts.find(*id);
      return b && b->status != BroadcastStatus::stopped;
    }
    std::lock_guard lock(db_->mutex());
    const auto b = context_->broadcasts.find(*id);
    return b && b->status != BroadcastStatus::stopped;
  } catch (const DatabaseError& e) {
    log_.error(kLog, std::string("record check failed: ") + e.what());
    return true;  // unknown: the publication stays
  }
}

// Returns nothing to the live service, so a failed write shows only in the log.
void ServerApp::publishMarked(const std::string& broadcastId) {
  auto id = broadcastIdOf(broadcastId);
  if (!id || !context_) return;
  // Locked outside the try block, so the mutex is still held while a failure is logged.
  std::lock_guard lock(db_->mutex());
  try {
    context_->broadcasts.markPublishing(*id);
  } catch (const DatabaseError& e) {
    log_.error(kLog, std::string("publish mark failed: ") + e.what());
  }
}

void ServerApp::publishDone(const std::string& broadcastId) {
  auto id = broadcastIdOf(broadcastId);
  if (!id || !context_) return;
  {
    std::lock_guard lock(db_->mutex());
    try {
      context_->broadcasts.publishDone(*id);
    } catch (const DatabaseError& e) {
      log_.error(kLog, std::string("publish end failed: ") + e.what());
      // Leaves before the closing log line, which would otherwise report a change that was not
      // stored.
      return;
    }
  }
  // Written after the inner block has released the mutex, so that the log does not hold up other
  // users of the database.
  log_.info(kLog, "broadcast " + std::to_string(*id) + " has no publisher");
}

}  // namespace kwlserver
