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
//   build-release/bench/server_read_bench/server_read_bench [rounds=10] [seconds=20] [popular|rank|silent]
// ("popular" times the popular pages only, for profiling them alone.)
//   rank: a database of 2,000,000 likes over a year (2,000 broadcasters, 200 likers), made
//     by a server of the schema before the kept like totals and then opened by this one (its
//     start-up fills them): the start, page 1 and page 2 of each period's most-loved board
//     (rounds x 20 each; median, 99th percentile), another user's readMe while four clients
//     read the year board flat out, and a like row's write with the totals kept beside a
//     comment row's.
//   silent: a cover original of some 4.7 MB asked by a new connection from 127.0.0.2 ten
//     times a second for `seconds` (a 4 KiB receive buffer, nothing ever read), while a
//     second user on 127.0.0.1 times readMe every 10 ms: its median, 99th percentile and
//     failures, the process's peak memory, and how long the stop takes afterwards.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "server/app/ServerApp.h"
#include "server/core/Database.h"
#include "server/core/Schema.h"
#include "server/core/Secrets.h"
#include "server/pictures/PhotoImages.h"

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

// One user and a session of theirs; the session key, empty on failure.
std::string seedUser(sqlite3* db, const std::string& name) {
  sqlite3_stmt* user = nullptr;
  sqlite3_stmt* session = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO users (username, bio, created_ms) VALUES (?, '', 0)", -1, &user, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO sessions (key_hash, user_id, created_ms, expires_ms) VALUES (?, ?, 0, ?)", -1,
                     &session, nullptr);
  sqlite3_bind_text(user, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  const bool made = sqlite3_step(user) == SQLITE_DONE;
  const auto id = sqlite3_last_insert_rowid(db);
  const std::string key = kwlserver::Secrets::randomHex(16);
  const std::string hash = kwlserver::Secrets::hash(key);
  sqlite3_bind_text(session, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(session, 2, id);
  sqlite3_bind_int64(session, 3, wallMs() + 86'400'000);
  const bool opened = made && sqlite3_step(session) == SQLITE_DONE;
  sqlite3_finalize(user);
  sqlite3_finalize(session);
  return opened ? key : std::string();
}

// The rank boards at 2,000,000 likes.
int rankScale(const std::string& folder, int rounds) {
  constexpr int kLikes = 2'000'000, kBroadcasters = 2000, kLikers = 200;
  constexpr int kBeforeKeptTotals = 26;
  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  std::filesystem::create_directories(options.dataDir);
  const std::string path = options.dataDir + "/kwl-server.sqlite";
  {
    std::string error;
    auto db = kwlserver::Database::open(path, &error);
    if (!db || !kwlserver::Schema::migrateTo(*db, kBeforeKeptTotals, &error)) {
      std::fprintf(stderr, "server_read_bench: %s\n", error.c_str());
      return 1;
    }
  }
  std::vector<std::string> keys;
  {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
    exec(db, "BEGIN");
    for (int i = 0; i < kBroadcasters + kLikers; ++i) keys.push_back(seedUser(db, "用户" + std::to_string(i)));
    sqlite3_stmt* live = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO broadcasts (user_id, status, credential_hash, created_ms) VALUES (?, 'stopped', 'x', 0)",
                       -1, &live, nullptr);
    for (int i = 1; i <= kBroadcasters; ++i) {
      sqlite3_bind_int64(live, 1, i);
      sqlite3_step(live);
      sqlite3_reset(live);
    }
    sqlite3_stmt* like = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO activities (broadcast_id, user_id, kind, color_no, created_ms, n_likes) "
                       "VALUES (?, ?, 'like', 0, ?, ?)",
                       -1, &like, nullptr);
    const std::int64_t now = wallMs();
    const std::int64_t year = 365LL * 86'400'000;
    for (int i = 0; i < kLikes; ++i) {
      sqlite3_bind_int64(like, 1, 1 + (i * 7919LL) % kBroadcasters);
      sqlite3_bind_int64(like, 2, kBroadcasters + 1 + (i * 31LL) % kLikers);
      sqlite3_bind_int64(like, 3, now - year + year * i / kLikes);
      sqlite3_bind_int64(like, 4, 1 + i % 3);
      sqlite3_step(like);
      sqlite3_reset(like);
    }
    sqlite3_finalize(like);
    sqlite3_finalize(live);
    const bool ok = exec(db, "COMMIT");
    sqlite3_close(db);
    if (!ok) return 1;
  }
  kwlserver::ServerApp server(options);
  std::string error;
  const auto starting = Clock::now();
  if (!server.start(&error)) {
    std::fprintf(stderr, "server_read_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  std::printf("start with the like totals filled from %d likes: %.0f ms\n", kLikes, msSince(starting));
  auto http = bench::keptAliveClient(server.origin());
  for (const char* duration : {"hour", "day", "week", "month", "year"}) {
    for (const char* page : {"", "?page=2"}) {
      std::vector<double> times;
      std::size_t listed = 0;
      for (int i = 0; i < rounds * 20; ++i) {
        const auto start = Clock::now();
        const std::string reply =
            bench::okBody(*http, "getMostLovedUsers", {{"session_key", keys.back()}, {"duration", duration}}, page);
        times.push_back(msSince(start));
        if (i == 0) {
          const auto json = nlohmann::json::parse(reply, nullptr, false);
          listed = json.is_object() ? json["data"]["users"].size() : 0;
        }
      }
      const auto f = bench::latenciesOf(times);
      std::printf("most-loved board, %-5s %s: median %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu listed; %zu calls; %s)\n",
                  duration, *page ? "page 2" : "page 1", f.median, f.p99, f.max, listed, f.count,
                  bench::machineState().c_str());
    }
  }
  {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
      readers.emplace_back([&, r] {
        auto mine = bench::keptAliveClient(server.origin());
        while (!stop) bench::okBody(*mine, "getMostLovedUsers", {{"session_key", keys[static_cast<std::size_t>(r)]}, {"duration", "year"}});
      });
    }
    std::vector<double> times;
    long failed = 0;
    for (int i = 0; i < rounds * 50; ++i) {
      const auto start = Clock::now();
      if (bench::okBody(*http, "readMe", {{"session_key", keys.back()}}).empty()) ++failed;
      times.push_back(msSince(start));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    for (auto& t : readers) t.join();
    const auto f = bench::latenciesOf(times);
    std::printf("readMe while 4 clients read the year board flat out: median %6.2f ms  p99 %6.2f ms  max %6.2f ms  "
                "(%ld failed; %zu calls; %s)\n",
                f.median, f.p99, f.max, failed, f.count, bench::machineState().c_str());
  }
  {
    // For comparison: the same boards summed from every like row, as they were read before.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT b.user_id AS entry, SUM(a.n_likes) AS amount FROM activities a JOIN broadcasts b ON b.id = "
                       "a.broadcast_id WHERE a.kind = 'like' AND a.created_ms >= ? AND a.user_id != b.user_id "
                       "GROUP BY b.user_id ORDER BY amount DESC, entry LIMIT 21",
                       -1, &scan, nullptr);
    for (const auto& [name, spanMs] : {std::pair<const char*, std::int64_t>{"hour", 3'600'000},
                                       std::pair<const char*, std::int64_t>{"year", 365LL * 86'400'000}}) {
      std::vector<double> times;
      for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        sqlite3_bind_int64(scan, 1, wallMs() - spanMs);
        while (sqlite3_step(scan) == SQLITE_ROW) {
        }
        sqlite3_reset(scan);
        times.push_back(msSince(start));
      }
      const auto f = bench::latenciesOf(times);
      std::printf("the %s board's query summed from every like row instead: median %7.1f ms (3 runs)\n", name, f.median);
    }
    sqlite3_finalize(scan);
    sqlite3_close(db);
  }
  {
    // A like row's write (the trigger keeps the totals) beside a comment row's (no trigger).
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 5000);
    for (const char* kind : {"like", "comment"}) {
      const std::string sql = std::string("INSERT INTO activities (broadcast_id, user_id, kind, created_ms) VALUES (?, ?, '") +
                              kind + "', ?)";
      sqlite3_stmt* row = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &row, nullptr);
      exec(db, "BEGIN");
      const auto start = Clock::now();
      constexpr int kRows = 20000;
      for (int i = 0; i < kRows; ++i) {
        sqlite3_bind_int64(row, 1, 1 + i % kBroadcasters);
        sqlite3_bind_int64(row, 2, kBroadcasters + 1 + i % kLikers);
        sqlite3_bind_int64(row, 3, wallMs());
        sqlite3_step(row);
        sqlite3_reset(row);
      }
      const double ms = msSince(start);
      exec(db, "COMMIT");
      sqlite3_finalize(row);
      std::printf("a %s row written: %.1f us each (%d in one transaction)\n", kind, ms * 1000 / kRows, kRows);
    }
    sqlite3_close(db);
  }
  server.stop();
  return 0;
}

long peakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Silent readers of a large cover original, from one address, while another user calls readMe.
int silentReaders(const std::string& folder, int seconds) {
  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  kwlserver::ServerApp server(options);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "server_read_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  std::string key;
  {
    sqlite3* db = nullptr;
    if (sqlite3_open(server.databasePath().c_str(), &db) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 5000);
    key = seedUser(db, "第二个用户");
    sqlite3_close(db);
  }
  // Noise compresses badly: some 4.7 MB at 2560 x 2560.
  std::vector<unsigned char> rgb(2560 * 2560 * 3);
  std::uint32_t seed = 7;
  for (auto& v : rgb) v = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
  const auto jpeg = kwlserver::PhotoImages::encodeJpeg(rgb, 2560, 2560, 80);
  if (!jpeg || key.empty()) return 1;
  std::filesystem::create_directories(options.dataDir + "/covers");
  std::ofstream(options.dataDir + "/covers/77.jpg", std::ios::binary) << *jpeg;
  std::printf("cover original: %zu bytes; RSS peak before: %ld kB\n", jpeg->size(), peakMemoryKb());

  std::atomic<bool> stop{false};
  std::atomic<long> opened{0}, refusedConnect{0};
  std::vector<int> sockets;
  std::thread attacker([&] {
    const std::string ask = "GET /uploads/covers/77-1.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    auto next = Clock::now();
    while (!stop) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int small = 4096;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      sockaddr_in local{}, remote{};
      local.sin_family = remote.sin_family = AF_INET;
      inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
      inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
      remote.sin_port = htons(static_cast<std::uint16_t>(server.port()));
      if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
          connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
          send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
        ++opened;
        sockets.push_back(fd);
      } else {
        ++refusedConnect;
        close(fd);
      }
      next += std::chrono::milliseconds(100);
      std::this_thread::sleep_until(next);
    }
  });
  auto http = bench::keptAliveClient(server.origin(), 30);
  std::vector<double> times;
  long failed = 0;
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    const auto start = Clock::now();
    if (bench::okBody(*http, "readMe", {{"session_key", key}}).empty()) ++failed;
    times.push_back(msSince(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  attacker.join();
  const auto f = bench::latenciesOf(times);
  std::printf("readMe beside %ld silent readers of the original (10 a second for %d s; %ld not connected): median "
              "%6.2f ms  p99 %6.2f ms  max %7.2f ms  (%ld failed; %zu calls; RSS peak %ld kB; %s)\n",
              opened.load(), seconds, refusedConnect.load(), f.median, f.p99, f.max, failed, f.count, peakMemoryKb(),
              bench::machineState().c_str());
  const auto stopping = Clock::now();
  server.stop();
  std::printf("stop with the silent readers still connected: %.0f ms\n", msSince(stopping));
  for (int fd : sockets) close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 20;
  const std::string mode = argc > 3 ? argv[3] : "";
  const bool popularOnly = mode == "popular";
  std::printf("%s\n", bench::machineLine().c_str());
  const std::string folder =
      std::filesystem::temp_directory_path().string() + "/kwl-server-read-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  if (mode == "rank" || mode == "silent") {
    const int status = mode == "rank" ? rankScale(folder, rounds) : silentReaders(folder, seconds);
    std::printf("%s\n", bench::machineLine().c_str());
    std::filesystem::remove_all(folder);
    return status;
  }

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
