// Starts the kwl program headless against the fake API server and reads what it printed
// and the picture it wrote: the sign-in screen on a fresh data root, the root tab bar with a
// session stored by an earlier run.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/SignatureCheck.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

constexpr const char* kSecret = "ios:smoke-secret";

struct Run {
  int status = -1;
  std::string output;
};

// Runs the program to its end on a thread of its own while this thread serves nothing:
// the fake server answers on its own threads. A program that does not end by itself (a
// window opened by mistake) is stopped after two minutes and reports status 124.
Run runProgram(const std::string& arguments, const std::string& config, const std::string& environment = "") {
  Run run;
  const std::string command = environment + " KWL_CONFIG='" + config +
                              "' ASAN_OPTIONS=detect_leaks=0 timeout -k 5 120 '" KWL_PROGRAM "' " + arguments + " 2>&1";
  std::thread worker([&] {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  });
  worker.join();
  return run;
}

bool isPngOfWindow(const std::string& path) {
  auto bytes = foundation::readFile(path);
  if (!bytes || bytes->size() < 24 || bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  auto be32 = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes->data() + at);
    return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  };
  return be32(16) == 750 && be32(20) == 1334 && bytes->size() > 10000;
}

}  // namespace

TEST(ProgramSmoke, FreshStartShowsSignInAndStoredSessionShowsTabBar) {
  TempDataRoot scratch;
  FakeApiServer server;
  server.setGate(signatureGate(kSecret));
  server.route("/api/v4/getLoginMethods", FakeReply::json(R"({"meta": {}, "data": {"is_review": false, "tips": "hi"}})"));
  server.route("/api/v4/readMe", FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 42, "username": "tester"}}})"));
  server.route("/api/v4/getKVs", FakeReply::json(R"({"meta": {}, "data": {"kvs": {}}})"));
  server.route("/api/v4/readHeartbeat", FakeReply::json(R"({"meta": {}, "data": {}})"));
  const std::string config = scratch.path() + "/config.json";
  ASSERT_TRUE(foundation::writeFileAtomically(
                  config, std::string(R"({"variants": {"com.qtx.qtx": {"APISecretKey": ")") + kSecret +
                              R"("}}, "info_plist": {"CFBundleName": "kwl"}, "servers": {"domestic": {"production": ")" +
                              server.origin() + R"("}}})")
                  .ok());

  const std::string fresh = scratch.path() + "/fresh";
  const std::string signin = scratch.path() + "/signin.png";
  auto first = runProgram("--headless --screenshot '" + signin + "' --data-root '" + fresh + "'", config);
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("root: KWLLoginViewController"), std::string::npos) << first.output;
  EXPECT_TRUE(isPngOfWindow(signin));
  EXPECT_EQ(server.requestsTo("/api/v4/getLoginMethods").size() >= 1, true);

  // A session stored by an earlier run, in the data root the program will use.
  const std::string signedIn = scratch.path() + "/signed-in";
  foundation::DataRoot::shared().setRoot(signedIn);
  KWLConfigurationFile::shared().load(config);
  KWLInfoPlistManager::reloadForTesting();
  KWLUtility::resetForTesting();
  auto user = std::make_shared<KWLUser>();
  user->setUserID(42);
  user->setUserName(std::string("tester"));
  KWLUtility::loginSuccess(user, "smoke-session");
  const std::string tabBar = scratch.path() + "/tabbar.png";
  server.clearRequests();
  auto second = runProgram("--headless --screenshot '" + tabBar + "' --data-root '" + signedIn + "'", config);
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("root: KWLTabBarViewController"), std::string::npos) << second.output;
  EXPECT_TRUE(isPngOfWindow(tabBar));
  ASSERT_FALSE(server.requestsTo("/api/v4/readMe").empty());
  EXPECT_NE(server.requestsTo("/api/v4/readMe")[0].body.find("smoke-session"), std::string::npos);
  EXPECT_FALSE(server.requestsTo("/api/v4/readHeartbeat").empty());
  KWLUtility::resetForTesting();
  KWLConfigurationFile::shared().reset();
  KWLInfoPlistManager::reloadForTesting();
}

// The command line: help and version print and exit, anything unknown or a bundle
// identifier that is not a reverse-DNS name is refused with status 2 before the program
// touches its data root. No row reaches the window (there is no display here).
TEST(ProgramSmoke, CommandLineIsCheckedBeforeAnythingStarts) {
  TempDataRoot scratch;
  const std::string xdg = scratch.path() + "/xdg";
  const std::string environment = "XDG_DATA_HOME='" + xdg + "'";
  struct Row {
    const char* name;
    std::string arguments;
    std::string environment;
    int status;
    std::vector<std::string> says;
  };
  const std::vector<Row> rows = {
      {"help", "--help", "", 0, {"usage: kwl", "--bundle-id ID", "--headless", "--version"}},
      {"version", "--version", "", 0, {"kwl "}},
      {"unknown option", "--frobnicate", "", 2, {"unknown option \"--frobnicate\"", "usage: kwl"}},
      {"a stray word", "headless", "", 2, {"unknown option \"headless\""}},
      {"missing value", "--data-root", "", 2, {"--data-root needs a value"}},
      {"bundle id climbing out of the data root", "--bundle-id 'x/../../y'", "", 2, {"is not a bundle identifier"}},
      {"bundle id of dots", "--bundle-id=..", "", 2, {"is not a bundle identifier"}},
      {"bad bundle id from the environment", "--headless --screenshot x.png", "KWL_BUNDLE_ID='../../y'", 2,
       {"$KWL_BUNDLE_ID"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = runProgram(row.arguments, "/nonexistent/config.json", environment + " " + row.environment);
    EXPECT_EQ(run.status, row.status) << run.output;
    for (const auto& text : row.says) EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    EXPECT_EQ(run.output.find("data root:"), std::string::npos) << "started anyway:\n" << run.output;
  }
  EXPECT_FALSE(foundation::fileExists(xdg)) << "nothing may be written for a refused command line";
  EXPECT_FALSE(foundation::fileExists(scratch.path() + "/y"));
}

// Push and configuration files are read no further than their bound: an endless file is a
// clear error (the push) or a configuration without keys (the program runs on), never an
// allocation that ends the program.
TEST(ProgramSmoke, EndlessPushAndConfigurationFilesAreRefusedAtTheirBound) {
  TempDataRoot scratch;
  const std::string root = scratch.path() + "/root", shot = scratch.path() + "/shot.png";
  auto push = runProgram("--headless --screenshot '" + shot + "' --data-root '" + root + "' --push /dev/zero",
                         "/nonexistent/config.json");
  EXPECT_EQ(push.status, 1) << push.output;
  EXPECT_NE(push.output.find("/dev/zero is larger than 33554432 bytes"), std::string::npos) << push.output;
  auto config = runProgram("--headless --screenshot '" + shot + "' --data-root '" + root + "'", "/dev/zero");
  EXPECT_EQ(config.status, 0) << config.output;
  EXPECT_NE(config.output.find("/dev/zero is larger than 33554432 bytes"), std::string::npos) << config.output;
  EXPECT_NE(config.output.find("running without configured keys"), std::string::npos) << config.output;
}

// SIGTERM and SIGINT during start-up, while the server holds every request unanswered, end
// the program through its orderly end with status 0, as they do once the window is open.
TEST(ProgramSmoke, SignalsDuringStartUpEndInOrderWithStatusZero) {
  TempDataRoot scratch;
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    // A server of its own each time, that takes connections and never answers.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 64), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string origin = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const std::string config = scratch.path() + "/config-" + std::to_string(signal) + ".json";
    ASSERT_TRUE(foundation::writeFileAtomically(
                    config, std::string(R"({"variants": {"com.qtx.qtx": {"APISecretKey": ")") + kSecret +
                                R"("}}, "servers": {"domestic": {"production": ")" + origin + R"("}}})")
                    .ok());
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const std::string root = scratch.path() + "/root-" + std::to_string(signal);
    const pid_t child = fork();
    if (child == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      setenv("KWL_CONFIG", config.c_str(), 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execl(KWL_PROGRAM, KWL_PROGRAM, "--headless", "--screenshot", (root + ".png").c_str(), "--data-root",
            root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // Start-up is under way once the program's first request reached the server, which
    // then holds it unanswered.
    pollfd incoming{listener, POLLIN, 0};
    ASSERT_EQ(poll(&incoming, 1, 60000), 1) << "no request came";
    const int held = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::string output;
    char buffer[4096];
    kill(child, signal);
    while (true) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, std::size_t(n));
    }
    close(out[0]);
    if (held >= 0) close(held);
    close(listener);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << output;
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    }
    EXPECT_NE(output.find("asked to end during start-up"), std::string::npos) << output;
  }
}

}  // namespace kwltest
