/*
 * Runs nginx as a child process, using a configuration written to a fresh temporary folder. The
 * constructor picks the folder and port, start() forks and polls until the port accepts, and
 * stop() ends the child and reads its CPU time. They share pid_: above zero it names a child not
 * yet reaped, so a repeated start() or stop() does nothing and the destructor can call stop()
 * unconditionally.
 */
#include "bench/http_bench/NginxHttpPeer.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/LoopbackPort.h"

namespace bench {

namespace {
constexpr const char* kNginx = "/usr/sbin/nginx";

double cpuSeconds(const rusage& r) {
  // Seconds and microseconds are summed apart: 1 s 600000 us user plus 2 s 700000 us system gives
  // 3 + 1.3 = 4.3.
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}
}  // namespace

NginxHttpPeer::NginxHttpPeer(const std::string& replyBody, int workers) : workers_(workers < 1 ? 1 : workers) {
  // The body goes inside a single-quoted nginx string, which a quote would end early. Throwing
  // before mkdtemp leaves no folder behind.
  if (replyBody.find('\'') != std::string::npos) throw std::invalid_argument("reply body must not hold a single quote");
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kwl-http-peer-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = tmpl;
  port_ = kwltest::freeListeningPort();
  std::ofstream conf(folder_ + "/nginx.conf");
  // With the daemon off, the forked process stays the master, so pid_ is the process to signal and
  // wait for.
  conf << "daemon off;\nmaster_process on;\nworker_processes " << workers_ << ";\n"
       << "pid " << folder_ << "/nginx.pid;\n"
       << "error_log " << folder_ << "/error.log warn;\n"
       << "events { worker_connections 1024; }\n"
       << "http {\n  access_log off;\n  tcp_nodelay on;\n"
       << "  keepalive_requests 1000000000;\n  keepalive_timeout 120s;\n"
       << "  client_body_temp_path " << folder_ << "/body;\n"
       << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
       << "    location / {\n      default_type application/json;\n      return 200 '" << replyBody << "';\n    }\n"
       << "  }\n}\n";
}

NginxHttpPeer::~NginxHttpPeer() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool NginxHttpPeer::start() {
  if (pid_ > 0) return true;
  const std::string conf = folder_ + "/nginx.conf";
  const std::string errorLogPath = folder_ + "/error.log";
  pid_ = fork();
  if (pid_ == 0) {
    execl(kNginx, "nginx", "-p", folder_.c_str(), "-c", conf.c_str(), "-e", errorLogPath.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit keeps the child from flushing stdio buffers copied from
    // the parent.
    _exit(127);
  }
  if (pid_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // An early exit, such as a rejected configuration, is reaped here, so pid_ must be cleared or
    // stop() would signal a stale id.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (kwltest::acceptsOnLoopback(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop();
  return false;
}

double NginxHttpPeer::stop() {
  if (pid_ <= 0) return -1;
  // The master waits for its workers before it exits, so its usage includes theirs.
  kill(pid_, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(pid_, &status, 0, &usage);
  pid_ = -1;
  return cpuSeconds(usage);
}

std::string NginxHttpPeer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxHttpPeer::errorLog() const {
  std::ifstream in(folder_ + "/error.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace bench
