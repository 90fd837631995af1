#pragma once
// Helpers of the kwl-server tests: a temporary folder, a signed API client, and a fixture
// that runs the server in this process on free ports of 127.0.0.1 with the manual clock
// below (no nginx: the ingest's checks are called directly). Main thread only.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/app/ServerApp.h"

namespace httplib {
class Client;
}

namespace servertest {

// Gives a loopback client's reads and writes a minute: a sanitizer build on a busy machine may
// take seconds to answer what takes milliseconds alone, and the tests judge answers, not
// their speed (a server that never answers still fails at the test's own time-out).
void allowSlowAnswers(httplib::Client& client);

using nlohmann::json;

inline constexpr const char* kDevelopmentKey = "ios:00000000000000000000000000000001";
inline constexpr const char* kAppIdentifier = "ios:com.qtx.qtx";

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Reply {
  int status = 0;  // 0 when no reply came
  json body;       // null when the body is not JSON
  std::string text;
  const json& data() const { return body["data"]; }
  std::string errorMessage() const;
  std::string errorCode() const;
};

// Options of one request; the defaults make a request signed like the client's.
struct RequestOptions {
  std::optional<std::string> sessionKey;  // added as "session_key"
  std::optional<std::int64_t> timestamp;  // seconds; the client's clock when absent
  std::string key = kDevelopmentKey;
  bool sign = true;
  std::optional<std::string> signedBody;  // sign this body but send another
  std::string query;                      // "page=2"
  std::string sourceAddress;              // the local address to send from ("127.0.0.2")
  std::vector<std::pair<std::string, std::string>> headers;  // sent besides the client's own
};

class ApiClient {
 public:
  // `clockMs` is read for the signing time.
  ApiClient(std::string origin, std::function<std::int64_t()> clockMs);
  // POST /api/v4/<operation> with the JSON body (session key added when given).
  Reply post(const std::string& operation, json body = json::object(), const RequestOptions& options = {}) const;
  Reply postText(const std::string& operation, const std::string& bodyText, const RequestOptions& options = {}) const;

 private:
  std::string origin_;
  std::function<std::int64_t()> clockMs_;
};

struct SignedInUser {
  std::int64_t id = 0;
  std::string sessionKey;
};

// The SMS code of servers started with inProcessOptions().
inline constexpr const char* kFixedSmsCode = "246810";
// Options for a kwl-server run inside the test on free ports, quiet, with the fixed SMS code
// and `clockMs` as its clock; the caller adjusts the rest before start().
kwlserver::ServerAppOptions inProcessOptions(const std::string& dataDir, std::function<std::int64_t()> clockMs);

// Signs in by phone on a server started with a fixed SMS code; fails the test when that does
// not work.
SignedInUser signInWithFixedCode(const ApiClient& api, const std::string& lineNumber, const std::string& code);
// A client configuration file's text that points every server of the app at `origin` and
// signs with the development key.
std::string clientConfigurationFor(const std::string& origin);

class ServerFixture : public ::testing::Test {
 protected:
  ServerFixture();
  ~ServerFixture() override;

  // Settings to change before start().
  kwlserver::ServerConfig& config() { return options_.config; }
  void start();
  void stop();

  ApiClient& api() { return *api_; }
  kwlserver::ServerApp& app() { return *app_; }
  std::int64_t nowMs() const { return clock_.load(); }
  void advanceMs(std::int64_t ms) { clock_ += ms; }

  // Log lines so far.
  std::vector<std::string> logLines() const;
  bool logHas(const std::string& text) const;
  // The last verification code the SMS outbox holds for the number.
  std::optional<std::string> codeFromOutbox(const std::string& callingCode, const std::string& lineNumber) const;

  // Signs in by phone with the code from the outbox; fails the test when that does not work.
  SignedInUser signInByPhone(const std::string& lineNumber);
  Reply call(const SignedInUser& user, const std::string& operation, json body = json::object());

  TempFolder folder_;
  kwlserver::ServerAppOptions options_;

 private:
  std::atomic<std::int64_t> clock_;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  std::unique_ptr<kwlserver::ServerApp> app_;
  std::unique_ptr<ApiClient> api_;
};

}  // namespace servertest
