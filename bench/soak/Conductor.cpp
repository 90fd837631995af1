// The conductor: runs kwl-server (restarting it itself after the SIGKILL fault, with the
// same data folder and ports), two proxies of its own (one in front of the API and relay
// for the viewer whose network is cut, one in front of the RTMP ingest for the
// broadcaster whose upload is throttled), the client processes, and the fault schedule;
// reads every client's event lines, and at the end prints what was lost, how long each
// fault took to recover from, and the clients' memory and descriptors over the run.
//
// Schedule: a warm-up, then the five faults in turn (or the kinds --faults lists), one per
// slot, then a quiet tail:
//   throttle  the broadcaster's upload limited to 40 kB/s for half a slot
//   cut       viewer 0's network cut for 8 s
//   pause     kwl-server (the relay's process) stopped with SIGSTOP for 8 s
//   nginx     nginx's master and workers killed with SIGKILL (kwl-server brings it back)
//   server    kwl-server killed with SIGKILL and started again at once
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/soak/SoakClient.h"
#include "bench/soak/SoakProxy.h"
#include "bench/soak/SoakReport.h"
#include "bench/soak/SoakRoles.h"
#include "bench/support/BenchReport.h"
#include "server/core/Database.h"

// Runs a soak test (run) or a load measurement (measure) around one server process, with a single
// Conductor object holding the processes, the proxies and all that was recorded. The clients are
// this same executable started again with a role name, and they report through event lines on
// their standard output. Waiting goes through pump, which drains those pipes, reaps ended clients
// and updates the ids the callers poll for. startBase has to come first, since it picks the ports
// that the proxies and the clients' addresses are built from. The clients are asked to finish
// while the server is still up, and report then combines their events with the server's database.
extern char** environ;

namespace soak {

namespace {

// One line of a client's output, split into its time stamp, its name and the remaining text.
// measure compares ms with this process's own monotonicMs, so client and conductor must count on
// the same clock.
struct Event {
  std::int64_t ms = 0;
  std::string name, rest;
};

// A client process and what it has said so far. in is the write end of its standard input and out
// the read end of its standard output; partial keeps a line whose end has not arrived. userId
// stays 0 until its signed-in line is read. Once exited is set the process has been reaped, so pid
// must not be signalled or waited for again; status is the raw value from waitpid.
struct Child {
  std::string name, role;
  std::vector<std::string> argv;
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string partial;
  std::vector<Event> events;
  bool exited = false;
  int status = 0;
  std::int64_t userId = 0;
};

// The zeroed sin_port asks the kernel to choose an unused port, and getsockname reads back which
// one it chose. The socket is closed before returning, so that the server can bind the number
// itself.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// Tells only that something accepts a TCP connection on the loopback port, not that it can serve a
// request yet.
bool answers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Starts a program with pipes where the caller asks for them. A null in gives it /dev/null as
// input, and a null out sends its output to the errPath file together with its errors. Returns the
// process id, or -1 when it could not be started.
pid_t spawn(const std::vector<std::string>& args, int* in, int* out, const std::string& errPath) {
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in) {
    // O_CLOEXEC matters for ending clients: without it each later child would inherit the write
    // ends of earlier children's inputs, and closing ours would no longer give them end of file.
    // The dup2 action leaves the child its own copy without that flag.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (out) {
    if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  // When out is null the same file is opened twice with separate offsets; O_APPEND keeps the two
  // from overwriting each other, and keeps the earlier log when the server is started again.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument has to be a path to the executable.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here because a write end of its output kept open in this process
  // would keep readers from ever seeing end of file.
  if (in) {
    close(inPipe[0]);
    *in = inPipe[1];
  }
  if (out) {
    close(outPipe[1]);
    *out = outPipe[0];
    // Non-blocking, because readChild reads until nothing is left and would otherwise hang there
    // on a quiet client.
    fcntl(*out, F_SETFL, O_NONBLOCK);
  }
  return pid;
}

// The text of a small file such as /proc/<pid>/stat; empty when it cannot be read (the
// process may end at any moment, and a failed read must not throw).
std::string readSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// The process ids whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    // Names that are not numbers, such as self, give 0 here and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    const std::string text = readSmallFile("/proc/" + std::string(e->d_name) + "/stat");
    // The second field of stat is the program's name in parentheses, which may itself hold spaces
    // and parentheses, so the fields are counted from the last one. From "42 (a) b) S 7 ..." the
    // text after it and a space is "S 7 ...", which gives state S and parent 7.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent) out.push_back(pid);
  }
  closedir(d);
  return out;
}

struct Usage {
  long rssKb = 0;
  int fds = 0;
};

Usage usageOf(pid_t pid) {
  Usage u;
  u.rssKb = bench::residentKiB(pid);
  // The error-code forms are used because the process may end during the walk; the count then
  // stops where it is instead of throwing.
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++u.fds;
  }
  return u;
}

// Owns the server, the proxies and the clients for one run. A single object does either run or
// measure, and both build on the same start, pump and finish steps.
class Conductor {
 public:
  Conductor(int argc, char** argv) {
    // The path of the running executable, so that every client is started from the same build as
    // the conductor.
    self_ = std::filesystem::read_symlink("/proc/self/exe").string();
    serverBinary_ = option(argc, argv, "server");
    work_ = option(argc, argv, "work", "/tmp/kwl-soak-" + std::to_string(getpid()));
    seconds_ = std::stoi(option(argc, argv, "seconds", "180"));
    slotMs_ = std::stoll(option(argc, argv, "slot", "30")) * 1000;
    viewers_ = std::stoi(option(argc, argv, "viewers", "20"));
    actors_ = std::stoi(option(argc, argv, "actors", "2"));
    resourceEveryMs_ = std::stoll(option(argc, argv, "resources-every", "300")) * 1000;
    limitMs_ = std::stoll(option(argc, argv, "limit", "0")) * 1000;
    // The faults' order, repeated: by default all five kinds in turn.
    std::istringstream kinds(option(argc, argv, "faults", "throttle,cut,pause,nginx,server"));
    for (std::string kind; std::getline(kinds, kind, ',');) {
      // Unknown names are dropped here because the fault loop in run treats whatever is not one of
      // the first four kinds as the server fault. For example "cut,foo,nginx" leaves cut and
      // nginx.
      if (kind == "throttle" || kind == "cut" || kind == "pause" || kind == "nginx" || kind == "server") {
        kinds_.push_back(kind);
      }
    }
    if (kinds_.empty()) kinds_ = {"throttle", "cut", "pause", "nginx", "server"};
  }

  int run();
  int measure(const std::string& counts);

 private:
  bool startBase();
  bool startServer();
  void killServer();
  pid_t nginxMaster();
  Child& startClient(const std::string& name, const std::string& role, std::vector<std::string> extra);
  void pump(std::int64_t ms);
  void readChild(Child& c);
  void sampleResources(const std::string& label);
  void finishClients(const std::vector<Child*>& which);
  int report();

  std::string self_, serverBinary_, work_;
  int seconds_ = 180, viewers_ = 20, actors_ = 2;
  std::int64_t slotMs_ = 30000, resourceEveryMs_ = 300000;
  int apiPort_ = 0, testPort_ = 0, chatPort_ = 0, rtmpPort_ = 0;
  pid_t server_ = -1;
  int serverStarts_ = 0;
  std::unique_ptr<SoakProxy> viewerProxy_, uploadProxy_;
  std::vector<std::string> kinds_;
  // Held by pointer so that the Child references and pointers kept by run and measure stay valid
  // while the vector grows.
  std::vector<std::unique_ptr<Child>> children_;
  std::vector<FaultRecord> faults_;
  std::vector<ResourceSample> samples_;
  std::vector<std::string> problems_;
  std::int64_t broadcastA_ = 0, broadcastB_ = 0;
  std::int64_t startMs_ = 0;
  // The whole run's bound from its start (0: none): a slow start-up shortens the faults, so
  // that the run still ends by itself in time.
  std::int64_t limitMs_ = 0;
  std::int64_t runFromMs_ = 0;
  // Shortens a deadline to the run's bound. With a start at 1,000 ms and a limit of 600,000 ms, a
  // deadline of 700,000 becomes 601,000 and one of 90,000 stays. It needs runFromMs_, which run
  // sets before its first deadline.
  std::int64_t boundedBy(std::int64_t ms) const {
    return limitMs_ > 0 ? std::min(ms, runFromMs_ + limitMs_) : ms;
  }
  std::map<std::int64_t, std::int64_t> funded_;  // actor user id -> bars given
};

// Starts the server on the ports and data folder chosen in startBase, and returns true once both
// the API and the RTMP port accept connections. It gives up when the process ends early or after
// 60 s. The same call serves the first start and the one after the server fault.
bool Conductor::startServer() {
  std::vector<std::string> args = {serverBinary_,          "--port",       std::to_string(apiPort_),
                                   "--test-port",          std::to_string(testPort_), "--chat-port",
                                   std::to_string(chatPort_), "--data",    work_ + "/data",
                                   "--config",             work_ + "/server-config.json", "--sms-outbox",
                                   work_ + "/sms-outbox",  "--payment-sandbox"};
  server_ = spawn(args, nullptr, nullptr, work_ + "/logs/kwl-server.log");
  ++serverStarts_;
  const std::int64_t deadline = monotonicMs() + 60'000;
  while (monotonicMs() < deadline) {
    int status = 0;
    if (waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      return false;
    }
    if (answers(apiPort_) && answers(rtmpPort_)) return true;
    // Pumping instead of sleeping keeps the clients' pipes drained during a restart, when they may
    // have much to report. With no clients yet, poll has nothing to watch and simply waits.
    pump(100);
  }
  return false;
}

void Conductor::killServer() {
  if (server_ <= 0) return;
  kill(server_, SIGCONT);
  kill(server_, SIGKILL);
  // Waiting here makes sure the old process has ended before startServer launches another on the
  // same ports and data. Clearing server_ afterwards makes a second call do nothing and keeps
  // sampleResources from measuring a dead process.
  waitpid(server_, nullptr, 0);
  server_ = -1;
}

// Looks only among the server's direct children, so the workers, which are children of the master,
// are not returned by mistake. Gives -1 when there is none, for instance while it is being brought
// back.
pid_t Conductor::nginxMaster() {
  for (pid_t pid : childrenOf(server_)) {
    std::istringstream comm(readSmallFile("/proc/" + std::to_string(pid) + "/comm"));
    std::string name;
    // The kernel ends comm with a newline; getline drops it, and the comparison below would fail
    // with it.
    std::getline(comm, name);
    if (name == "nginx") return pid;
  }
  return -1;
}

// Adds the client to children_ even when it could not be started, so that it still appears in the
// report; the other methods pass over a pid that is not positive. The returned reference lasts as
// long as the Conductor.
Child& Conductor::startClient(const std::string& name, const std::string& role, std::vector<std::string> extra) {
  auto c = std::make_unique<Child>();
  c->name = name;
  c->role = role;
  c->argv = {self_, role, "--folder", work_ + "/clients/" + name, "--outbox", work_ + "/sms-outbox"};
  c->argv.insert(c->argv.end(), extra.begin(), extra.end());
  c->pid = spawn(c->argv, &c->in, &c->out, work_ + "/logs/" + name + ".log");
  if (c->pid <= 0) problems_.push_back("could not start " + name);
  children_.push_back(std::move(c));
  return *children_.back();
}

void Conductor::readChild(Child& c) {
  char buffer[8192];
  while (true) {
    const ssize_t n = read(c.out, buffer, sizeof buffer);
    // Zero means the client closed its output, and a negative result normally means the pipe is
    // empty for now; both end the reading.
    if (n <= 0) break;
    c.partial.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t at;
  // Only whole lines become events. If partial holds "12 live 7\n13 se", this yields the event
  // live at 12 with rest "7", and "13 se" waits for the next read.
  while ((at = c.partial.find('\n')) != std::string::npos) {
    std::istringstream line(c.partial.substr(0, at));
    c.partial.erase(0, at + 1);
    Event e;
    line >> e.ms >> e.name;
    std::getline(line, e.rest);
    if (!e.rest.empty() && e.rest[0] == ' ') e.rest.erase(0, 1);
    if (e.name == "signed-in") c.userId = std::atoll(e.rest.c_str());
    // run and measure wait for these ids to become non-zero, so the client names compared here
    // must match the ones they pass to startClient.
    if (e.name == "live" && c.name == "broadcaster-a") broadcastA_ = std::atoll(e.rest.c_str());
    if (e.name == "live" && c.name == "broadcaster-b") broadcastB_ = std::atoll(e.rest.c_str());
    if (e.name == "error") problems_.push_back(c.name + ": " + e.rest);
    // Every event is kept beside the client's log too, for reading a run afterwards.
    if (std::FILE* f = std::fopen((work_ + "/logs/" + c.name + ".events").c_str(), "a")) {
      std::fprintf(f, "%lld %s %s\n", static_cast<long long>(e.ms), e.name.c_str(), e.rest.c_str());
      std::fclose(f);
    }
    c.events.push_back(std::move(e));
  }
}

// Waits for about ms milliseconds while serving the clients. The body runs at least once, so
// pump(0) still collects what is ready.
void Conductor::pump(std::int64_t ms) {
  const std::int64_t until = monotonicMs() + ms;
  do {
    std::vector<pollfd> fds;
    std::vector<Child*> owners;
    for (auto& c : children_) {
      if (c->out < 0) continue;
      fds.push_back({c->out, POLLIN, 0});
      owners.push_back(c.get());
    }
    // The wait is cut to 100 ms at most so that a client which ends without printing is still
    // noticed soon, and it is kept from going negative, which poll would take as no time limit.
    poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(100, until - monotonicMs()))));
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents) readChild(*owners[i]);
    }
    for (auto& c : children_) {
      if (c->exited || c->pid <= 0) continue;
      int status = 0;
      if (waitpid(c->pid, &status, WNOHANG) == c->pid) {
        c->exited = true;
        c->status = status;
        // A pipe keeps its contents after the writer has ended, so this last read collects the
        // lines printed just before the exit.
        readChild(*c);
      }
    }
  } while (monotonicMs() < until);
}

void Conductor::sampleResources(const std::string& label) {
  for (auto& c : children_) {
    if (c->exited || c->pid <= 0) continue;
    const Usage u = usageOf(c->pid);
    samples_.push_back({label, c->name, c->role, u.rssKb, u.fds});
  }
  if (server_ > 0) {
    const Usage u = usageOf(server_);
    samples_.push_back({label, "kwl-server", "server", u.rssKb, u.fds});
  }
}

// Closing a client's standard input is the request to end. All inputs are closed before the wait
// begins, so the clients wind down side by side and share one 60 s deadline. A client still
// running after that is recorded as a problem and killed.
void Conductor::finishClients(const std::vector<Child*>& which) {
  for (Child* c : which) {
    if (c->in >= 0) close(c->in);
    c->in = -1;
  }
  const std::int64_t deadline = monotonicMs() + 60'000;
  while (monotonicMs() < deadline &&
         std::any_of(which.begin(), which.end(), [](Child* c) { return !c->exited && c->pid > 0; })) {
    pump(200);
  }
  for (Child* c : which) {
    if (!c->exited && c->pid > 0) {
      problems_.push_back(c->name + " did not end within 60 s of being asked (hang); killed");
      kill(c->pid, SIGABRT);
      waitpid(c->pid, &c->status, 0);
      c->exited = true;
    }
  }
}

bool Conductor::startBase() {
  std::filesystem::create_directories(work_ + "/logs");
  std::filesystem::create_directories(work_ + "/clients");
  // The ports are chosen once and kept for the whole run, since the proxies and the clients'
  // addresses are built from them and must still hold after the server is started again.
  apiPort_ = freePort();
  testPort_ = freePort();
  chatPort_ = freePort();
  rtmpPort_ = freePort();
  {
    std::ofstream config(work_ + "/server-config.json");
    // Every soak user signs in from 127.0.0.1, again after each restart: the code limits are
    // lifted as they are for the tests.
    config << "{\"rtmp_port\": " << rtmpPort_
           << ", \"sms_code_interval_seconds\": 0, \"sms_codes_per_number_per_hour\": 1000"
              ", \"sms_codes_per_address_per_hour\": 100000}\n";
  }
  if (!startServer()) {
    std::printf("FAIL: kwl-server did not start (see %s/logs/kwl-server.log)\n", work_.c_str());
    return false;
  }
  return true;
}

int Conductor::run() {
  std::printf("soak: %d s, %d viewers, %d actors, slot %lld s; work folder %s\n%s\n", seconds_, viewers_, actors_,
              static_cast<long long>(slotMs_ / 1000), work_.c_str(), bench::machineLine().c_str());
  std::fflush(stdout);
  runFromMs_ = monotonicMs();
  if (!startBase()) return 1;
  viewerProxy_ = std::make_unique<SoakProxy>(apiPort_);
  // The broadcaster's upload goes to an address of its own: the adaptive bit rate reads the
  // first connection to the push host's address, which on 127.0.0.1 would be any of the
  // run's connections (an idle API call's, or another process's).
  const int pid = static_cast<int>(getpid());
  // The address is derived from the process id, so that runs side by side normally differ. For pid
  // 12345 the high part is 48 and the low byte 57, which gives 127.2.48.58. The remainder by 254
  // plus 1 keeps the last number within 1 to 254.
  uploadProxy_ = std::make_unique<SoakProxy>(
      rtmpPort_, "127.2." + std::to_string((pid >> 8) & 0xff) + "." + std::to_string(1 + (pid & 0xff) % 254));
  const std::string origin = "http://127.0.0.1:" + std::to_string(apiPort_);
  const std::string proxied = "http://127.0.0.1:" + std::to_string(viewerProxy_->port());
  startMs_ = monotonicMs();

  // Only this broadcaster has its push address rewritten to the upload proxy, so the throttle
  // fault slows room A and leaves room B, fed by ffmpeg, as it was.
  Child& broadcasterA = startClient("broadcaster-a", "broadcaster",
                                    {"--origin", origin, "--phone", "13700000001", "--source", "recorder", "--votes", "on", "--push-from",
                                     std::to_string(rtmpPort_), "--push-to", uploadProxy_->hostPort()});
  Child& broadcasterB =
      startClient("broadcaster-b", "broadcaster", {"--origin", origin, "--phone", "13700000002", "--source", "ffmpeg"});
  const std::int64_t liveBy = boundedBy(monotonicMs() + 90'000);
  pump(500);
  while ((broadcastA_ == 0 || broadcastB_ == 0) && monotonicMs() < liveBy && !broadcasterA.exited && !broadcasterB.exited) pump(200);
  if (broadcastA_ == 0 || broadcastB_ == 0) {
    std::printf("FAIL: the broadcasts did not go live\n");
    finishClients({&broadcasterA, &broadcasterB});
    killServer();
    return 1;
  }
  std::vector<Child*> viewers, actors;
  // The index decides each viewer's part. Of the first four, 0 to 2 start in room A and 3 in room
  // B, while 1 and 3 swipe every 40 s; the pattern then repeats, apart from the proxy.
  for (int i = 0; i < viewers_; ++i) {
    char phone[32];
    std::snprintf(phone, sizeof phone, "1360000%04d", i);
    // Viewer 0's network goes through the proxy; every other viewer swipes between the rooms.
    std::vector<std::string> extra = {"--origin", i == 0 ? proxied : origin, "--phone", phone, "--room",
                                      std::to_string(i % 4 == 3 ? broadcastB_ : broadcastA_), "--swipe-every",
                                      i % 2 == 1 ? "40" : "0"};
    // The stream address needs the same detour as the API origin, or viewer 0 would keep receiving
    // video while its network is cut.
    if (i == 0) extra.insert(extra.end(), {"--stream-from", std::to_string(apiPort_), "--stream-to", viewerProxy_->hostPort()});
    viewers.push_back(&startClient("viewer-" + std::to_string(i), "viewer", extra));
    pump(150);
  }
  for (int i = 0; i < actors_; ++i) {
    char phone[32];
    std::snprintf(phone, sizeof phone, "1350000%04d", i);
    actors.push_back(&startClient("actor-" + std::to_string(i), "actor",
                                  {"--origin", origin, "--phone", phone, "--name", "a" + std::to_string(i), "--room",
                                   std::to_string(i % 2 == 0 ? broadcastA_ : broadcastB_)}));
  }
  // Each actor is given bars once it has signed in, then told to begin.
  const std::int64_t signInBy = boundedBy(monotonicMs() + 300'000);
  std::set<Child*> funded;
  while (funded.size() < actors.size() && monotonicMs() < signInBy) {
    pump(200);
    for (Child* a : actors) {
      if (a->userId == 0 || funded.count(a)) continue;
      std::string error;
      auto db = kwlserver::Database::open(work_ + "/data/kwl-server.sqlite", &error);
      // A database that cannot be opened now is tried again on the next pass, as the actor has not
      // been marked as funded.
      if (!db) continue;
      constexpr std::int64_t kBars = 1'000'000;
      db->run("UPDATE users SET n_bars = n_bars + ? WHERE id = ?", {kBars, a->userId});
      // What the account holds now (the bars every new user gets, and these).
      funded_[a->userId] = db->queryInteger("SELECT n_bars FROM users WHERE id = ?", {a->userId});
      // The bars are in the database before the byte that tells the actor to begin, so it cannot
      // start spending without them. The mark keeps a later pass from adding them twice.
      funded.insert(a);
      (void)!write(a->in, "g", 1);
    }
  }
  if (funded.size() < actors.size()) problems_.push_back("not every actor signed in");

  // Warm-up: every viewer signs in and shows its first pictures.
  pump(30'000);
  sampleResources("start");
  std::int64_t nextSample = monotonicMs() + resourceEveryMs_;

  // The run's length counts from the end of the warm-up, whose sign-ins take longer on a
  // busy machine: every run holds the faults its length promises.
  const std::int64_t faultsFromMs = monotonicMs();
  // Past the bound, the quiet tail (40 s) and the clients' finish (up to 30 s) still fit.
  std::int64_t endFaults = faultsFromMs + static_cast<std::int64_t>(seconds_) * 1000 - 40'000;
  if (limitMs_ > 0 && endFaults > runFromMs_ + limitMs_ - 70'000) {
    endFaults = runFromMs_ + limitMs_ - 70'000;
    std::printf("the start-up took %.0f s: the faults end early to keep within %lld s\n",
                double(faultsFromMs - runFromMs_) / 1000, static_cast<long long>(limitMs_ / 1000));
    std::fflush(stdout);
  }
  std::size_t slot = 0;
  // A slot starts only if it can also end in time. With the default 180 s the faults have 140 s:
  // slots of 30 s fit at 0, 30, 60 and 90 s, but one at 120 s would end at 150 s. A fifth fault
  // therefore needs a run of more than 190 s.
  while (monotonicMs() + slotMs_ <= endFaults) {
    const std::string kind = kinds_[slot % kinds_.size()];
    const std::int64_t slotStart = monotonicMs();
    FaultRecord f;
    f.kind = kind;
    f.startMs = slotStart;
    if (kind == "throttle") {
      NetworkCondition slow;
      slow.upBytesPerSecond = 40'000;
      uploadProxy_->setCondition(slow);
      pump(slotMs_ / 2);
      uploadProxy_->setCondition({});
    } else if (kind == "cut") {
      NetworkCondition cut;
      cut.cut = true;
      viewerProxy_->setCondition(cut);
      pump(8000);
      viewerProxy_->setCondition({});
    } else if (kind == "pause") {
      // The signal reaches this one process only; its nginx children keep running and the sockets
      // stay open, so clients see silence rather than a closed connection.
      kill(server_, SIGSTOP);
      pump(8000);
      kill(server_, SIGCONT);
    } else if (kind == "nginx") {
      const pid_t master = nginxMaster();
      if (master <= 0) {
        problems_.push_back("no nginx under kwl-server before the nginx fault");
      } else {
        // The workers are listed while the master is still alive, because they get another parent
        // once it dies and could not be found through it any more.
        for (pid_t worker : childrenOf(master)) kill(worker, SIGKILL);
        kill(master, SIGKILL);
      }
    } else {
      killServer();
      // startServer returns when the ports answer, so the recorded end of this fault includes the
      // restart. For a failed restart the loop is left before the fault is recorded, and the
      // problem entry stands for it.
      if (!startServer()) {
        problems_.push_back("kwl-server did not start again after SIGKILL");
        break;
      }
    }
    f.endMs = monotonicMs();
    faults_.push_back(f);
    std::printf("%6.1f s  fault %-8s  %.1f s  (clock %lld to %lld ms)\n", double(f.startMs - startMs_) / 1000,
                kind.c_str(), double(f.endMs - f.startMs) / 1000, static_cast<long long>(f.startMs),
                static_cast<long long>(f.endMs));
    std::fflush(stdout);
    // The rest of the slot is time to recover: after an 8 s cut in a 30 s slot, 22 s remain. A
    // fault that took longer than its slot gets no extra wait.
    pump(std::max<std::int64_t>(0, slotStart + slotMs_ - monotonicMs()));
    if (monotonicMs() >= nextSample) {
      sampleResources(std::to_string((monotonicMs() - startMs_) / 60000) + " min");
      nextSample += resourceEveryMs_;
    }
    ++slot;
  }
  // The quiet tail: every client shows it recovered.
  pump(std::max<std::int64_t>(20'000, std::min<std::int64_t>(faultsFromMs + seconds_ * 1000LL, endFaults + 40'000) - monotonicMs()));
  // Taken before the clients are asked to end, since an exited process has no memory or
  // descriptors left to count.
  sampleResources("end");
  const std::int64_t tailMs = monotonicMs();
  std::vector<Child*> everyone;
  finishClients(actors);
  finishClients(viewers);
  // The broadcasters go last so that the rooms stay live until actors and viewers have left. The
  // server must still be running here, because a broadcaster ends its broadcast with a server
  // call.
  finishClients({&broadcasterA, &broadcasterB});
  (void)tailMs;
  const int result = report();
  killServer();
  return result;
}

// Gathers the run's records and every client's events into one input for printReport, which also
// gets the database. Returns 0 only when the database opens and printReport accepts the run.
int Conductor::report() {
  SoakInput in;
  in.startMs = startMs_;
  in.broadcastA = broadcastA_;
  in.broadcastB = broadcastB_;
  in.faults = faults_;
  in.samples = samples_;
  in.problems = problems_;
  in.funded = funded_;
  for (auto& c : children_) {
    ClientLog log;
    log.name = c->name;
    log.role = c->role;
    log.userId = c->userId;
    log.exitStatus = c->status;
    log.exited = c->exited;
    for (auto& e : c->events) log.events.push_back({e.ms, e.name, e.rest});
    in.clients.push_back(std::move(log));
  }
  std::string error;
  auto db = kwlserver::Database::open(work_ + "/data/kwl-server.sqlite", &error);
  if (!db) {
    std::printf("FAIL: cannot open the database: %s\n", error.c_str());
    return 1;
  }
  return printReport(in, *db) ? 0 : 1;
}

// The processor time a process has used so far, in its own and in kernel code. The first field
// after the name is number 3, so the loop counts from 3 up to 14 and 15. At 100 ticks a second,
// 250 and 50 ticks make 3.0 s. An unreadable process gives 0.
double cpuSecondsOf(pid_t pid) {
  const std::string text = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Takes a comma-separated list of viewer counts and prints one table row for each, with a single
// ffmpeg broadcast live throughout. The processor times are differences over a window of seconds_,
// taken after the step's viewers are ready.
int Conductor::measure(const std::string& counts) {
  std::printf("measure: server CPU per viewer and room-poll latency; %d s per step; work folder %s\n%s\n", seconds_,
              work_.c_str(), bench::machineLine().c_str());
  std::fflush(stdout);
  if (!startBase()) return 1;
  const std::string origin = "http://127.0.0.1:" + std::to_string(apiPort_);
  Child& broadcaster =
      startClient("broadcaster-a", "broadcaster", {"--origin", origin, "--phone", "13700000001", "--source", "ffmpeg"});
  const std::int64_t liveBy = monotonicMs() + 60'000;
  while (broadcastA_ == 0 && monotonicMs() < liveBy && !broadcaster.exited) pump(200);
  if (broadcastA_ == 0) {
    std::printf("FAIL: the broadcast did not go live\n");
    killServer();
    return 1;
  }
  pump(5000);
  std::printf("%8s %14s %14s %18s %12s %12s %8s\n", "viewers", "kwl-server %", "nginx %", "server ms/s/viewer",
              "poll median", "poll p99", "polls");
  int nextPhone = 0;
  bool ok = true;
  std::istringstream list(counts);
  for (std::string item; std::getline(list, item, ',');) {
    // A count that is zero or not a number becomes one viewer, which also keeps the division by n
    // valid.
    const int n = std::max(1, std::atoi(item.c_str()));
    std::vector<Child*> loads;
    // Ten light viewers a process: their sign-ins go in parallel across processes.
    for (int at = 0; at < n; at += 10) {
      // For 25 viewers this starts processes of 10, 10 and 5, with first numbers 0, 10 and 20.
      // nextPhone goes on across the steps, so no number or client name is used twice.
      const int count = std::min(10, n - at);
      loads.push_back(&startClient("load-" + std::to_string(nextPhone), "load",
                                   {"--origin", origin, "--room", std::to_string(broadcastA_), "--port",
                                    std::to_string(apiPort_), "--count", std::to_string(count), "--first",
                                    std::to_string(nextPhone)}));
      nextPhone += count;
    }
    const std::int64_t readyBy = monotonicMs() + 900'000;
    auto ready = [&] {
      return std::all_of(loads.begin(), loads.end(), [](Child* c) {
        return std::any_of(c->events.begin(), c->events.end(), [](const Event& e) { return e.name == "ready"; });
      });
    };
    // A load process that ended before it was ready (a sign-in that failed for a minute)
    // ends the wait at once, with what it said.
    auto quit = [&] { return std::any_of(loads.begin(), loads.end(), [](Child* c) { return c->exited; }); };
    while (!ready() && !quit() && monotonicMs() < readyBy) pump(200);
    if (!ready()) {
      std::printf("FAIL: %d light viewers did not all start\n", n);
      for (Child* c : loads) {
        for (const auto& e : c->events) {
          if (e.name == "error") std::printf("  %s: %s\n", c->name.c_str(), e.rest.c_str());
        }
      }
      // The larger counts are skipped after a failed step, but the broadcaster and the server are
      // still shut down below and the result is 1.
      ok = false;
      finishClients(loads);
      break;
    }
    pump(5000);
    const pid_t nginx = nginxMaster();
    // Sums the master and the workers it has at that moment. The master is looked up once before
    // the window, so both readings refer to the same one.
    auto nginxCpu = [&] {
      double total = nginx > 0 ? cpuSecondsOf(nginx) : 0;
      if (nginx > 0) {
        for (pid_t w : childrenOf(nginx)) total += cpuSecondsOf(w);
      }
      return total;
    };
    const double server0 = cpuSecondsOf(server_), nginx0 = nginxCpu();
    const std::int64_t t0 = monotonicMs();
    // Pumped rather than slept, because the poll events arrive through the pipes and a full pipe
    // would block the very clients being measured.
    pump(seconds_ * 1000LL);
    const std::int64_t t1 = monotonicMs();
    const double wall = double(t1 - t0) / 1000;
    // Processor seconds per second of wall time. If the server uses 3 s in a 60 s window the share
    // is 0.05, printed as 5.0 %, and with 20 viewers that is 2.5 ms per second for each.
    const double serverCpu = (cpuSecondsOf(server_) - server0) / wall, nginxCpuShare = (nginxCpu() - nginx0) / wall;
    std::vector<double> polls;
    for (Child* c : loads) {
      for (const auto& e : c->events) {
        // Only polls stamped within the window count, which leaves out those from the viewers'
        // start and the 5 s of settling.
        if (e.name == "poll" && e.ms >= t0 && e.ms <= t1) polls.push_back(std::atof(e.rest.c_str()));
      }
    }
    std::sort(polls.begin(), polls.end());
    // Picks the nearest entry of the sorted list without interpolating. With 200 polls the median
    // is at index 100 and the 0.99 point at index 197 (197.51 cut down). An empty list gives 0.
    auto at = [&](double p) { return polls.empty() ? 0.0 : polls[std::min(polls.size() - 1, std::size_t(p * double(polls.size() - 1) + 0.5))]; };
    std::printf("%8d %14.1f %14.1f %18.2f %9.1f ms %9.1f ms %8zu\n", n, serverCpu * 100, nginxCpuShare * 100,
                serverCpu * 1000 / n, at(0.5), at(0.99), polls.size());
    std::printf("         %s\n", bench::machineLine().c_str());
    std::fflush(stdout);
    // This step's viewers are gone before the next step starts, so each row measures its own count
    // alone.
    finishClients(loads);
  }
  finishClients({&broadcaster});
  killServer();
  return ok ? 0 : 1;
}

}  // namespace

int runMeasure(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  Conductor conductor(argc, argv);
  // Here viewers is a list, while the constructor reads the same option as one number: stoi stops
  // at the comma and takes 20 from "20,200". measure uses only the list.
  return conductor.measure(option(argc, argv, "viewers", "20,200"));
}

int runConductor(int argc, char** argv) {
  // Without this, writing the start byte to an actor that has already ended would kill the
  // conductor; now the write just fails.
  signal(SIGPIPE, SIG_IGN);
  Conductor conductor(argc, argv);
  return conductor.run();
}

}  // namespace soak
