// One user floods another with texts through kwl-server (sendMessage, relayed by the back
// end's account to a real Prosody on loopback, the receiver away so Prosody keeps them),
// from 4 connections at once, while a third user follows and unfollows someone flat out.
// Printed: how many texts were taken (200) and refused (429 past the minute's bound), the
// growth of the server's database and of Prosody's data over the flood, and each followUser's
// time from the POST to the reply's last byte on a kept-alive connection (median, 99th
// percentile, largest), before the flood and during it.
// Run by hand; a release build (-DCMAKE_BUILD_TYPE=Release -DKWL_SANITIZE=OFF) for figures:
//   build-rel/bench/chat_flood_bench/chat_flood_bench [texts=1500] [characters=2000]
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "server/app/ServerApp.h"
#include "server/core/Secrets.h"
#include "server/xmpp/ChatService.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::wallMs;

// Users 1..3 with a session each (flooder, receiver, follower) and user 4, who is followed.
bool seed(const std::string& database, std::vector<std::string>* keys) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 5000);
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (int i = 1; i <= 4; ++i) {
    const std::string user = "INSERT INTO users (username, bio, created_ms) VALUES ('user" + std::to_string(i) + "', '', 0)";
    ok = ok && sqlite3_exec(db, user.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (i == 4) break;
    const std::string key = kwlserver::Secrets::randomHex(16);
    const std::string session = "INSERT INTO sessions (key_hash, user_id, created_ms, expires_ms) VALUES ('" +
                                kwlserver::Secrets::hash(key) + "', " + std::to_string(sqlite3_last_insert_rowid(db)) +
                                ", 0, " + std::to_string(wallMs() + 86'400'000) + ")";
    ok = ok && sqlite3_exec(db, session.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    keys->push_back(key);
  }
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

int call(httplib::Client& http, const std::string& operation, const nlohmann::json& body) {
  return bench::signedCall(http, operation, body).status;
}

std::uintmax_t folderBytes(const std::string& folder) {
  std::uintmax_t total = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  }
  return total;
}

void print(const char* what, std::vector<double> times) {
  if (times.empty()) return;
  const auto f = bench::latenciesOf(std::move(times));
  std::printf("followUser %s: median %6.2f ms  p99 %6.2f ms  largest %6.2f ms  (%zu calls; %s)\n", what, f.median,
              f.p99, f.max, f.count, bench::machineState().c_str());
}

// followUser / unfollowUser of user 4 by `key` until `stop`; the follows' times.
std::vector<double> follow(const std::string& origin, const std::string& key, const std::atomic<bool>& stop,
                           int atLeast) {
  auto http = bench::keptAliveClient(origin);
  std::vector<double> times;
  for (int i = 0; !stop || i < atLeast; ++i) {
    const auto start = Clock::now();
    call(*http, "followUser", {{"session_key", key}, {"user_id", 4}});
    times.push_back(msSince(start));
    call(*http, "unfollowUser", {{"session_key", key}, {"user_id", 4}});
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int texts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1500;
  const int characters = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
  std::printf("%s\n", bench::machineLine().c_str());
  const std::string folder =
      std::filesystem::temp_directory_path().string() + "/kwl-chat-flood-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  options.startChat = true;
  kwlserver::ServerApp server(options);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "chat_flood_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> keys;
  if (!seed(server.databasePath(), &keys)) {
    std::fprintf(stderr, "chat_flood_bench: seeding failed\n");
    return 1;
  }
  while (!server.chat()->bridgeReady()) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  std::atomic<bool> stop{true};
  print("alone", follow(server.origin(), keys[2], stop, 200));

  const std::string body = [&] {
    std::string text;
    for (int i = 0; i < characters; ++i) text += "字";
    return text;
  }();
  const auto databaseBefore = folderBytes(options.dataDir) - folderBytes(options.dataDir + "/chat");
  const auto chatBefore = folderBytes(options.dataDir + "/chat/data");
  std::atomic<int> taken{0}, refused{0}, other{0}, next{0};
  stop = false;
  std::thread follower([&] { print("during the flood", follow(server.origin(), keys[2], stop, 0)); });
  const auto started = Clock::now();
  std::vector<std::thread> flooders;
  for (int t = 0; t < 4; ++t) {
    flooders.emplace_back([&] {
      auto http = bench::keptAliveClient(server.origin());
      while (next++ < texts) {
        const int status =
            call(*http, "sendMessage",
                 {{"session_key", keys[0]}, {"type", "one_to_one"}, {"body", body}, {"to_user_id", 2}});
        (status == 200 ? taken : status == 429 ? refused : other)++;
      }
    });
  }
  for (auto& t : flooders) t.join();
  const double floodMs = msSince(started);
  stop = true;
  follower.join();
  std::printf("flood: %d texts of %d characters in %.0f ms: %d taken, %d refused (429), %d other\n", texts, characters,
              floodMs, taken.load(), refused.load(), other.load());
  std::printf("growth: server database %+.1f KB, Prosody's data %+.1f KB\n",
              (static_cast<double>(folderBytes(options.dataDir) - folderBytes(options.dataDir + "/chat")) -
               static_cast<double>(databaseBefore)) / 1024.0,
              (static_cast<double>(folderBytes(options.dataDir + "/chat/data")) - static_cast<double>(chatBefore)) /
                  1024.0);
  std::printf("%s\n", bench::machineLine().c_str());
  server.stop();
  std::filesystem::remove_all(folder);
  return 0;
}
