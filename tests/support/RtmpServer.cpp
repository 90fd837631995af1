/*
 * Runs nginx as a child process out of a temporary folder that the constructor makes and the
 * destructor removes. The constructor only picks the port and writes the configuration; start()
 * forks and polls, stop() ends the child and reaps it. Both go by pid_, which is above 0 while a
 * child has not been reaped. Recordings and the error log are read back from the folder, so they
 * can still be read after stop().
 */
#include "tests/support/RtmpServer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
}  // namespace

bool RtmpServer::available() { return access(kNginx, X_OK) == 0 && access(kModule, R_OK) == 0; }

RtmpServer::RtmpServer() {
  std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                     "/kwl-rtmp-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = tmpl;
  port_ = freeListeningPort();
  std::filesystem::create_directories(folder_ + "/rec");
  std::ofstream conf(folder_ + "/nginx.conf");
  // With "daemon off" and "master_process off" nginx stays in the forked process itself, so pid_
  // is the process that serves and the one signals and waitpid reach.
  conf << "load_module " << kModule << ";\n"
       << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
       << "pid " << folder_ << "/nginx.pid;\n"
       << "error_log " << folder_ << "/error.log info;\n"
       << "events { worker_connections 64; }\n"
       << "rtmp {\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    chunk_size 4096;\n"
       << "    application live {\n      live on;\n      record all;\n      record_path " << folder_
       << "/rec;\n      record_unique on;\n    }\n  }\n}\n";
}

RtmpServer::~RtmpServer() {
  // nginx writes its log and recordings into the folder, so it has to be gone before the folder is
  // removed.
  stop();
  (void)foundation::removeRecursively(folder_);
}

bool RtmpServer::start() {
  if (pid_ > 0) return true;
  const std::string conf = folder_ + "/nginx.conf";
  const std::string errorLogPath = folder_ + "/error.log";
  pid_ = fork();
  if (pid_ == 0) {
    execl(kNginx, "nginx", "-p", folder_.c_str(), "-c", conf.c_str(), "-e", errorLogPath.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit keeps the child from running the parent's exit handlers
    // and flushing its copied buffers.
    _exit(127);
  }
  if (pid_ < 0) return false;
  const bool up = pumpUntil(
      [&] {
        int status = 0;
        // A child that has exited also ends the wait, with pid_ at -1, so a failed start is
        // reported without waiting out the 10 s.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return true;
        }
        return acceptsOnLoopback(port_);
      },
      std::chrono::seconds(10));
  if (!up || pid_ < 0) {
    stop();
    return false;
  }
  return true;
}

void RtmpServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  const bool exited = pumpUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5));
  if (!exited) {
    // SIGKILL cannot be caught, so the blocking wait after it ends.
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

std::string RtmpServer::url(const std::string& stream) const {
  return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + stream;
}

std::vector<std::string> RtmpServer::recordings() const {
  std::vector<std::filesystem::directory_entry> files;
  for (const auto& e : std::filesystem::directory_iterator(folder_ + "/rec")) {
    if (e.path().extension() == ".flv") files.push_back(e);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path().string() < b.path().string(); });
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path().string());
  return out;
}

std::string RtmpServer::errorLog() const {
  std::ifstream in(folder_ + "/error.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kwltest
