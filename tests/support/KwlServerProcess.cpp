/*
 * Starts the server binary with fork and exec and keeps the read end of a pipe joined to its
 * standard output. The constructor writes a configuration file and builds the arguments first,
 * then launches the child without waiting for it to be ready. waitUntilListening() has to succeed
 * before origin() holds an address, as it takes it from the start-up line. Codes and error text
 * are read from files in the folder given to the constructor, and the destructor kills and reaps
 * the child.
 */
#include "tests/support/KwlServerProcess.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace kwltest {

namespace {

// The configuration's JSON object text with the SMS code limits lifted where it does not set
// them itself.
std::string withCodeLimitsLifted(const std::string& config) {
  const std::pair<const char*, const char*> limits[] = {{"sms_code_interval_seconds", "0"},
                                                        {"sms_codes_per_number_per_hour", "1000"},
                                                        {"sms_codes_per_address_per_hour", "100000"}};
  const auto open = config.find('{');
  if (open == std::string::npos) return config;
  std::string added;
  for (const auto& [key, value] : limits) {
    // The key is looked for as quoted text anywhere in the configuration, so one inside a nested
    // object also counts as set.
    if (config.find(std::string("\"") + key + "\"") != std::string::npos) continue;
    added += std::string(added.empty() ? "" : ", ") + "\"" + key + "\": " + value;
  }
  // An object without members must not get a comma after the added keys. So "{}" becomes "{" +
  // added + "}", while {"a": 1} becomes "{" + added + ", " + "\"a\": 1}".
  const auto next = config.find_first_not_of(" \t\r\n", open + 1);
  const bool empty = next != std::string::npos && config[next] == '}';
  if (added.empty()) return config;
  return config.substr(0, open + 1) + added + (empty ? "" : ", ") + config.substr(open + 1);
}

}  // namespace

KwlServerProcess::KwlServerProcess(const std::string& binary, const std::string& folder, std::vector<std::string> extra)
    : folder_(folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> args = {binary,     "--port",       "0",          "--test-port",        "0",
                                   "--data",   folder + "/data", "--sms-outbox", folder + "/sms-outbox",
                                   "--payment-sandbox"};
  std::string config = "{}";
  auto configAt = std::find(extra.begin(), extra.end(), "--config");
  // A "--config" with no value after it is left among the extra arguments. Otherwise both items
  // are taken out, so that the child gets the rewritten file in place of the caller's.
  if (configAt != extra.end() && configAt + 1 != extra.end()) {
    std::ifstream in(*(configAt + 1));
    config.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    extra.erase(configAt, configAt + 2);
  }
  const std::string lifted = withCodeLimitsLifted(config);
  const std::string configPath = folder + "/kwl-server-config.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the child starts.
  std::ofstream(configPath) << lifted;
  args.insert(args.end(), {"--config", configPath});
  args.insert(args.end(), extra.begin(), extra.end());
  int out[2];
  // Close-on-exec keeps both ends out of other programs the test starts; the copies dup2 makes in
  // the child do not carry the flag. On failure pid_ and out_ stay -1, which makes
  // waitUntilListening() return false and leaves the destructor nothing to do.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  // Everything the child needs is made before the fork: other threads of the test may hold
  // the allocator's lock at that moment, and a child that allocated could wait forever.
  const std::string errPath = folder + "/stderr";
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change from here to exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls from here to exec.
    dup2(out[1], STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execv(binary.c_str(), argv.data());
    // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which exit() would run and flush a second time.
    _exit(127);
  }
  if (err >= 0) close(err);
  // The parent must give up its write end, or read() would never report the end of the pipe after
  // the child dies.
  close(out[1]);
  out_ = out[0];
}

KwlServerProcess::~KwlServerProcess() {
  // The check matters: kill() with -1, the value after a failed fork, would signal every process
  // the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

bool KwlServerProcess::waitUntilListening() {
  if (out_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The space after the digits makes sure the port is complete. If a read ends after ":80" of
  // ":8080 ", nothing matches until the rest arrives, which is why the text is gathered across
  // reads.
  const std::regex line("listening on (http://127\\.0\\.0\\.1:[0-9]+) ");
  std::string text;
  std::smatch match;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_, POLLIN, 0};
    // Waiting in slices of 200 ms lets the loop check its deadline even when the child prints
    // nothing.
    if (::poll(&p, 1, 200) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;  // a signal, such as an earlier child's end
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
    if (std::regex_search(text, match, line)) {
      origin_ = match[1].str();
      return true;
    }
  }
  return false;
}

std::optional<std::string> KwlServerProcess::smsCode(const std::string& callingCode, const std::string& lineNumber) const {
  const std::string prefix = "+" + callingCode + " " + lineNumber + " ";
  std::optional<std::string> code;
  std::ifstream in(folder_ + "/sms-outbox");
  for (std::string l; std::getline(in, l);) {
    // Later lines replace earlier ones, so the newest code is returned. The space that ends the
    // prefix keeps a number from matching a longer one that begins with it.
    if (l.rfind(prefix, 0) == 0) code = l.substr(prefix.size());
  }
  return code;
}

std::string KwlServerProcess::stderrText() const {
  // The constructor opens this file for appending, so it also holds what earlier processes wrote
  // in the same folder.
  std::ifstream in(folder_ + "/stderr");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kwltest
