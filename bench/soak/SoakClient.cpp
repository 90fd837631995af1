/*
 * Turns the application's asynchronous networking into blocking steps that a soak process can
 * write in sequence. The constructor prepares process-wide state first: data root, log sink and a
 * configuration file naming the server. After that, `call` posts a request and turns the main run
 * loop until a callback reports or time runs out. `signIn` builds on it, asking for a code,
 * reading it from the outbox file and logging in, and the session key it stores then goes into
 * each later call.
 */
#include "bench/soak/SoakClient.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLResourceBundle.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Cancellable.h"
#include "platform/net/HttpError.h"

namespace soak {

using foundation::Value;

std::int64_t monotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // 12 s and 345,678,901 ns give 12345; the fraction of a millisecond is dropped.
  return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

void emit(const std::string& event, const std::string& fields) {
  std::printf("%lld %s%s%s\n", static_cast<long long>(monotonicMs()), event.c_str(), fields.empty() ? "" : " ",
              fields.c_str());
  // Output to a pipe is buffered in blocks, so without the flush a reader would get events late
  // and in bursts.
  std::fflush(stdout);
}

std::string option(int argc, char** argv, const std::string& name, const std::string& fallback) {
  // Stops one short of the end so that `argv[i + 1]` exists; a name given last, without a value,
  // yields the fallback. The first match wins.
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == "--" + name) return argv[i + 1];
  }
  return fallback;
}

std::string throughProxy(std::string url, const std::string& fromPort, const std::string& to) {
  if (fromPort.empty() || to.empty()) return url;
  const std::string needle = "127.0.0.1:" + fromPort + "/";
  const auto at = url.find(needle);
  if (at != std::string::npos) url.replace(at, needle.size(), to + "/");
  return url;
}

std::string lastSmsCode(const std::string& outbox, const std::string& lineNumber) {
  const std::string prefix = "+86 " + lineNumber + " ";
  std::string code;
  std::ifstream in(outbox);
  for (std::string l; std::getline(in, l);) {
    // Later lines overwrite earlier ones, so the last match in the file wins. The space ending the
    // prefix keeps a longer number that starts the same from matching. A file that can't be opened
    // gives an empty code.
    if (l.rfind(prefix, 0) == 0) code = l.substr(prefix.size());
  }
  return code;
}

SoakClient::SoakClient(const std::string& folder, const std::string& origin) {
  (void)foundation::createDirectories(folder);
  // Acts on a shared object, as do the steps below, so a second SoakClient in the process replaces
  // the settings of the first.
  foundation::DataRoot::shared().setRoot(folder);
  // Only warnings and errors reach the client's log file.
  foundation::setLogSink([](foundation::LogLevel level, std::string_view component, std::string_view message) {
    if (level < foundation::LogLevel::Warning) return;
    // A string_view need not end in a null byte, so the lengths are passed along.
    std::fprintf(stderr, "%lld [%.*s] %.*s\n", static_cast<long long>(monotonicMs()), int(component.size()),
                 component.data(), int(message.size()), message.data());
  });
  if (const char* source = std::getenv("KWL_SOURCE_DIR")) {
    KWLResourceBundle::setResourcesDirectory(std::string(source) + "/resources");
  }
  const std::string path = folder + "/config.json";
  // `origin` is pasted into the JSON as it stands, so it must contain no quote or backslash.
  const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001"}},)"
                           R"("info_plist": {"CFBundleName": "kwl", "CFBundleShortVersionString": "2.3.4", "CFBundleVersion": "77"},)"
                           R"("servers": {"domestic": {"production": ")" + origin + R"("}}})";
  (void)foundation::writeFileAtomically(path, text);
  KWLConfigurationFile::shared().load(path);
  KWLInfoPlistManager::reloadForTesting();
  foundation::RunLoop::main();
}

bool SoakClient::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return foundation::RunLoop::main().runUntil(done, timeout);
}

bool SoakClient::finishRequested() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // A zero timeout makes this a check that never blocks. An open but silent input gives false; a
  // closed one is reported as ready and read then returns 0. Waiting input is consumed a byte per
  // call and doesn't count as a request to finish.
  if (poll(&p, 1, 0) <= 0) return false;
  char c;
  return read(STDIN_FILENO, &c, 1) <= 0;
}

CallResult SoakClient::call(const std::string& operation, Value body, std::chrono::milliseconds timeout) {
  if (!sessionKey_.empty()) body["session_key"] = sessionKey_;
  // Held by shared pointers because a callback might still run after a timeout has returned from
  // here; references to locals would then dangle.
  auto done = std::make_shared<bool>(false);
  auto result = std::make_shared<CallResult>();
  auto request = KWLNetworkingManager::postRequestWithPath(
      "/api/v4/" + operation, body,
      [done, result](const Value& reply) {
        result->ok = true;
        result->reply = reply;
        *done = true;
      },
      [done, result](const net::HttpError& e) {
        result->error = e.hasResponse() ? "HTTP " + std::to_string(e.statusCode()) + " " + e.body.substr(0, 200)
                                        : "network: " + e.message;
        *done = true;
      });
  if (!pumpUntil([&] { return *done; }, timeout)) {
    // The error is set after the cancel, so the timeout text is the one that stands.
    if (request) request->cancel();
    result->error = "no answer in time";
  }
  return *result;
}

bool SoakClient::signIn(const std::string& lineNumber, const std::string& smsOutbox) {
  // Tested only between rounds: one begun at 59 s can still spend 15 s in each of its two calls.
  const auto deadline = monotonicMs() + 60'000;
  while (monotonicMs() < deadline) {
    const Value phone = {{"calling_code", "86"}, {"line_number", lineNumber}};
    if (!call("sendVerificationCode", phone).ok) {
      // A condition that is never true makes this a pause during which the run loop still works.
      pumpUntil([] { return false; }, std::chrono::seconds(1));
      continue;
    }
    Value login = phone;
    // Read only after the server accepted the request, to pick up the code of this round. An empty
    // or outdated code just fails the login, and the next round asks for a new one.
    login["code"] = lastSmsCode(smsOutbox, lineNumber);
    const CallResult reply = call("login", login);
    // Both pointers reach into `reply`, which must outlive them; each is null when its path is
    // absent.
    const Value* me = foundation::findPath(reply.reply, "data.me");
    const Value* key = foundation::findPath(reply.reply, "data.session_key");
    if (reply.ok && me && me->is_object() && key && key->is_string()) {
      userId_ = me->value("id", std::int64_t(0));
      sessionKey_ = key->get<std::string>();
      KWLUtility::loginSuccess(KWLBaseModel::objectWithKeyValues<KWLUser>(*me), sessionKey_);
      // A user without a positive id ends the attempt with false, with no further round.
      return userId_ > 0;
    }
    pumpUntil([] { return false; }, std::chrono::seconds(1));
  }
  return false;
}

}  // namespace soak
