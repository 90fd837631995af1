/*
 * Runs the messaging server as a supervised child process and ties it to the account store, the
 * bridge and the customer-service desk. start() prepares the accounts, picks a port and writes the
 * configuration before the child runs, then builds the desk and the bridge on the port that worked
 * and last starts the thread running supervise(). From then on an unexpected end of the child sets
 * ended_ under mutex_, and that thread calls startProsody() again on the same port. stop() sets
 * stopping_ and joins the thread before it stops anything else. The calls about users go to the
 * account store and give nothing until start() has made it.
 */
#include "server/xmpp/ChatService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <fstream>
#include <set>
#include <sstream>

#include "server/live/NginxProcess.h"
#include "server/xmpp/ProsodyConfig.h"

namespace chat {

namespace {

// Not a number, so it cannot equal a user's messaging name, which is the decimal text of their id.
constexpr const char* kAdminUser = "kwl-server";
constexpr std::chrono::milliseconds kReadyTimeout{15000};

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Gives two hex digits for a byte, high half first: 0xAF becomes "af", and 16 bytes become 32
// characters. An empty result means the generator failed, so callers test for it before they store
// a password.
std::string randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) return {};
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Whether `port` (0: the kernel's pick) can be bound on `host` now; the port bound, or 0.
int bindable(const std::string& host, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &a.sin_addr);
  socklen_t length = sizeof a;
  int bound = 0;
  // With port 0 the kernel chooses during bind, and getsockname is what tells which port it chose;
  // `bound` stays 0 when either call fails.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
    bound = ntohs(a.sin_port);
  }
  // Closing gives the port up again: the answer holds for this moment and reserves nothing, which
  // is why start() can pick another port later.
  close(fd);
  return bound;
}

// A port free now, below the range the kernel hands out for outgoing connections (which any
// program's next connection could take before Prosody binds the port); the kernel's pick when
// none is found there.
int freePort(const std::string& host) {
  // Stands in when the range file cannot be opened. With 32768 the draw below covers 20000 to
  // 32767, or 12768 ports; when the kernel's range starts at 20000 or lower there is no room below
  // it and the kernel picks.
  int low = 32768;
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> low;
  if (low > 20000) {
    std::random_device random;
    for (int attempt = 0; attempt < 50; ++attempt) {
      const int port = 20000 + static_cast<int>(random() % static_cast<unsigned>(low - 20000));
      if (bindable(host, port)) return port;
    }
  }
  return bindable(host, 0);
}

// Shows that something answers on the port, not who; startProsody pairs it with listensOn to know
// that it is its own child.
bool accepts(const std::string& host, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Whether process `pid` itself holds the socket listening on host:port, as /proc shows: the
// port may accept connections of another program that took it first.
bool listensOn(pid_t pid, const std::string& host, int port) {
  if (pid <= 0) return false;
  in_addr address{};
  if (inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address) != 1) return false;
  char exact[32], any[32];
  std::snprintf(exact, sizeof exact, "%08X:%04X", address.s_addr, port);
  std::snprintf(any, sizeof any, "00000000:%04X", port);
  std::set<std::string> inodes;
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  // The table's first line holds the column titles.
  std::getline(tcp, line);
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // State 0A is LISTEN. Accepted connections show the same local address in another state, so
    // the address alone would not do.
    if (state == "0A" && (local == exact || local == any)) inodes.insert(inode);
  }
  if (inodes.empty()) return false;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(it->path(), linkError).string();
    // A socket's link reads like "socket:[12345]": dropping the 8 characters in front and the
    // bracket at the end leaves 12345, the inode number as /proc/net/tcp prints it.
    if (!linkError && target.rfind("socket:[", 0) == 0 && inodes.count(target.substr(8, target.size() - 9))) return true;
  }
  return false;
}

// A missing log counts as empty, so that portTakenSince then reads it from its beginning.
std::size_t fileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::size_t>(size);
}

// Whether Prosody wrote, after `from` in its log, that it cannot listen on its port.
bool portTakenSince(const std::string& logPath, std::size_t from) {
  std::ifstream in(logPath);
  // Starting at the offset keeps a failure logged by an earlier run from being taken for one of
  // this run.
  if (!in || !in.seekg(static_cast<std::streamoff>(from))) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("Failed to open server port") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

ChatService::ChatService(ChatServiceOptions options) : options_(std::move(options)) {}

// Destroying a thread that is still joinable ends the whole program, so the supervising thread has
// to be joined here even when nobody called stop().
ChatService::~ChatService() { stop(); }

std::optional<ChatCredentials> ChatService::credentials(std::int64_t userId) {
  if (!accounts_ || userId <= 0) return std::nullopt;
  const std::string user = std::to_string(userId);
  auto password = accounts_->password(user);
  if (!password) return std::nullopt;
  return ChatCredentials{user, *password};
}

bool ChatService::shutOut(std::int64_t userId) {
  if (!accounts_ || !bridge_ || userId <= 0) return false;
  const std::string user = std::to_string(userId);
  // The record first: a session ended before it could sign in again at once.
  if (!accounts_->lock(user)) return false;
  bridge_->endSessions(user);
  return true;
}

bool ChatService::letIn(std::int64_t userId) {
  return accounts_ && userId > 0 && accounts_->unlock(std::to_string(userId));
}

std::vector<std::int64_t> ChatService::shutOutUsers() const {
  std::vector<std::int64_t> ids;
  if (!accounts_) return ids;
  for (const auto& user : accounts_->lockedUsers()) {
    // Names that are not plain numbers, such as the back end's own accounts, are passed over.
    // Eighteen digits fit a 64-bit integer whatever they are, so std::stoll cannot throw for being
    // out of range.
    if (user.empty() || user.size() > 18 || user.find_first_not_of("0123456789") != std::string::npos) continue;
    ids.push_back(std::stoll(user));
  }
  return ids;
}

bool ChatService::start(std::string* error) {
  // Sign-ins and texts travel unencrypted: never on an address another machine reaches.
  if (options_.bindHost.rfind("127.", 0) != 0 && options_.bindHost != "localhost") {
    return fail(error, "chat: the messaging server takes clients on a loopback address only (its streams are not "
                       "encrypted), not on " + options_.bindHost + "; bind kwl-server to 127.0.0.1 or start it "
                       "without chat");
  }
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir + "/data", ec);
  if (ec) return fail(error, "chat: cannot create " + options_.dataDir + ": " + ec.message());
  if (access(options_.program.c_str(), X_OK) != 0) {
    return fail(error, "chat: " + options_.program + " is missing (scripts/setup installs prosody)");
  }
  // An accounts file of earlier versions kept the passwords in clear: it goes.
  for (const char* old : {"/accounts.sqlite", "/accounts.sqlite-wal", "/accounts.sqlite-shm"}) {
    std::filesystem::remove(options_.dataDir + old, ec);
  }
  if (!accounts_) {
    // The member is set only after open() succeeded, so the other methods may take a non-null
    // accounts_ as one whose key was opened. A later start() keeps the same object.
    auto accounts = std::make_unique<ChatAccounts>(options_.dataDir, options_.dataDir + "/data", options_.domain);
    if (!accounts->open(error)) return false;
    accounts_ = std::move(accounts);
  }
  // The back end's own account, owner of every room; a new password at each start.
  const std::string adminPassword = randomHex(16);
  if (adminPassword.empty() || !accounts_->store(kAdminUser, adminPassword)) {
    return fail(error, "chat: cannot store the back end's messaging account");
  }
  // The customer-service account is the back end's too: its name is never a user's (those
  // are numbers), and only its desk knows its password, made anew at each start.
  const std::string servicePassword = randomHex(16);
  if (servicePassword.empty() || !accounts_->store(kCustomerServiceUser, servicePassword)) {
    return fail(error, "chat: cannot store the customer-service account");
  }
  clientPort_ = options_.clientPort ? options_.clientPort : freePort(options_.bindHost);
  if (clientPort_ <= 0) return fail(error, "chat: no free port on " + options_.bindHost);

  ProsodySettings settings;
  settings.folder = options_.dataDir;
  settings.bindHost = options_.bindHost;
  settings.clientPort = clientPort_;
  settings.domain = options_.domain;
  settings.adminJid = std::string(kAdminUser) + "@" + options_.domain;
  settings.serviceJid = std::string(kCustomerServiceUser) + "@" + options_.domain;
  const std::string configPath = options_.dataDir + "/prosody.cfg.lua";
  {
    std::ofstream config(configPath, std::ios::trunc);
    config << prosodyConfiguration(settings);
    if (!config) return fail(error, "chat: cannot write " + configPath);
  }
  // For this user only, like the accounts file.
  std::filesystem::permissions(configPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  std::filesystem::create_directories(options_.dataDir + "/plugins", ec);
  {
    const std::string guardPath = options_.dataDir + "/plugins/mod_kwl_guard.lua";
    std::ofstream guard(guardPath, std::ios::trunc);
    guard << guardModule();
    if (!guard) return fail(error, "chat: cannot write " + guardPath);
  }
  configPath_ = configPath;
  {
    // Done before the child runs: an old stopping_ would make supervise() return at once, and
    // clearing ended_ any later could wipe out the news that the new child has already ended.
    std::lock_guard lock(mutex_);
    ended_ = false;
    stopping_ = false;
  }
  ServiceDeskSettings desk;
  desk.host = options_.bindHost;
  desk.clientPort = clientPort_;
  desk.domain = options_.domain;
  desk.user = kCustomerServiceUser;
  desk.password = servicePassword;
  desk.storePath = options_.dataDir + "/service-desk.sqlite";
  desk.log = options_.log;
  // A port picked free may be taken by another program before Prosody listens on it: then
  // another is picked (a port asked for is kept, and the start fails saying so).
  for (int attempt = 0;; ++attempt) {
    // Three starts at most (attempts 0, 1 and 2), and only a taken port leads to another. The
    // error of the last one stays in `error` for the caller.
    bool taken = false;
    if (startProsody(error, &taken)) break;
    if (!taken || options_.clientPort || attempt == 2) return false;
    clientPort_ = freePort(options_.bindHost);
    settings.clientPort = clientPort_;
    // The stream is closed at the end of this turn, before the next startProsody lets Prosody read
    // the file.
    std::ofstream config(configPath, std::ios::trunc);
    config << prosodyConfiguration(settings);
    if (!config) return fail(error, "chat: cannot write " + configPath);
  }
  // The desk's settings were filled in before the loop, which may have moved to another port
  // since.
  desk.clientPort = clientPort_;
  desk_ = std::make_unique<ServiceDesk>(desk);
  if (!desk_->open(error)) return false;

  BridgeSettings bridge;
  bridge.host = options_.bindHost;
  bridge.clientPort = clientPort_;
  bridge.domain = options_.domain;
  bridge.adminUser = kAdminUser;
  bridge.adminPassword = adminPassword;
  bridge.log = options_.log;
  bridge.linkOpened = options_.linkOpened;
  // The bridge and the desk both exist before the supervising thread does, which lets supervise()
  // use the two pointers without a lock.
  bridge_ = std::make_unique<XmppBridge>(bridge);
  bridge_->start();

  desk_->start();
  if (options_.log) {
    options_.log("prosody taking messaging clients on " + options_.bindHost + ":" + std::to_string(clientPort_));
  }
  // Started last. If Prosody ended in the meantime, ended_ is already set and the first wait in
  // supervise() returns at once.
  supervisor_ = std::thread([this] { supervise(); });
  return true;
}

// Used by start() and then by supervise(), so it must be called without mutex_: the callback given
// to the process takes that mutex when the child ends. It works on the current clientPort_ and the
// configuration already written, and changes neither.
bool ChatService::startProsody(std::string* error, bool* portTaken) {
  if (!process_) process_ = std::make_unique<live::NginxProcess>();
  std::string startError;
  const auto log = options_.log;
  const std::string logPath = options_.dataDir + "/prosody.log";
  // Taken before the child runs, so that what this run logs lies after it.
  const std::size_t logBefore = fileSize(logPath);
  bool taken = false;
  // Up once Prosody itself listens on its port; it says in its log when it cannot (and runs
  // on without clients).
  const bool up = process_->start(
      options_.program, {"--config", configPath_, "-F"}, options_.dataDir + "/output.log",
      [&] {
        if (accepts(options_.bindHost, clientPort_) && listensOn(process_->pid(), options_.bindHost, clientPort_)) {
          return true;
        }
        // Ends the wait early when the port is lost, instead of letting it run to kReadyTimeout.
        // start() on the process then reports success too, and `taken` is what tells the two
        // outcomes apart.
        taken = portTakenSince(logPath, logBefore);
        return taken;
      },
      kReadyTimeout, &startError, [this, log](int status) {
        if (log) log("prosody ended (" + live::describeWaitStatus(status) + "); starting it again");
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
      });
  if (!up) return fail(error, "chat: " + startError + " (see " + options_.dataDir + "/prosody.log)");
  if (taken) {
    // Prosody runs on without its port, so it has to be stopped before the configuration is
    // written anew and another try is made.
    process_->stop();
    if (portTaken) *portTaken = true;
    return fail(error, "chat: port " + std::to_string(clientPort_) + " on " + options_.bindHost +
                           " is in use by another program; start kwl-server with another --chat-port");
  }
  return true;
}

// One turn for each end of the child: wait for it, pause, start again. `unsteady` counts the
// starts since the last steady run and selects the pause; a run of at least kNginxSteadyRun sets
// it back to 0. The port stays as it is, because the desk and the bridge were given that number.
void ChatService::supervise() {
  int unsteady = 0;
  auto startedAt = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || ended_; });
      if (stopping_) return;
      ended_ = false;
    }
    if (std::chrono::steady_clock::now() - startedAt >= live::kNginxSteadyRun) unsteady = 0;
    const auto pause = live::nginxRestartPause(unsteady);
    {
      std::unique_lock lock(mutex_);
      // Only stopping_ cuts the pause short, so stop() does not have to wait it out.
      if (changed_.wait_for(lock, pause, [&] { return stopping_; })) return;
    }
    startedAt = std::chrono::steady_clock::now();
    std::string error;
    if (startProsody(&error)) {
      {
        std::lock_guard lock(mutex_);
        ++restarts_;
      }
      // Outside the lock on purpose: mutex_ is held just for the counters and flags, not across
      // calls into other objects.
      if (bridge_) bridge_->retryNow();
      if (desk_) desk_->retryNow();
      if (options_.log) options_.log("prosody started again");
    } else {
      if (options_.log) options_.log(error);
      std::lock_guard lock(mutex_);
      ended_ = true;  // try again after the next pause
    }
    ++unsteady;
  }
}

// Reads the file names of the room host's "config" store. "g12.dat" gives "g12"; a name that is no
// more than ".dat" is passed over, and a folder that does not exist yet gives an empty list. The
// names are returned as stored, without undoing the store's encoding, which leaves letters and
// digits unchanged.
std::vector<std::string> ChatService::keptRooms() const {
  std::vector<std::string> rooms;
  const std::string folder =
      options_.dataDir + "/data/" + ChatAccounts::storeEncoded("conference." + options_.domain) + "/config";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0) rooms.push_back(name.substr(0, name.size() - 4));
  }
  return rooms;
}

int ChatService::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

int ChatService::prosodyPid() const { return process_ ? static_cast<int>(process_->pid()) : 0; }

// The supervising thread goes first, since it could otherwise start Prosody again or use the desk
// and the bridge while they stop; the join may have to wait for a start in progress. The child
// goes last, after its clients. The checks let this run before start(), after a failed start, or
// twice.
void ChatService::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (supervisor_.joinable()) supervisor_.join();
  if (desk_) desk_->stop();
  if (bridge_) bridge_->stop();
  if (process_) process_->stop();
}

}  // namespace chat
