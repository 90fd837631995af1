// What one user flooding any one operation does to another user's calls, for every operation
// the router registers (its own list, read from an in-process server's ApiRouter), against a
// release kwl-server run as a child process on 127.0.0.1 (with its nginx and Prosody), on a
// back end of 100,000 users and 2,000,000 activity rows written into its database while it is
// stopped (the users joined over a year, a quarter of them within the last week, with likes,
// spent bars and follows; 20,000 stopped broadcasts holding the activities).
// For each operation, one signed-in user calls it back to back on 32 kept-alive connections from
// 127.0.0.1 for `--seconds`, with one body that names what most operations ask (a user, a
// broadcast, a photo, a text, ...); meanwhile a second user, from 127.0.0.2, calls readMe every
// 20 ms and followUser every 100 ms. A row gives the attacker's answers, the time each call held
// the database's writer lock (from the server's log: "held T ms"; "-" when no call took it: it
// read on a snapshot, or was refused there before its first write), and the victim's median
// and 99th percentile.
// Goal: every row's victim p99 under 100 ms.
// Run by hand, from a build without sanitizers:
//   build-rel/bench/lock_share_bench/lock_share_bench [--server PATH] [--seconds 2] [--ops a,b,...]
//       [--users 100000] [--activities 2000000] [--data DIR]
// --data keeps the seeded back end in DIR and uses it again on the next run.
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "server/app/ServerApp.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

namespace {

using bench::Clock;
using bench::msSince;
using nlohmann::json;
constexpr const char* kCode = "246810";
constexpr const char* kVictimAddress = "127.0.0.2";
constexpr int kAttackConnections = 32;
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

struct Options {
  std::string server;
  double seconds = 2;
  std::set<std::string> ops;  // empty: all
  int users = 100000;
  int activities = 2000000;
  std::string data;
};

// The registered operations, from the router of a server started in this process.
std::vector<std::string> registeredOperations(const std::string& folder) {
  kwlserver::ServerApp app(bench::serverOptions(folder));
  std::string error;
  if (!app.start(&error)) {
    std::fprintf(stderr, "lock_share_bench: the in-process server did not start: %s\n", error.c_str());
    return {};
  }
  auto ops = app.operations();
  app.stop();
  return ops;
}

bool exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::fprintf(stderr, "lock_share_bench: %s: %s\n", sql.substr(0, 80).c_str(), message ? message : "?");
  sqlite3_free(message);
  return false;
}

// Runs `sql` once per row `bind` fills (it returns false to stop).
template <typename Bind>
bool insertRows(sqlite3* db, const char* sql, int rows, Bind bind) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "lock_share_bench: %s: %s\n", sql, sqlite3_errmsg(db));
    return false;
  }
  for (int i = 0; i < rows; ++i) {
    bind(statement, i);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT) {
      std::fprintf(stderr, "lock_share_bench: %s: %s\n", sql, sqlite3_errmsg(db));
      sqlite3_finalize(statement);
      return false;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  sqlite3_finalize(statement);
  return true;
}

// The back end's rows, written while the server is stopped.
bool seed(const std::string& path, int users, int activities) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  std::mt19937_64 random(91);
  const std::int64_t now = bench::wallMs();
  const int broadcasts = std::max(1, activities / 100);
  const auto user = [&] { return static_cast<std::int64_t>(1 + random() % static_cast<std::uint64_t>(users)); };
  bool ok = exec(db, "PRAGMA synchronous = OFF; BEGIN");
  // Users 1 to `users`; the attacker and the victim sign in after them.
  ok = ok && insertRows(db, "INSERT INTO users (id, username, created_ms, n_like_received, n_like_countable) "
                            "VALUES (?, ?, ?, ?, ?)",
                        users, [&](sqlite3_stmt* s, int i) {
                          const std::string name = "u" + std::to_string(i);
                          // A quarter joined within the last week, the rest over the year before.
                          const std::int64_t age = i % 4 == 0 ? static_cast<std::int64_t>(random() % (7 * kDayMs))
                                                              : static_cast<std::int64_t>(random() % (365 * kDayMs));
                          const std::int64_t likes = static_cast<std::int64_t>(random() % 1000) * (random() % 50 ? 1 : 100);
                          sqlite3_bind_int64(s, 1, 1 + i);
                          sqlite3_bind_text(s, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                          sqlite3_bind_int64(s, 3, now - age);
                          sqlite3_bind_int64(s, 4, likes);
                          sqlite3_bind_int64(s, 5, likes);
                        });
  ok = ok && insertRows(db, "INSERT INTO balance_entries (user_id, delta, reason, created_ms) VALUES (?, ?, 'gift', ?)",
                        users * 3, [&](sqlite3_stmt* s, int i) {
                          sqlite3_bind_int64(s, 1, 1 + i / 3);
                          sqlite3_bind_int64(s, 2, -static_cast<std::int64_t>(1 + random() % 400));
                          sqlite3_bind_int64(s, 3, now - static_cast<std::int64_t>(random() % (365 * kDayMs)));
                        });
  ok = ok && insertRows(db, "INSERT OR IGNORE INTO follows (follower_id, followee_id, created_ms) VALUES (?, ?, ?)",
                        users * 3, [&](sqlite3_stmt* s, int) {
                          sqlite3_bind_int64(s, 1, user());
                          sqlite3_bind_int64(s, 2, user());
                          sqlite3_bind_int64(s, 3, now - static_cast<std::int64_t>(random() % (365 * kDayMs)));
                        });
  ok = ok && insertRows(db, "INSERT INTO broadcasts (user_id, title, status, credential_hash, created_ms, started_ms, "
                            "stopped_ms, n_likes) VALUES (?, 'b', 'stopped', 'x', ?, ?, ?, ?)",
                        broadcasts, [&](sqlite3_stmt* s, int) {
                          const std::int64_t at = now - static_cast<std::int64_t>(random() % (365 * kDayMs));
                          sqlite3_bind_int64(s, 1, user());
                          sqlite3_bind_int64(s, 2, at);
                          sqlite3_bind_int64(s, 3, at);
                          sqlite3_bind_int64(s, 4, at + 3600 * 1000);
                          sqlite3_bind_int64(s, 5, static_cast<std::int64_t>(random() % 5000));
                        });
  ok = ok && insertRows(db, "INSERT INTO activities (broadcast_id, user_id, kind, body, created_ms) VALUES (?, ?, ?, ?, ?)",
                        activities, [&](sqlite3_stmt* s, int) {
                          const bool like = random() % 10 == 0;
                          sqlite3_bind_int64(s, 1, 1 + static_cast<std::int64_t>(random() % broadcasts));
                          sqlite3_bind_int64(s, 2, user());
                          sqlite3_bind_text(s, 3, like ? "like" : "comment", -1, SQLITE_STATIC);
                          sqlite3_bind_text(s, 4, like ? "" : "a comment", -1, SQLITE_STATIC);
                          sqlite3_bind_int64(s, 5, now - static_cast<std::int64_t>(random() % (365 * kDayMs)));
                        });
  ok = ok && exec(db, "UPDATE broadcasts SET n_comments = n_likes; COMMIT; PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  return ok;
}

struct User {
  std::int64_t id = 0;
  std::string key;
};

std::unique_ptr<httplib::Client> client(const std::string& origin, const char* from = nullptr) {
  auto http = bench::keptAliveClient(origin, 60);
  http->set_connection_timeout(10, 0);
  if (from) http->set_interface(from);
  return http;
}

User signIn(const std::string& origin, const std::string& lineNumber, const char* from = nullptr) {
  auto http = client(origin, from);
  const json phone = {{"calling_code", "86"}, {"line_number", lineNumber}};
  bench::signedCall(*http, "sendVerificationCode", phone);
  json login = phone;
  login["code"] = kCode;
  const auto reply = json::parse(bench::okBody(*http, "login", login), nullptr, false);
  User user;
  if (!reply.is_object()) return user;
  user.id = reply["data"]["me"].value("id", std::int64_t{0});
  user.key = reply["data"].value("session_key", "");
  return user;
}

struct Row {
  std::string op;
  int calls = 0;
  std::map<int, int> statuses;
  std::vector<double> held;  // of the attacker's calls that held the writer's lock
  bench::Latencies readMe, follow;
};

std::string statusText(const std::map<int, int>& statuses) {
  std::string text;
  for (const auto& [status, count] : statuses) {
    if (!text.empty()) text += " ";
    text += std::to_string(status) + "×" + std::to_string(count);
  }
  return text.empty() ? "-" : text;
}

class Bench {
 public:
  Bench(Options options, std::string folder) : options_(std::move(options)), folder_(std::move(folder)) {}
  ~Bench() { server_.reset(); }

  bool prepare() {
    const std::string marker = folder_ + "/seeded";
    if (!std::filesystem::exists(marker)) {
      std::filesystem::remove_all(folder_);
      if (!start()) return false;
      server_.reset();  // the schema is made; the rows go in while it is stopped
      const auto began = Clock::now();
      if (!seed(folder_ + "/data/kwl-server.sqlite", options_.users, options_.activities)) return false;
      std::printf("seeded %d users and %d activities in %.1f s\n", options_.users, options_.activities,
                  msSince(began) / 1000);
      std::ofstream(marker) << "1";
    }
    const auto began = Clock::now();
    if (!start()) return false;
    std::printf("started on the seeded data in %.1f s\n", msSince(began) / 1000);
    attacker_ = signIn(origin_, "13900000001");
    victim_ = signIn(origin_, "13900000002", kVictimAddress);
    if (attacker_.key.empty() || victim_.key.empty()) {
      std::fprintf(stderr, "lock_share_bench: sign-in failed\n");
      return false;
    }
    return true;
  }

  Row flood(const std::string& op) {
    Row row;
    row.op = op;
    keepAttackerSignedIn();
    const std::string logPath = folder_ + "/data/server.log";
    const auto logFrom = std::filesystem::file_size(logPath);
    const json body = {{"session_key", attacker_.key},
                       {"user_id", 3},
                       {"user_ids", {3, 4, 5}},
                       {"broadcast_id", 1},
                       {"photo_id", 1},
                       {"conversation_id", 1},
                       {"q", "u1"},
                       {"text", "hello"},
                       {"body", "hello"},
                       {"title", "t"},
                       {"amount", 1},
                       {"n_likes", 1},
                       {"calling_code", "86"},
                       {"line_number", "13900000009"}};
    std::atomic<bool> running{true};
    std::mutex timesMutex;
    std::vector<double> readMeTimes, followTimes;
    std::vector<std::thread> threads;
    for (int i = 0; i < kAttackConnections; ++i) {
      threads.emplace_back([&] {
        auto http = client(origin_);
        while (running) bench::signedCall(*http, op, body);
      });
    }
    const auto victimLoop = [&](const std::string& operation, json call, int everyMs, std::vector<double>& times) {
      auto http = client(origin_, kVictimAddress);
      call["session_key"] = victim_.key;
      while (running) {
        const auto at = Clock::now();
        bench::signedCall(*http, operation, call);
        const double ms = msSince(at);
        {
          std::lock_guard lock(timesMutex);
          times.push_back(ms);
        }
        std::this_thread::sleep_until(at + std::chrono::milliseconds(everyMs));
      }
    };
    threads.emplace_back([&] { victimLoop("readMe", json::object(), 20, readMeTimes); });
    threads.emplace_back([&] { victimLoop("followUser", {{"user_id", 4}}, 100, followTimes); });
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(options_.seconds * 1000)));
    running = false;
    for (auto& t : threads) t.join();
    row.readMe = bench::latenciesOf(readMeTimes);
    row.follow = bench::latenciesOf(followTimes);

    // The attacker's calls as the server logged them.
    std::ifstream log(logPath);
    log.seekg(static_cast<std::streamoff>(logFrom));
    const std::regex line("\\[api\\] " + op + " -> ([0-9]+)[^\\n]*?(?:held ([0-9.]+) ms)?$");
    std::string text;
    while (std::getline(log, text)) {
      std::smatch m;
      if (!std::regex_search(text, m, line)) continue;
      if (text.find("(user " + std::to_string(victim_.id) + ")") != std::string::npos) continue;
      ++row.calls;
      ++row.statuses[std::stoi(m[1].str())];
      if (m[2].matched) row.held.push_back(std::stod(m[2].str()));
    }
    return row;
  }

 private:
  bool start() {
    std::filesystem::create_directories(folder_);
    const std::string config = folder_ + "/config.json";
    json settings = json::object();
    settings["sms_code"] = kCode;
    std::ofstream(config) << settings.dump();
    server_ = std::make_unique<kwltest::KwlServerProcess>(options_.server, folder_,
                                                          std::vector<std::string>{"--config", config});
    if (!server_->waitUntilListening()) {
      std::fprintf(stderr, "lock_share_bench: the server did not start:\n%s\n", server_->stderrText().c_str());
      return false;
    }
    origin_ = server_->origin();
    return true;
  }

  // An operation may end the attacker's session (a sign-out, a sign-in elsewhere): sign in again.
  void keepAttackerSignedIn() {
    auto http = client(origin_);
    if (bench::signedCall(*http, "readMe", {{"session_key", attacker_.key}}).status == 200) return;
    attacker_ = signIn(origin_, "13900000001");
  }

  Options options_;
  std::string folder_;
  std::unique_ptr<kwltest::KwlServerProcess> server_;
  std::string origin_;
  User attacker_, victim_;
};

Options parse(int argc, char** argv) {
  Options o;
  const std::filesystem::path self = std::filesystem::absolute(argv[0]).parent_path();
  o.server = (self / "../../server/kwl-server").lexically_normal().string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--server") o.server = value;
    if (key == "--seconds") o.seconds = std::max(0.5, std::atof(value.c_str()));
    if (key == "--users") o.users = std::max(10, std::atoi(value.c_str()));
    if (key == "--activities") o.activities = std::max(100, std::atoi(value.c_str()));
    if (key == "--data") o.data = value;
    if (key == "--ops") {
      std::stringstream list(value);
      for (std::string op; std::getline(list, op, ',');) o.ops.insert(op);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  kwltest::TempDataRoot root;
  std::printf("%s\nserver %s, %.1f s per operation, %d users, %d activities\n", bench::machineLine().c_str(),
              options.server.c_str(), options.seconds, options.users, options.activities);
  std::vector<std::string> ops;
  for (const auto& op : registeredOperations(root.path() + "/registry")) {
    if (options.ops.empty() || options.ops.count(op)) ops.push_back(op);
  }
  if (ops.empty()) return 1;
  Bench bench(options, options.data.empty() ? root.path() + "/back-end" : options.data);
  if (!bench.prepare()) return 1;
  std::printf("\n| operation | attacker's answers | lock held p50 / max (ms) | victim readMe p50 / p99 (ms) | "
              "victim followUser p50 / p99 (ms) |\n|---|---|---|---|---|\n");
  int over = 0;
  double worst = 0;
  std::string worstOp;
  for (const auto& op : ops) {
    const Row row = bench.flood(op);
    std::string held = "-";
    if (!row.held.empty()) {
      const auto h = bench::latenciesOf(row.held);
      char text[64];
      std::snprintf(text, sizeof text, "%.1f / %.1f", h.median, h.max);
      held = text;
    }
    const double p99 = std::max(row.readMe.p99, row.follow.p99);
    if (p99 >= 100) ++over;
    if (p99 > worst) {
      worst = p99;
      worstOp = op;
    }
    std::printf("| %s | %s | %s | %.1f / %.1f | %.1f / %.1f |%s\n", row.op.c_str(), statusText(row.statuses).c_str(),
                held.c_str(), row.readMe.median, row.readMe.p99, row.follow.median, row.follow.p99,
                p99 >= 100 ? " over 100 ms" : "");
    std::fflush(stdout);
  }
  std::printf("\n%zu operations; victim p99 at or over 100 ms in %d; worst %.1f ms (%s)\n%s\n", ops.size(), over, worst,
              worstOp.c_str(), bench::machineLine().c_str());
  return 0;
}
