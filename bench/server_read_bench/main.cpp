// kwl-server's read paths on loopback. The server runs in this process (API only, no ingest,
// no messaging) on a temporary database seeded with 10,000 live broadcasts of as many users
// and, in the busiest room, 2,000 past comments; 200 more users are signed in.
//   popular page: a signed getPopularBroadcasts of 20, its first and its 250th page, timed
//     from the POST to the reply's last byte on a kept-alive connection (rounds x 20 each):
//     median and 99th percentile.
//   room poll: 20 and then 200 viewers in one room, each on its own connection and thread,
//     calling getBroadcastActivities with the server's cursor at the pace the server sets
//     (n_next_fetch_ms), while 5 members comment and like in the room (10 writes a second
//     together): each poll's time (median, 99th percentile), the polls answered and the
//     process's CPU over the run. Then the same viewers polling flat out (no pause), which
//     shows how many polls a second the server answers side by side.
// Each figure is printed with the machine's load (the machine may be shared).
// Run by hand; a release build (-DCMAKE_BUILD_TYPE=Release -DKWL_SANITIZE=OFF) for figures:
//   build-release/bench/server_read_bench/server_read_bench [rounds=10] [seconds=20] [popular]
// ("popular" times the popular pages only, for profiling them alone.)
#include <httplib.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "server/Secrets.h"
#include "server/ServerApp.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::wallMs;
constexpr int kBroadcasts = 10000;
constexpr int kViewers = 200;
constexpr int kPastComments = 2000;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Users 1..kBroadcasts each live; users after them are the viewers, each with a session.
bool seed(const std::string& database, std::vector<std::string>* sessionKeys) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 5000);
  exec(db, "BEGIN");
  sqlite3_stmt* user = nullptr;
  sqlite3_stmt* live = nullptr;
  sqlite3_stmt* session = nullptr;
  sqlite3_stmt* comment = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO users (username, bio, created_ms) VALUES (?, '', 0)", -1, &user, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO broadcasts (user_id, title, status, publishing, credential_hash, created_ms, "
                     "started_ms, last_ping_ms, n_watching_now, n_gift_bars) VALUES (?, ?, 'live', 1, 'x', ?, ?, ?, ?, ?)",
                     -1, &live, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO sessions (key_hash, user_id, created_ms, expires_ms) VALUES (?, ?, 0, ?)", -1,
                     &session, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO activities (broadcast_id, user_id, kind, type, body, created_ms) "
                     "VALUES (1, ?, 'comment', 'text', ?, ?)",
                     -1, &comment, nullptr);
  const std::int64_t now = wallMs();
  for (int i = 0; i < kBroadcasts + kViewers; ++i) {
    const std::string name = (i < kBroadcasts ? "主播" : "观众") + std::to_string(i);
    sqlite3_bind_text(user, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(user);
    sqlite3_reset(user);
    const auto id = sqlite3_last_insert_rowid(db);
    if (i >= kBroadcasts) {
      const std::string key = kwlserver::Secrets::randomHex(16);
      const std::string hash = kwlserver::Secrets::hash(key);
      sqlite3_bind_text(session, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(session, 2, id);
      sqlite3_bind_int64(session, 3, now + 86'400'000);
      sqlite3_step(session);
      sqlite3_reset(session);
      sessionKeys->push_back(key);
      continue;
    }
    const std::string title = "直播 " + std::to_string(i);
    sqlite3_bind_int64(live, 1, id);
    sqlite3_bind_text(live, 2, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(live, 3, now - i * 1000);
    sqlite3_bind_int64(live, 4, now - i * 1000);
    sqlite3_bind_int64(live, 5, now + 3'600'000);  // no broadcast goes idle during the run
    // Broadcast 1 is the busiest room, first on the popular page.
    sqlite3_bind_int64(live, 6, i == 0 ? 10'000 : (i * 7919) % 500);
    sqlite3_bind_int64(live, 7, (i * 104729) % 3000);
    sqlite3_step(live);
    sqlite3_reset(live);
  }
  for (int i = 0; i < kPastComments; ++i) {
    const std::string body = "评论 " + std::to_string(i);
    sqlite3_bind_int64(comment, 1, kBroadcasts + 1 + i % kViewers);
    sqlite3_bind_text(comment, 2, body.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(comment, 3, now - (kPastComments - i) * 100);
    sqlite3_step(comment);
    sqlite3_reset(comment);
  }
  for (auto* s : {user, live, session, comment}) sqlite3_finalize(s);
  const bool ok = exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

void popularPage(const std::string& origin, const std::string& key, int rounds) {
  auto http = bench::keptAliveClient(origin);
  for (std::string page : {"", "?page=250"}) {
    std::vector<double> times;
    for (int i = 0; i < rounds * 20; ++i) {
      const auto start = Clock::now();
      const std::string reply = bench::okBody(*http, "getPopularBroadcasts", {{"session_key", key}}, page);
      times.push_back(msSince(start));
      if (i == 0 && reply.find("\"broadcasts\"") == std::string::npos) {
        std::fprintf(stderr, "server_read_bench: getPopularBroadcasts%s failed\n", page.c_str());
      }
    }
    const auto f = bench::latenciesOf(times);
    std::printf("popular page of 20 (%s): median %6.2f ms  p99 %6.2f ms  (%zu calls; %s)\n",
                page.empty() ? "page 1" : "page 250", f.median, f.p99, f.count, bench::machineState().c_str());
  }
}

// `viewers` pollers in room 1 for `seconds`, paced by the server or flat out, with members
// commenting and liking beside them.
void roomPoll(const std::string& origin, const std::vector<std::string>& keys, int viewers, int seconds, bool paced) {
  std::atomic<bool> stop{false};
  std::mutex timesMutex;
  std::vector<double> times;
  std::atomic<long> failures{0};
  std::atomic<long> writes{0};
  std::vector<std::thread> threads;
  const double cpuBefore = cpuSeconds();
  const auto started = Clock::now();
  for (int v = 0; v < viewers; ++v) {
    threads.emplace_back([&, v] {
      auto http = bench::keptAliveClient(origin);
      nlohmann::json cursor;
      std::vector<double> mine;
      // Spread the first polls over one pace, as viewers come in at different times.
      if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(v * 2000 / viewers));
      while (!stop) {
        nlohmann::json body = {{"broadcast_id", 1}, {"session_key", keys[static_cast<std::size_t>(v)]}};
        if (!cursor.is_null()) body["timestamp"] = cursor;
        const auto start = Clock::now();
        const std::string reply = bench::okBody(*http, "getBroadcastActivities", body);
        mine.push_back(msSince(start));
        std::int64_t nextMs = 2000;
        const auto json = nlohmann::json::parse(reply, nullptr, false);
        if (json.is_object() && json.contains("meta")) {
          cursor = json["meta"].value("n_next_fetch_timestamp", nlohmann::json());
          nextMs = json["meta"].value("n_next_fetch_ms", std::int64_t{2000});
        } else {
          ++failures;
        }
        if (paced) {
          const auto until = Clock::now() + std::chrono::milliseconds(nextMs);
          while (!stop && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
      std::lock_guard lock(timesMutex);
      times.insert(times.end(), mine.begin(), mine.end());
    });
  }
  for (int m = 0; m < 5; ++m) {
    threads.emplace_back([&, m] {
      auto http = bench::keptAliveClient(origin);
      const std::string& key = keys[keys.size() - 1 - static_cast<std::size_t>(m)];
      for (int n = 0; !stop; ++n) {
        const bool ok = n % 2 == 0
                            ? !bench::okBody(*http, "commentOnBroadcast",
                                    {{"broadcast_id", 1}, {"session_key", key}, {"body", "评论 " + std::to_string(n)}})
                                   .empty()
                            : !bench::okBody(*http, "likeBroadcast", {{"broadcast_id", 1}, {"session_key", key}}).empty();
        if (ok) ++writes;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  const double cpu = (cpuSeconds() - cpuBefore) / wall * 100;
  const auto f = bench::latenciesOf(times);
  std::printf("room poll, %3d viewers %s: median %7.2f ms  p99 %7.2f ms  %6.1f polls/s  %ld failed  %ld writes  "
              "process CPU %.0f %%  (%s)\n",
              viewers, paced ? "at the server's pace" : "flat out            ", f.median, f.p99,
              static_cast<double>(f.count) / wall, failures.load(), writes.load(), cpu, bench::machineState().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 20;
  const bool popularOnly = argc > 3 && std::string(argv[3]) == "popular";
  std::printf("%s\n", bench::machineLine().c_str());
  const std::string folder =
      std::filesystem::temp_directory_path().string() + "/kwl-server-read-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);

  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  kwlserver::ServerApp server(options);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "server_read_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> keys;
  if (!seed(server.databasePath(), &keys)) {
    std::fprintf(stderr, "server_read_bench: seeding failed\n");
    return 1;
  }
  popularPage(server.origin(), keys.front(), rounds);
  if (!popularOnly) {
    for (int viewers : {20, kViewers}) roomPoll(server.origin(), keys, viewers, seconds, true);
    for (int viewers : {20, kViewers}) roomPoll(server.origin(), keys, viewers, seconds, false);
  }
  std::printf("%s\n", bench::machineLine().c_str());
  server.stop();
  std::filesystem::remove_all(folder);
  return 0;
}
