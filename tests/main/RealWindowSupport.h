#pragma once
// What the real-window tests share: a program on the PATH, a shell command run to its end,
// signing a user in on kwl-server through the app's own client, storing that user's session
// in another data root for the program to find, and pointing the client at kwl-server.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "tests/support/KwlServerProcess.h"

namespace kwltest {

bool onPath(const char* program);
// Runs a shell command to its end on a thread of its own; returns its exit status and output.
std::pair<int, std::string> run(const std::string& command);
foundation::Value at(const foundation::Value& v, std::string_view path);
// One operation through the app's own client (signed as the program signs); null on failure.
foundation::Value call(const std::string& operation, foundation::Value body, const std::string& sessionKey = "");

struct Person {
  std::int64_t id = 0;
  std::string sessionKey;
  foundation::Value me;
};

Person signIn(const KwlServerProcess& backEnd, const std::string& lineNumber);
// Stores a signed-in user in another data root, as the program's own sign-in would.
void storeSessionIn(const std::string& root, const Person& who);
// Writes the example configuration with kwl-server as the origin, and EXTRA's top-level
// keys over it, to FOLDER/config.json and loads it for this process's client; returns its
// path (empty on failure).
std::string configureFor(const KwlServerProcess& backEnd, const std::string& folder,
                         const foundation::Value& extra = foundation::Value::object());

// ffmpeg publishing a moving test picture with a tone to URL (an RTMP push address) until the
// object ends; started() is false when the process could not be made.
class TestPublisher {
 public:
  explicit TestPublisher(const std::string& url);
  ~TestPublisher();
  TestPublisher(const TestPublisher&) = delete;
  TestPublisher& operator=(const TestPublisher&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace kwltest
