#pragma once
// What every client process of the soak shares: its own data root and configuration (the
// server's origin, the API secret), calls through the application's own networking
// manager, sign-in by phone with the code kwl-server wrote to its SMS outbox, and event
// lines on standard output for the conductor ("<monotonic ms> <event> <fields...>").
// Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"

namespace soak {

// Milliseconds of CLOCK_MONOTONIC: the same clock in every process of the machine.
std::int64_t monotonicMs();

// Prints one event line, flushed at once.
void emit(const std::string& event, const std::string& fields = "");

// Reads "--name value" pairs; `fallback` when absent.
std::string option(int argc, char** argv, const std::string& name, const std::string& fallback = "");

// The address with "127.0.0.1:<fromPort>/" replaced by "<to>/" (a host and port): the
// client's network path through a soak proxy. Unchanged when either is empty.
std::string throughProxy(std::string url, const std::string& fromPort, const std::string& to);

// The answer of one API call: the reply's data on success, else the error the caller saw.
struct CallResult {
  bool ok = false;
  foundation::Value reply;
  std::string error;
};

class SoakClient {
 public:
  // Makes `folder` this process's data root and points the application at `origin`.
  SoakClient(const std::string& folder, const std::string& origin);
  // One operation, the session key added when signed in; waits at most `timeout` while the
  // main run loop turns.
  CallResult call(const std::string& operation, foundation::Value body = foundation::Value::object(),
                  std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Signs in with the phone number, retrying while the server is away (bounded).
  bool signIn(const std::string& lineNumber, const std::string& smsOutbox);
  std::int64_t userId() const { return userId_; }
  const std::string& sessionKey() const { return sessionKey_; }
  // Turns the main run loop until `done` or `timeout`.
  static bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // True once the standard input was closed: the conductor asks the client to finish.
  static bool finishRequested();

 private:
  std::string sessionKey_;
  std::int64_t userId_ = 0;
};

// The newest code the outbox holds for +86 `lineNumber`; empty when none.
std::string lastSmsCode(const std::string& outbox, const std::string& lineNumber);

}  // namespace soak
