/*
 * Runs Prosody as a child process out of a temporary folder with its configuration, data and logs.
 * start() is a retry loop around launch(), which forks and then polls until the child listens,
 * exits, logs that it cannot have the port, or 10 s pass. start() and stop() go by pid_, which is
 * above 0 while a child has not been reaped. port_ changes only before the first successful start,
 * and each change needs writeConfiguration() before the next launch. registerUser() runs
 * prosodyctl on the same configuration file.
 */
#include "tests/support/XmppServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/foundation/FileSystem.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {

namespace {
constexpr const char* kProsody = "/usr/bin/prosody";
constexpr const char* kProsodyctl = "/usr/bin/prosodyctl";

}  // namespace

bool XmppServer::available() { return access(kProsody, X_OK) == 0 && access(kProsodyctl, X_OK) == 0; }

XmppServer::XmppServer() {
  std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                     "/kwl-xmpp-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = tmpl;
  port_ = freeListeningPort();
  std::filesystem::create_directories(folder_ + "/data");
  writeConfiguration();
}

void XmppServer::writeConfiguration() {
  std::ofstream conf(folder_ + "/prosody.cfg.lua", std::ios::trunc);
  // Prosody stays in the foreground, so pid_ is the process whose listening socket launch() looks
  // for. The empty port lists keep it from opening other default ports, on which two servers
  // running at once would collide.
  conf << "run_as_root = true\n"
       << "daemonize = false\n"
       << "pidfile = \"" << folder_ << "/prosody.pid\"\n"
       << "data_path = \"" << folder_ << "/data\"\n"
       << "certificates = \"" << folder_ << "\"\n"
       << "log = { { levels = { min = \"info\" }, to = \"file\", filename = \"" << folder_ << "/prosody.log\" } }\n"
       << "interfaces = { \"127.0.0.1\" }\n"
       << "c2s_ports = { " << port_ << " }\n"
       << "component_ports = { }\n"
       << "s2s_ports = { }\nhttp_ports = { }\nhttps_ports = { }\nc2s_direct_tls_ports = { }\n"
       << "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"ping\", \"offline\", \"mam\", \"carbons\" }\n"
       << "modules_disabled = { \"s2s\", \"tls\" }\n"
       << "authentication = \"internal_plain\"\n"
       << "c2s_require_encryption = false\nallow_unencrypted_plain_auth = true\n"
       << "archive_expires_after = \"never\"\n"
       << "VirtualHost \"" << kDomain << "\"\n"
       << "Component \"conference." << kDomain << "\" \"muc\"\n"
       << "  restrict_room_creation = \"local\"\n";
}

XmppServer::~XmppServer() {
  stop();
  (void)foundation::removeRecursively(folder_);
}

bool XmppServer::start() {
  if (pid_ > 0) return true;
  // The port was free when it was picked, but another process (another test's server) may
  // have taken it since: then this Prosody cannot listen, while the other accepts. A first
  // start moves to another port; a restart keeps its port (the clients know it) and fails.
  for (int attempt = 0;; ++attempt) {
    const Launch launched = launch();
    if (launched == Launch::Up) {
      startedOnce_ = true;
      return true;
    }
    // Only a taken port is worth another try, and attempts 0, 1 and 2 make three launches at most.
    if (launched != Launch::PortTaken || startedOnce_ || attempt == 2) return false;
    // launch() has already stopped its child here, so the port and the file can change before the
    // next one reads them.
    port_ = freeListeningPort();
    writeConfiguration();
  }
}

XmppServer::Launch XmppServer::launch() {
  const std::string conf = folder_ + "/prosody.cfg.lua";
  const std::string out = folder_ + "/stdout.log";
  // The log may already hold a port failure from an earlier launch; only text after this offset
  // counts for the new one.
  const std::size_t logBefore = log().size();
  // The log is opened before the fork: the child makes only async-signal-safe calls.
  const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_ = fork();
  if (pid_ == 0) {
    if (output >= 0) {
      // dup2 leaves close-on-exec off on the copies, so stdout and stderr survive execl while the
      // original descriptor closes.
      dup2(output, STDOUT_FILENO);
      dup2(output, STDERR_FILENO);
    }
    execl(kProsody, "prosody", "--config", conf.c_str(), "-F", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (output >= 0) ::close(output);
  if (pid_ < 0) return Launch::Failed;
  // Up once this Prosody itself listens on the port (not merely something there accepts);
  // Prosody says in its log when it cannot listen there, and runs on without clients.
  const auto portTaken = [&] {
    const std::string text = log();
    return text.size() > logBefore && text.find("Failed to open server port", logBefore) != std::string::npos;
  };
  bool taken = false;
  const bool up = pumpUntil(
      [&] {
        int status = 0;
        // Checked first because the tests below need the pid of a live child; once reaped, the
        // number may belong to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return true;
        }
        if (listensOnLoopback(pid_, port_) && acceptsOnLoopback(port_)) return true;
        taken = portTaken();
        return taken;
      },
      std::chrono::seconds(10));
  // The wait also ends with true when the child exited or the port was taken, so the outcomes are
  // told apart here. pid_ < 0 comes before the last test, which therefore never gets -1.
  if (!up || pid_ < 0 || taken || !listensOnLoopback(pid_, port_)) {
    // A Prosody without its port keeps running, so it is ended here; that also resets pid_ for the
    // next launch.
    stop();
    return taken ? Launch::PortTaken : Launch::Failed;
  }
  return Launch::Up;
}

void XmppServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Polling through the run loop lets main-thread work go on while Prosody shuts down; after 5 s
  // it is killed.
  const bool exited = pumpUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5));
  if (!exited) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

bool XmppServer::registerUser(const std::string& user, const std::string& password) {
  const std::string conf = folder_ + "/prosody.cfg.lua";
  const pid_t child = fork();
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    // The arguments reach prosodyctl without a shell, so names and passwords need no quoting.
    execl(kProsodyctl, "prosodyctl", "--config", conf.c_str(), "register", user.c_str(), kDomain, password.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return false;
  int status = 0;
  // Blocks the main thread until prosodyctl exits, with no time limit and no run-loop work in
  // between.
  waitpid(child, &status, 0);
  // Death by a signal, or the 127 of a failed execl, counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string XmppServer::log() const {
  std::ifstream in(folder_ + "/prosody.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string XmppServer::clientConfiguration() const {
  return std::string("{\"xmpp\": {\"host\": \"127.0.0.1\", \"port\": ") + std::to_string(port_) +
         ", \"domain\": \"" + kDomain + "\"}}";
}

}  // namespace kwltest
