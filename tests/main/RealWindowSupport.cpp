/*
 * Does the work that surrounds the driven program inside the test process: it runs shell commands,
 * talks to kwl-server through the app's own client and prepares a data root for the program.
 * configureFor comes first, since it points that client at the server; signIn then sends its
 * requests through call and returns a Person whose session key later calls carry. storeSessionIn
 * writes that Person into another root by switching the shared data root there and back.
 */
#include "tests/main/RealWindowSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

using foundation::Value;
using namespace std::chrono_literals;

namespace kwltest {

bool onPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::pair<int, std::string> run(const std::string& command) {
  // The -1 stands when popen fails or the shell is ended by a signal, so a check for 0 passes only
  // after a normal exit.
  std::pair<int, std::string> result{-1, ""};
  std::thread worker([&] {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.second.append(buffer, n);
    const int status = pclose(pipe);
    result.first = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  });
  worker.join();
  return result;
}

Value at(const Value& v, std::string_view path) {
  const Value* found = foundation::findPath(v, path);
  return found ? *found : Value();
}

// Makes the asynchronous request blocking by pumping until either callback sets done, for at most
// 20 s. A failed request and a timeout both leave the reply null, but only the timeout fails the
// expectation.
Value call(const std::string& operation, Value body, const std::string& sessionKey) {
  if (!sessionKey.empty()) body["session_key"] = sessionKey;
  bool done = false;
  Value reply;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/" + operation, body,
      [&](const Value& r) {
        reply = r;
        done = true;
      },
      [&](const net::HttpError&) { done = true; });
  EXPECT_TRUE(pumpUntil([&] { return done; }, 20s)) << operation;
  return reply;
}

Person signIn(const KwlServerProcess& backEnd, const std::string& lineNumber) {
  const Value phone = {{"calling_code", "86"}, {"line_number", lineNumber}};
  call("sendVerificationCode", phone);
  Value login = phone;
  login["code"] = backEnd.smsCode("86", lineNumber).value_or("");
  const Value reply = call("login", login);
  Person p;
  p.me = at(reply, "data.me");
  p.id = p.me.is_object() ? p.me.value("id", std::int64_t(0)) : 0;
  const Value key = at(reply, "data.session_key");
  p.sessionKey = key.is_string() ? key.get<std::string>() : "";
  EXPECT_GT(p.id, 0) << reply.dump();
  return p;
}

void storeSessionIn(const std::string& root, const Person& who) {
  auto& dataRoot = foundation::DataRoot::shared();
  const std::string previous = dataRoot.root();
  dataRoot.setRoot(root);
  ASSERT_TRUE(dataRoot.ensure().ok());
  // Reset after the root has changed, so that the sign-in below is written through stores made for
  // the new root.
  foundation::UserDefaults::resetStandard();
  foundation::Keychain::resetShared();
  KWLUtility::loginSuccess(KWLBaseModel::objectWithKeyValues<KWLUser>(who.me), who.sessionKey);
  // A viewer who has met the play guide before: nothing covers the room.
  KWLPreferences::sharedInstance().setKFirstPlayKey(1);
  // Dropped again before the switch back, so this process does not go on using the other root's
  // session.
  foundation::UserDefaults::resetStandard();
  foundation::Keychain::resetShared();
  KWLUtility::resetForTesting();
  dataRoot.setRoot(previous);
}

std::string configureFor(const KwlServerProcess& backEnd, const std::string& folder, const Value& extra) {
  auto config =
      foundation::parseJson(foundation::readFile(std::string(KWL_SOURCE_DIR) + "/resources/config/example.json").valueOr(""));
  if (!config) return {};
  (*config)["servers"] = Value{{"domestic", {{"production", backEnd.origin()}}}};
  // Runs after "servers" is set and replaces whole values: an extra "servers" would displace the
  // kwl-server origin, not merge with it.
  for (const auto& [key, value] : extra.items()) (*config)[key] = value;
  const std::string path = folder + "/config.json";
  if (!foundation::writeFileAtomically(path, config->dump()).ok()) return {};
  KWLConfigurationFile::shared().load(path);
  KWLInfoPlistManager::reloadForTesting();
  return path;
}

TestPublisher::TestPublisher(const std::string& url) {
  pid_ = fork();
  if (pid_ == 0) {
    execlp("ffmpeg", "ffmpeg", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=15", "-f",
           "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-c:v", "libx264", "-preset", "ultrafast", "-tune",
           "zerolatency", "-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac", "-f", "flv", url.c_str(),
           static_cast<char*>(nullptr));
    // Reached only when ffmpeg could not be executed; started() is true even then, as the fork
    // itself succeeded.
    _exit(127);
  }
}

TestPublisher::~TestPublisher() {
  // A failed fork leaves -1, and kill(-1, ...) would signal every process this user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace kwltest
