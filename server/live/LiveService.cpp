#include "server/live/LiveService.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "server/http/HttpFront.h"
#include "server/live/FlvRelay.h"
#include "server/live/FormFields.h"
#include "server/live/IngestShares.h"
#include "server/live/NginxProcess.h"
#include "server/live/ViewerPlaces.h"
#include "server/live/ViewerWriter.h"

namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(10);
constexpr auto kFinishGrace = std::chrono::seconds(2);
constexpr int kStartAttempts = 3;
// How long a start waits for an nginx left by a run that was killed outright to end.
constexpr auto kLeftoverTimeout = std::chrono::seconds(5);
// A publisher let in by the callback whose stream has not reached its relay this long
// after is taken for gone: a publisher that gave up while the callback was still being
// answered never publishes, and nginx then never says that it is done.
constexpr auto kSilentPublisherAfter = std::chrono::seconds(4);
// How long a publication ended by endPublication refuses a new publish of its broadcast
// whatever the check says: longer than any check that read the broadcast before it stopped.
constexpr auto kEndedRefusal = std::chrono::seconds(60);
// nginx's control interface: how long to wait for it, and how often to ask again when it
// found no publisher of a publication that was let in (its answer to on_publish may still be
// on its way to nginx).
constexpr auto kControlTimeout = std::chrono::seconds(1);
constexpr int kDropTries = 5;
constexpr auto kDropRetryPause = std::chrono::milliseconds(100);
// How often each publication is held to the record (LiveServiceOptions::recordLive).
constexpr auto kRecordAudit = std::chrono::seconds(1);

std::string randomToken() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token.push_back(kHex[device() & 0x0F]);
  return token;
}

std::string withoutTrailingSlash(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

// Binds port 0 on `host` to learn a free port; 0 when that fails.
int freePort(const in_addr& host) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = host;
  socklen_t length = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

// Whether `port` can be bound on `host` now (nothing else listens there).
bool portFree(const in_addr& host, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = host;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Whether an RTMP server answers on host:port: it must reply to the client's first
// handshake bytes (C0, C1) with its version byte (S0), so another kind of listener on the
// port does not pass for nginx.
bool answersRtmp(const in_addr& host, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval wait{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = host;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::vector<std::uint8_t> hello(1 + 1536, 0);
    hello[0] = 0x03;
    std::uint8_t version = 0;
    ok = send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size()) &&
         recv(fd, &version, 1, 0) == 1 && version == 0x03;
  }
  close(fd);
  return ok;
}

std::string lastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

struct NginxConfigInput {
  std::string modulePath, streamModulePath, folder, host, publishHook, publishDoneHook;
  int port = 0;
  // The RTMP listeners behind the door on 127.0.0.1: the one the door passes clients to
  // (each with its address in a PROXY header), and the one the relays read from.
  int proxiedPort = 0;
  int relayPort = 0;
  // The control interface: its port on 127.0.0.1 and its path ("/<token>/").
  int controlPort = 0;
  std::string controlPath;
  live::IngestShares shares;
};

std::string nginxConfiguration(const NginxConfigInput& in) {
  std::ostringstream c;
  const live::IngestShares& s = in.shares;
  // Warnings only: the RTMP module logs each publish with its arguments (the credential)
  // at the info level.
  c << "load_module " << in.modulePath << ";\n"
    << "load_module " << in.streamModulePath << ";\n"
    << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
    << "pid " << in.folder << "/nginx.pid;\n"
    << "error_log " << in.folder << "/error.log warn;\n"
    << "events { worker_connections " << s.workerConnections << "; }\n"
    // The door of the ingest: every RTMP client is counted from its connection, by its
    // address and in all, before the RTMP module sees a byte of it; one beyond either share
    // is closed at once (and not logged: the log is at warn). The shares leave nginx's
    // connections to spare (IngestShares), so the control interface always answers.
    << "stream {\n"
    << "  limit_conn_zone $binary_remote_addr zone=rtmp_address:" << s.addressZoneKilobytes << "k;\n"
    << "  limit_conn_zone $server_port zone=rtmp_all:64k;\n"
    << "  limit_conn_log_level info;\n"
    << "  server {\n"
    << "    listen " << in.host << ":" << in.port << ";\n"
    << "    limit_conn rtmp_address " << s.clientsPerAddress << ";\n"
    << "    limit_conn rtmp_all " << s.clients << ";\n"
    << "    proxy_connect_timeout 5s;\n"
    << "    proxy_protocol on;\n"
    << "    proxy_pass 127.0.0.1:" << in.proxiedPort << ";\n"
    << "  }\n"
    << "}\n"
    // The RTMP module's control (dropping a publisher), for this service alone: on the
    // loopback address, behind the random path; nginx serves nothing else over HTTP. The
    // temporary folders are the data folder's (the built-in ones belong to the system).
    << "http {\n"
    << "  access_log off;\n"
    << "  client_body_temp_path " << in.folder << "/http-temp/body;\n"
    << "  proxy_temp_path " << in.folder << "/http-temp/proxy;\n"
    << "  fastcgi_temp_path " << in.folder << "/http-temp/fastcgi;\n"
    << "  uwsgi_temp_path " << in.folder << "/http-temp/uwsgi;\n"
    << "  scgi_temp_path " << in.folder << "/http-temp/scgi;\n"
    << "  server {\n"
    << "    listen 127.0.0.1:" << in.controlPort << ";\n"
    << "    location " << in.controlPath << " {\n"
    << "      allow 127.0.0.1;\n"
    << "      deny all;\n"
    << "      rtmp_control all;\n"
    << "    }\n"
    << "    location / {\n"
    << "      return 404;\n"
    << "    }\n"
    << "  }\n"
    << "}\n"
    // Clients come through the door above, which names each one's own address (what the
    // callbacks' "addr" holds); the relays of this service read from a listener of their own
    // (on the loopback address: only programs of this machine reach it past the door).
    << "rtmp {\n"
    << "  server {\n"
    << "    listen 127.0.0.1:" << in.proxiedPort << " proxy_protocol;\n"
    << "    listen 127.0.0.1:" << in.relayPort << ";\n"
    << "    chunk_size 4096;\n"
    << "    application live {\n"
    << "      live on;\n"
    << "      record off;\n"
    << "      drop_idle_publisher 20s;\n"
    << "      notify_method post;\n"
    << "      on_publish " << in.publishHook << ";\n"
    << "      on_publish_done " << in.publishDoneHook << ";\n"
    << "    }\n"
    << "  }\n"
    << "}\n";
  return c.str();
}

// One thread that runs what follows nginx's callbacks, one task at a time in the order they
// were posted, so that a slow task (a write to a busy database) holds up nothing else. It
// starts with the first task; drain() runs the tasks already posted and ends the thread.
class SettleQueue {
 public:
  SettleQueue() = default;
  ~SettleQueue() { drain(); }
  SettleQueue(const SettleQueue&) = delete;
  SettleQueue& operator=(const SettleQueue&) = delete;

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (!thread_.joinable()) {
      draining_ = false;
      thread_ = std::thread([this] { run(); });
    }
    ready_.notify_one();
  }

  void drain() {
    std::thread ending;
    {
      std::lock_guard lock(mutex_);
      draining_ = true;
      ending.swap(thread_);
    }
    ready_.notify_one();
    if (ending.joinable()) ending.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      ready_.wait(lock, [&] { return !tasks_.empty() || draining_; });
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::thread thread_;
  bool draining_ = false;
};

}  // namespace

struct LiveService::State : std::enable_shared_from_this<LiveService::State> {
  struct Publication {
    std::string clientId;
    std::shared_ptr<live::FlvRelay> relay;
    live::ViewerWriter* writer = nullptr;  // serves every viewer of the broadcast
    std::chrono::steady_clock::time_point acceptedAt{};
  };

  LiveServiceOptions options;
  PublishCheck check;
  PublishDone done;
  LiveLogger log;
  const std::string token = randomToken();
  // The path of nginx's control interface; nginx itself is the only other holder.
  const std::string controlToken = randomToken();
  in_addr host{};

  // Made with the state, started and stopped with the service; declared first, so that
  // they outlive every relay the state holds (a relay tells its writer of new tags).
  std::vector<std::unique_ptr<live::ViewerWriter>> writers;
  // Runs publishAccepted and PublishDone after the callbacks are answered.
  SettleQueue settle;

  // Set by the constructor from the options.
  std::shared_ptr<live::ViewerPlaces> viewerPlaces;

  mutable std::mutex mutex;
  bool running = false;
  bool destroyed = false;
  int port = 0;
  std::map<std::string, Publication> publications;
  // Broadcasts whose publication endPublication ended, and when (kept kEndedRefusal).
  std::map<std::string, std::chrono::steady_clock::time_point> endedAt;
  // The control interface's port of the running nginx, and the RTMP listener the relays
  // read from (both on 127.0.0.1).
  int controlPort = 0;
  int relayPort = 0;
  live::NginxProcess nginx;
  std::size_t nextWriter = 0;
  // Brings nginx back on the same port after it ended unexpectedly; stop() cancels it.
  std::thread restarter;
  std::condition_variable restartCancel;
  bool restartCancelled = false;
  // When the running nginx was started, and how many tries to bring it back in a row had
  // no steady run (see live::nginxRestartPause).
  std::chrono::steady_clock::time_point nginxStartedAt{};
  int unsteadyRestarts = 0;
  // Holds the publications to the record (options.recordLive); stop() ends it.
  std::thread auditor;
  std::condition_variable auditWake;
  bool auditStopping = false;
  void auditRecords();

  std::string hookUrl(const char* kind) const {
    std::string origin = withoutTrailingSlash(options.callbackOrigin.empty() ? options.publicHttpOrigin
                                                                             : options.callbackOrigin);
    return origin + "/live/hooks/" + token + "/" + kind;
  }

  // Under the mutex.
  std::string sourceUrl(const std::string& id) const {
    return "rtmp://127.0.0.1:" + std::to_string(relayPort) + "/live/" + id;
  }

  std::shared_ptr<live::FlvRelay> makeRelay(const std::string& id, live::ViewerWriter* writer) const {
    live::FlvFanoutLimits limits;
    limits.gopCacheBytes = options.gopCacheBytes;
    limits.viewerLagBytes = options.viewerLagBytes;
    auto relay = std::make_shared<live::FlvRelay>(sourceUrl(id), "broadcast " + id, limits, live::FlvRelayTimeouts{},
                                                  log, [writer](const live::FlvRelay& r) { writer->wake(&r); });
    // A stream beyond the bounds ends its publication: on the settling thread, as ending it
    // waits for nginx and lets the relay (whose thread this is) go.
    relay->onRefused([weak = std::weak_ptr<const State>(shared_from_this()), id](const std::string& reason) {
      const auto self = std::const_pointer_cast<State>(weak.lock());
      if (!self) return;
      if (self->log) self->log("broadcast " + id + " refused at the ingest: " + reason + "; its publication is ended");
      self->settle.post([weak, id] {
        if (const auto state = std::const_pointer_cast<State>(weak.lock())) state->endPublication(id);
      });
    });
    relay->start();
    return relay;
  }

  // The writer for a new broadcast's viewers: each in turn. Under the mutex.
  live::ViewerWriter* pickWriter() { return writers[nextWriter++ % writers.size()].get(); }

  // The relay of a live broadcast and its viewers' writer; a new relay when the last ended
  // while the broadcast is still published (its source went quiet or failed).
  std::pair<std::shared_ptr<live::FlvRelay>, live::ViewerWriter*> relayFor(const std::string& id) {
    std::lock_guard lock(mutex);
    if (!running || destroyed) return {};
    const auto it = publications.find(id);
    if (it == publications.end()) return {};
    Publication& p = it->second;
    if (!p.relay || p.relay->ended()) p.relay = makeRelay(id, p.writer);
    return {p.relay, p.writer};
  }

  bool start(std::string* error);
  // Writes the configuration for `chosen` and starts nginx on it; false with `error` (and
  // `portTaken` when another program holds the port).
  bool launch(int chosen, std::string* error, bool* portTaken);
  // On the restarter thread.
  void restartAfterCrash();
  // Posts PublishDone of each of `ids` to the settling thread.
  void tellEnded(const std::vector<std::string>& ids);
  void tellAccepted(const std::string& id);
  void stop();
  void onPublish(const std::map<std::string, std::string>& form, httplib::Response& res);
  void onPublishDone(const std::map<std::string, std::string>& form, httplib::Response& res);
  bool takeViewer(const kwlserver::HttpRequestHead& head, int fd);
  void refuseViewer(const std::string& id, httplib::Response& res);
  void nginxEnded(int status);
  bool endPublication(const std::string& id);
  // Asks nginx on its control port to drop the broadcast's publisher: how many it dropped,
  // or nullopt when nginx did not answer.
  std::optional<int> dropPublisher(int control, const std::string& id);
};

namespace {

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain");
}

}  // namespace

bool LiveService::State::start(std::string* error) {
  {
    std::lock_guard lock(mutex);
    if (running) return true;
  }
  if (options.dataDir.empty()) return fail(error, "live service: no data folder given");
  if (inet_pton(AF_INET, options.bindHost.c_str(), &host) != 1) {
    return fail(error, "live service: bind host \"" + options.bindHost + "\" is not an IPv4 address");
  }
  if (options.callbackOrigin.empty() && options.publicHttpOrigin.empty()) {
    return fail(error, "live service: no callback origin for nginx's on_publish");
  }
  if (access(options.nginxPath.c_str(), X_OK) != 0) {
    return fail(error, "live service: nginx not found at " + options.nginxPath + " (package nginx-light)");
  }
  if (access(options.rtmpModulePath.c_str(), R_OK) != 0) {
    return fail(error, "live service: nginx's RTMP module not found at " + options.rtmpModulePath +
                           " (package libnginx-mod-rtmp)");
  }
  if (access(options.streamModulePath.c_str(), R_OK) != 0) {
    return fail(error, "live service: nginx's stream module not found at " + options.streamModulePath +
                           " (package libnginx-mod-stream)");
  }
  const std::string folder = std::filesystem::absolute(options.dataDir + "/nginx").lexically_normal().string();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(error, "live service: cannot create " + folder + ": " + ec.message());
  for (auto& writer : writers) {
    if (!writer->start(error)) return false;
  }

  {
    std::lock_guard lock(mutex);
    restartCancelled = false;
    auditStopping = false;
    if (options.recordLive && !auditor.joinable()) auditor = std::thread([this] { auditRecords(); });
  }
  std::string lastError;
  for (int attempt = 0; attempt < (options.rtmpPort ? 1 : kStartAttempts); ++attempt) {
    const int chosen = options.rtmpPort ? options.rtmpPort : freePort(host);
    if (chosen <= 0) return fail(error, "live service: no free port on " + options.bindHost);
    bool portTaken = false;
    if (launch(chosen, &lastError, &portTaken)) return true;
    if (!portTaken) break;
  }
  return fail(error, lastError);
}

bool LiveService::State::launch(int chosen, std::string* error, bool* portTaken) {
  *portTaken = false;
  const std::string folder = std::filesystem::absolute(options.dataDir + "/nginx").lexically_normal().string();
  // An nginx of a run that was killed outright may still hold the ports, or be letting go.
  std::string leftover;
  live::endLeftoverNginx(folder + "/nginx.pid", folder + "/nginx.conf", kLeftoverTimeout, &leftover);
  if (!leftover.empty() && log) log(leftover);
  if (!portFree(host, chosen)) {
    *portTaken = true;
    return fail(error, "live service: port " + std::to_string(chosen) + " on " + options.bindHost +
                           " is taken (Address already in use)");
  }
  in_addr loopback{};
  loopback.s_addr = htonl(INADDR_LOOPBACK);
  std::string startError, detail;
  // nginx inherits this process's open-file limit: the RTMP clients' shares are fitted to it.
  rlimit files{};
  const std::uint64_t openFiles =
      getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY ? files.rlim_cur : 0;
  const auto shares = live::ingestShares(options.maxRtmpClients, options.maxRtmpClientsPerAddress, openFiles);
  if (shares.reducedToOpenFiles && log) {
    log("RTMP clients held to " + std::to_string(shares.clients) + " in all by the open-file limit (" +
        std::to_string(openFiles) + ")");
  }
  // The ports on 127.0.0.1 (the control interface and the RTMP listeners behind the door)
  // are nginx's own business: others are tried when something took one between the choice
  // and nginx's start.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    int ownPorts[3] = {};
    for (int tries = 0; tries < 16; ++tries) {
      for (int& p : ownPorts) p = freePort(loopback);
      std::set<int> distinct(std::begin(ownPorts), std::end(ownPorts));
      distinct.insert(chosen);
      if (distinct.size() == 4) break;
    }
    const int control = ownPorts[0];
    if (std::find(std::begin(ownPorts), std::end(ownPorts), 0) != std::end(ownPorts)) {
      return fail(error, "live service: no free port on 127.0.0.1 for nginx's control and RTMP listeners");
    }
    NginxConfigInput input{options.rtmpModulePath, options.streamModulePath, folder, options.bindHost,
                           hookUrl("publish"), hookUrl("publish_done"), chosen, ownPorts[1], ownPorts[2],
                           control, "/" + controlToken + "/", shares};
    const std::string configPath = folder + "/nginx.conf";
    {
      std::ofstream config(configPath, std::ios::trunc);
      config << nginxConfiguration(input);
      if (!config) return fail(error, "live service: cannot write " + configPath);
    }
    // The configuration names the control path: nobody else may read it.
    std::error_code ec;
    std::filesystem::create_directories(folder + "/http-temp", ec);
    std::filesystem::permissions(configPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    const std::string errorLog = folder + "/error.log";
    std::filesystem::remove(errorLog, ec);
    startError.clear();
    const auto self = weak_from_this();
    const bool up = nginx.start(
        options.nginxPath, {"-p", folder + "/", "-c", configPath, "-e", errorLog}, folder + "/output.log",
        [&] { return answersRtmp(host, chosen); }, kReadyTimeout, &startError, [self](int status) {
          if (const auto state = self.lock()) state->nginxEnded(status);
        });
    if (up) {
      std::lock_guard lock(mutex);
      port = chosen;
      controlPort = control;
      relayPort = ownPorts[2];
      running = true;
      nginxStartedAt = std::chrono::steady_clock::now();
      if (log) log("nginx listening for RTMP on " + options.bindHost + ":" + std::to_string(port));
      return true;
    }
    // nginx names a taken port on the lines before its last ("still could not bind()").
    const auto inUse = live::nginxAddressesInUse(errorLog);
    const auto taken = [&](const std::string& address) {
      return std::find(inUse.begin(), inUse.end(), address) != inUse.end();
    };
    *portTaken = taken(options.bindHost + ":" + std::to_string(chosen));
    int ownTaken = 0;
    for (int p : ownPorts) {
      if (taken("127.0.0.1:" + std::to_string(p))) ownTaken = p;
    }
    const bool controlTaken = ownTaken != 0;
    detail = lastLine(errorLog);
    if (detail.empty()) detail = lastLine(folder + "/output.log");
    if (*portTaken || controlTaken) {
      detail = "port " + std::to_string(*portTaken ? chosen : ownTaken) + " was taken (Address already in use): " + detail;
    }
    if (!controlTaken || *portTaken) break;
  }
  return fail(error, "live service: " + startError + (detail.empty() ? "" : ": " + detail));
}

// Runs on the restarter thread: tries at once after an nginx that had run steadily, and
// with growing pauses after one that ended soon after its start or a try that failed,
// until nginx is up on the port the publishers know, or stop() cancels.
void LiveService::State::restartAfterCrash() {
  int chosen = 0;
  {
    std::lock_guard lock(mutex);
    chosen = port;
  }
  while (true) {
    {
      std::unique_lock lock(mutex);
      const auto pause = live::nginxRestartPause(unsteadyRestarts);
      if (restartCancel.wait_for(lock, pause, [&] { return restartCancelled || destroyed; })) break;
    }
    std::string error;
    bool portTaken = false;
    const bool up = launch(chosen, &error, &portTaken);
    if (log) log(up ? "nginx started again after it ended unexpectedly" : "nginx did not start again: " + error);
    if (up) return;
    std::lock_guard lock(mutex);
    ++unsteadyRestarts;
  }
}

void LiveService::State::auditRecords() {
  std::unique_lock lock(mutex);
  while (!auditWake.wait_for(lock, kRecordAudit, [&] { return auditStopping; })) {
    std::vector<std::string> ids;
    for (const auto& [id, publication] : publications) ids.push_back(id);
    lock.unlock();
    for (const auto& id : ids) {
      bool live = true;
      try {
        live = options.recordLive(id);
      } catch (const std::exception& e) {
        if (log) log("record check of broadcast " + id + " failed: " + e.what());
      }
      if (!live) {
        if (log) log("broadcast " + id + " is not live in the record; its publication is ended");
        endPublication(id);
      }
    }
    lock.lock();
  }
}

void LiveService::State::stop() {
  std::thread pendingRestart, pendingAudit;
  {
    std::lock_guard lock(mutex);
    restartCancelled = true;
    pendingRestart.swap(restarter);
    auditStopping = true;
    pendingAudit.swap(auditor);
  }
  restartCancel.notify_all();
  auditWake.notify_all();
  if (pendingRestart.joinable()) pendingRestart.join();
  if (pendingAudit.joinable()) pendingAudit.join();
  std::map<std::string, Publication> ended;
  bool wasRunning = false;
  {
    std::lock_guard lock(mutex);
    wasRunning = running;
    running = false;
    ended.swap(publications);
  }
  for (auto& [id, publication] : ended) {
    if (publication.relay) publication.relay->stop();
  }
  ended.clear();
  // The relays end within a moment; their viewers get the end of the stream, then go.
  for (auto& writer : writers) writer->stop(
        std::chrono::duration_cast<std::chrono::milliseconds>(live::kViewerDrain));
  if (wasRunning) {
    nginx.stop();
    if (log) log("nginx stopped");
  }
  settle.drain();
}

void LiveService::State::nginxEnded(int status) {
  std::map<std::string, Publication> ended;
  {
    std::lock_guard lock(mutex);
    if (!running) return;
    running = false;
    ended.swap(publications);
    // One end after a steady run is restarted at once; ends that follow quickly back off.
    if (std::chrono::steady_clock::now() - nginxStartedAt >= live::kNginxSteadyRun) {
      unsteadyRestarts = 0;
    } else {
      ++unsteadyRestarts;
    }
  }
  if (log) log("nginx ended unexpectedly (" + live::describeWaitStatus(status) + "); live broadcasts are over");
  std::vector<std::string> endedIds;
  for (auto& [id, publication] : ended) {
    if (publication.relay) publication.relay->stop();
    endedIds.push_back(id);
  }
  // Their ends are told now, on the settling thread (their handler may wait on a busy
  // database), so that they come before any new publish of the same broadcasts.
  tellEnded(endedIds);
  // Publishers come back to the same port: nginx is started again there. The previous
  // restarter (whose nginx this was) has finished; it is joined outside the lock.
  std::thread previous;
  {
    std::lock_guard lock(mutex);
    if (!restartCancelled && !destroyed) previous.swap(restarter);
  }
  if (previous.joinable()) previous.join();
  {
    std::lock_guard lock(mutex);
    if (!restartCancelled && !destroyed) {
      restarter = std::thread([self = shared_from_this()] { self->restartAfterCrash(); });
    }
  }
}

void LiveService::State::tellEnded(const std::vector<std::string>& ids) {
  if (!done) return;
  for (const auto& id : ids) {
    settle.post([done = done, log = log, id] {
      try {
        done(id);
      } catch (const std::exception& e) {
        if (log) log("publish-done handler of broadcast " + id + " failed: " + e.what());
      }
    });
  }
}

void LiveService::State::tellAccepted(const std::string& id) {
  if (!options.publishAccepted) return;
  settle.post([accepted = options.publishAccepted, log = log, id] {
    try {
      accepted(id);
    } catch (const std::exception& e) {
      if (log) log("publish-accepted handler of broadcast " + id + " failed: " + e.what());
    }
  });
}

void LiveService::State::onPublish(const std::map<std::string, std::string>& form, httplib::Response& res) {
  const auto field = [&](const char* name) {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  };
  const std::string id = field("name");
  const std::string key = field("key");
  if (field("app") != "live" || !isValidBroadcastId(id)) {
    if (log) log("publish refused: no broadcast named in application \"" + field("app") + "\"");
    return refuse(res, 403, "unknown broadcast");
  }
  if (key.empty()) {
    if (log) log("publish of broadcast " + id + " refused: no credential");
    return refuse(res, 403, "no credential");
  }
  // A broadcast already let in refuses a second publisher, unless the one it holds never
  // sent its stream (see kSilentPublisherAfter): that one is dropped and the new one checked.
  std::shared_ptr<live::FlvRelay> heldRelay;
  std::string heldClient;
  bool held = false;
  {
    std::lock_guard lock(mutex);
    if (!running) return refuse(res, 503, "live service stopped");
    if (const auto it = publications.find(id); it != publications.end()) {
      if (std::chrono::steady_clock::now() - it->second.acceptedAt < kSilentPublisherAfter) {
        if (log) log("publish of broadcast " + id + " refused: it is already being published");
        return refuse(res, 403, "already live");
      }
      held = true;
      heldRelay = it->second.relay;
      heldClient = it->second.clientId;
    }
  }
  if (held) {
    // Read outside the state's mutex: the fanout has a lock of its own.
    const bool silent = !heldRelay || heldRelay->ended() || heldRelay->fanout().stats().tagsAppended == 0;
    std::shared_ptr<live::FlvRelay> dropped;
    {
      std::lock_guard lock(mutex);
      const auto it = publications.find(id);
      if (it != publications.end() && (!silent || it->second.clientId != heldClient)) {
        if (log) log("publish of broadcast " + id + " refused: it is already being published");
        return refuse(res, 403, "already live");
      }
      if (it != publications.end()) {
        dropped = std::move(it->second.relay);
        publications.erase(it);
      }
    }
    if (dropped) dropped->stop();
    if (log) log("broadcast " + id + ": the publisher let in before never sent its stream; it is dropped");
    tellEnded({id});
  }
  bool accepted = false;
  try {
    accepted = check && check(id, key);
  } catch (const std::exception& e) {
    if (log) log("publish check of broadcast " + id + " failed: " + e.what());
  }
  if (!accepted) {
    if (log) log("publish of broadcast " + id + " refused: credential not accepted");
    return refuse(res, 403, "credential not accepted");
  }
  std::lock_guard lock(mutex);
  if (!running) return refuse(res, 503, "live service stopped");
  if (publications.count(id)) return refuse(res, 403, "already live");
  // Ended from this side while the check ran (it may have read the broadcast before).
  if (const auto ended = endedAt.find(id);
      ended != endedAt.end() && std::chrono::steady_clock::now() - ended->second < kEndedRefusal) {
    if (log) log("publish of broadcast " + id + " refused: its publication was ended");
    return refuse(res, 403, "publication ended");
  }
  live::ViewerWriter* writer = pickWriter();
  publications[id] = Publication{field("clientid"), makeRelay(id, writer), writer, std::chrono::steady_clock::now()};
  // Posted under the mutex: before the end of this publication can be.
  tellAccepted(id);
  if (log) log("broadcast " + id + " is live");
  res.status = 200;
  res.set_content("ok\n", "text/plain");
}

void LiveService::State::onPublishDone(const std::map<std::string, std::string>& form, httplib::Response& res) {
  const auto name = form.find("name");
  const auto client = form.find("clientid");
  std::shared_ptr<live::FlvRelay> relay;
  std::string id;
  {
    std::lock_guard lock(mutex);
    const auto it = name == form.end() ? publications.end() : publications.find(name->second);
    // Only the end of the publisher that was let in ends the broadcast.
    if (it != publications.end() && (client == form.end() || client->second == it->second.clientId)) {
      id = it->first;
      relay = std::move(it->second.relay);
      publications.erase(it);
    }
  }
  res.status = 200;
  res.set_content("ok\n", "text/plain");
  if (id.empty()) return;
  // With viewers, let the relay pass on what nginx still sends; without, end it now.
  if (relay) {
    if (relay.use_count() > 1) {
      relay->finishWithin(kFinishGrace);
    } else {
      relay->stop();
    }
  }
  if (log) log("broadcast " + id + " is offline");
  tellEnded({id});
}

bool LiveService::State::endPublication(const std::string& id) {
  if (!isValidBroadcastId(id)) return false;
  std::shared_ptr<live::FlvRelay> relay;
  bool published = false, nginxUp = false;
  int control = 0;
  {
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(endedAt, [&](const auto& entry) { return now - entry.second >= kEndedRefusal; });
    endedAt[id] = now;
    if (const auto it = publications.find(id); it != publications.end()) {
      relay = std::move(it->second.relay);
      publications.erase(it);
      published = true;
    }
    nginxUp = running;
    control = controlPort;
  }
  // The viewers get the end of the stream now, whatever nginx does; new ones get 404.
  if (relay) relay->stop();
  if (published) {
    if (log) log("broadcast " + id + ": its publication is ended");
    tellEnded({id});
  }
  if (!nginxUp) return true;  // no publisher can be connected
  for (int attempt = 1;; ++attempt) {
    const auto dropped = dropPublisher(control, id);
    if (!dropped) return false;
    if (*dropped > 0 || !published || attempt == kDropTries) {
      if (log) log("broadcast " + id + ": nginx dropped " + std::to_string(*dropped) + " publisher(s)");
      return true;
    }
    // Let in, yet not publishing at nginx: its answer to on_publish is still on its way.
    std::this_thread::sleep_for(kDropRetryPause);
  }
}

std::optional<int> LiveService::State::dropPublisher(int control, const std::string& id) {
  httplib::Client client("127.0.0.1", control);
  client.set_connection_timeout(kControlTimeout);
  client.set_read_timeout(kControlTimeout);
  client.set_write_timeout(kControlTimeout);
  const auto answer = client.Get(("/" + controlToken + "/drop/publisher?app=live&name=" + id).c_str());
  if (!answer || answer->status != 200) {
    if (log) {
      log("nginx did not drop the publisher of broadcast " + id + ": " +
          (answer ? "HTTP " + std::to_string(answer->status) : httplib::to_string(answer.error())));
    }
    return std::nullopt;
  }
  int count = 0;
  for (char ch : answer->body) {
    if (ch < '0' || ch > '9' || count > 1000) break;
    count = count * 10 + (ch - '0');
  }
  return count;
}

bool LiveService::State::takeViewer(const kwlserver::HttpRequestHead& head, int fd) {
  if (head.method != "GET") return false;
  const std::string id = live::viewerPathId(head.path);
  if (!isValidBroadcastId(id)) return false;
  // Before the relay: a viewer refused starts no reading of the broadcast.
  auto place = viewerPlaces->take(fd, id);
  if (place) {
    const auto [relay, writer] = relayFor(id);
    if (!relay) return false;
    writer->add(fd, relay, live::kFlvResponseHead, {}, std::move(place));
    return true;
  }
  {
    std::lock_guard lock(mutex);
    if (!running || destroyed || !publications.count(id)) return false;  // the routes answer 404
  }
  // The socket is the relay's: answered and closed here.
  live::ViewerPlaces::answerBusy(fd);
  return true;
}

void LiveService::State::refuseViewer(const std::string& id, httplib::Response& res) {
  if (!isValidBroadcastId(id)) return refuse(res, 404, "no such broadcast");
  {
    std::lock_guard lock(mutex);
    if (!publications.count(id)) return refuse(res, 404, "broadcast " + id + " is not live");
  }
  // Live, yet the relay did not take the request: not a GET, or it went live just now.
  res.set_header("Retry-After", "1");
  refuse(res, 503, "broadcast " + id + " is relayed to GET requests; try again");
}

LiveService::LiveService(LiveServiceOptions options, PublishCheck check, PublishDone done)
    : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->check = std::move(check);
  state_->done = std::move(done);
  state_->log = state_->options.log ? state_->options.log
                                    : LiveLogger([](const std::string& line) { std::cerr << "live: " << line << "\n"; });
  state_->viewerPlaces = std::make_shared<live::ViewerPlaces>(
      live::ViewerCaps{state_->options.maxViewers, state_->options.maxViewersPerAddress,
                       state_->options.maxViewersPerAddressOfBroadcast},
      state_->log);
  const std::size_t writers = std::max<std::size_t>(1, state_->options.viewerThreads);
  for (std::size_t i = 0; i < writers; ++i) {
    state_->writers.push_back(
        std::make_unique<live::ViewerWriter>("viewer writer " + std::to_string(i + 1), state_->log));
  }
}

LiveService::~LiveService() {
  stop();
  std::lock_guard lock(state_->mutex);
  state_->destroyed = true;
}

bool LiveService::start(std::string* error) { return state_->start(error); }

void LiveService::stop() { state_->stop(); }

bool LiveService::isRunning() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

int LiveService::rtmpPort() const {
  std::lock_guard lock(state_->mutex);
  return state_->port;
}

std::string LiveService::pushUrl(const std::string& broadcastId) const {
  return "rtmp://" + state_->options.bindHost + ":" + std::to_string(rtmpPort()) + "/live/" + broadcastId;
}

std::string LiveService::pushUrl(const std::string& broadcastId, const std::string& credential) const {
  return pushUrl(broadcastId) + "?key=" + live::percentEncode(credential);
}

std::string LiveService::flvPlayUrl(const std::string& broadcastId) const {
  return withoutTrailingSlash(state_->options.publicHttpOrigin) + "/live/" + broadcastId + ".flv";
}

void LiveService::mount(kwlserver::HttpFront& front) {
  // The routes keep the state alive; once the service is gone they answer 503.
  const auto alive = [](const std::shared_ptr<State>& state) {
    std::lock_guard lock(state->mutex);
    return !state->destroyed;
  };
  const std::shared_ptr<State> state = state_;
  front.addTakeover([state](const kwlserver::HttpRequestHead& head, int fd) { return state->takeViewer(head, fd); });
  // nginx waits for these answers with its publisher: never behind the API's requests.
  front.serveApart("/live/hooks/");
  httplib::Server& server = front.routes();
  server.Get(R"(/live/([^/]*)\.flv)", [state, alive](const httplib::Request& req, httplib::Response& res) {
    if (!alive(state)) return refuse(res, 503, "live service stopped");
    state->refuseViewer(req.matches[1].str(), res);
  });
  server.Post(R"(/live/hooks/([^/]*)/([a-z_]*))", [state, alive](const httplib::Request& req, httplib::Response& res) {
    if (!alive(state)) return refuse(res, 503, "live service stopped");
    if (req.matches[1].str() != state->token) return refuse(res, 403, "unknown callback");
    const auto form = live::parseFormFields(req.body);
    const std::string kind = req.matches[2].str();
    if (kind == "publish") return state->onPublish(form, res);
    if (kind == "publish_done") return state->onPublishDone(form, res);
    refuse(res, 404, "unknown callback");
  });
}

bool LiveService::endPublication(const std::string& broadcastId) { return state_->endPublication(broadcastId); }

bool LiveService::isLive(const std::string& broadcastId) const {
  std::lock_guard lock(state_->mutex);
  return state_->publications.count(broadcastId) > 0;
}

LiveBroadcastStats LiveService::broadcastStats(const std::string& broadcastId) const {
  std::shared_ptr<live::FlvRelay> relay;
  {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->publications.find(broadcastId);
    if (it == state_->publications.end()) return {};
    relay = it->second.relay;
  }
  LiveBroadcastStats stats;
  stats.live = true;
  if (!relay) return stats;
  const auto f = relay->fanout().stats();
  stats.viewers = f.viewers;
  stats.viewersDropped = f.viewersDropped;
  stats.tagsRelayed = f.tagsAppended;
  stats.bufferedBytes = f.bufferedBytes;
  stats.peakBufferedBytes = f.peakBufferedBytes;
  return stats;
}

std::vector<std::string> LiveService::liveBroadcastIds() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> ids;
  ids.reserve(state_->publications.size());
  for (const auto& [id, publication] : state_->publications) ids.push_back(id);
  return ids;
}

std::optional<LiveKeyFrame> LiveService::latestKeyFrame(const std::string& broadcastId, std::uint64_t newerThan) const {
  std::shared_ptr<live::FlvRelay> relay;
  {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->publications.find(broadcastId);
    if (it == state_->publications.end()) return std::nullopt;
    relay = it->second.relay;
  }
  if (!relay) return std::nullopt;
  const auto key = relay->fanout().latestKeyFrame();
  if (!key || key->number <= newerThan || key->videoConfig.empty()) return std::nullopt;
  const auto body = key->body();
  return LiveKeyFrame{key->videoConfig, std::vector<std::uint8_t>(body.begin(), body.end()), key->number};
}

std::string LiveService::publishCallbackUrl() const { return state_->hookUrl("publish"); }

bool LiveService::isValidBroadcastId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}
