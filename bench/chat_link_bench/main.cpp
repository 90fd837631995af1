// The messaging link of kwl-server (in process, with its own Prosody on loopback) under the
// attacks one signed-in user can make on it, while a second user (V) times readMe and texts
// to a third (R, away, so Prosody keeps them): a text counts as delivered when sendMessage
// answers 200, which it does once Prosody has taken it.
//  1. rooms: 60 groups of 50 members made at once (three owners of 20 each, the most one
//     user may cause in an hour being kRoomMembersPerHour), until their room work is done;
//  1b. renames: one owner renames a group of 51 300 times flat out (each tells every member);
//  2. paused: Prosody stopped (SIGSTOP) while one user sends 48 texts at once; then resumed;
//  3. start: the server started again with N more groups in its database that Prosody has
//     never seen (every room to bring into line), and then Prosody killed (its supervisor
//     starts it again): the first text after each link opening, and texts during the line-up;
//     a start with every room in line, and a stop in the middle of a line-up.
// Printed per phase: readMe's median, p99 and largest; the texts' times and answers.
// Goals: readMe p99 < 100 ms during each attack; a text within 1 s (Prosody running), and
// within 2 s of the link opening after a start or a Prosody restart.
// Run by hand; a release build (-DCMAKE_BUILD_TYPE=Release -DKWL_SANITIZE=OFF) for figures:
//   build-rel/bench/chat_link_bench/chat_link_bench [groups at the start=2000]
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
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

constexpr int kMembers = 50;  // users 1..50: the groups' members
constexpr int kOwners = 3;    // users 51..53
constexpr int kVictim = 54, kReceiver = 55;

bool exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// Users 1..55, with sessions for the owners and V; their keys by user id.
bool seedUsers(const std::string& database, std::map<int, std::string>* keys) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 5000);
  bool ok = exec(db, "BEGIN");
  for (int i = 1; i <= kReceiver; ++i) {
    ok = ok && exec(db, "INSERT INTO users (username, bio, created_ms) VALUES ('user" + std::to_string(i) + "', '', 0)");
    const int id = static_cast<int>(sqlite3_last_insert_rowid(db));
    if (i <= kMembers || i == kReceiver) continue;
    const std::string key = kwlserver::Secrets::randomHex(16);
    ok = ok && exec(db, "INSERT INTO sessions (key_hash, user_id, created_ms, expires_ms) VALUES ('" +
                            kwlserver::Secrets::hash(key) + "', " + std::to_string(id) + ", 0, " +
                            std::to_string(wallMs() + 86'400'000) + ")");
    (*keys)[i] = key;
  }
  ok = ok && exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// `count` groups of 4 (owner 51 with members 1..3), as a database keeps them that Prosody never saw.
bool seedGroups(const std::string& database, int count) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 5000);
  bool ok = exec(db, "BEGIN");
  for (int i = 0; i < count && ok; ++i) {
    ok = exec(db, "INSERT INTO conversations (owner_user_id, type, name, created_ms) VALUES (51, 'group', 'seeded', 0)");
    const std::string id = std::to_string(sqlite3_last_insert_rowid(db));
    for (int member : {51, 1, 2, 3}) {
      ok = ok && exec(db, "INSERT INTO conversation_members (conversation_id, user_id) VALUES (" + id + ", " +
                              std::to_string(member) + ")");
    }
  }
  ok = ok && exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

struct Timings {
  std::mutex mutex;
  std::vector<double> readMe, texts;
  std::map<int, int> textAnswers;
};

// V's readMe flat out and a text every 600 ms (within the 120 a minute), until `stop`.
void victim(const std::string& origin, const std::string& key, const std::atomic<bool>& stop, Timings* t) {
  std::thread texter([&] {
    auto http = bench::keptAliveClient(origin);
    while (!stop) {
      const auto start = Clock::now();
      const auto r = bench::signedCall(*http, "sendMessage",
                                       {{"session_key", key}, {"type", "one_to_one"}, {"body", "hello"},
                                        {"to_user_id", kReceiver}});
      const double ms = msSince(start);
      {
        std::lock_guard lock(t->mutex);
        t->texts.push_back(ms);
        ++t->textAnswers[r.status];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
  });
  auto http = bench::keptAliveClient(origin);
  while (!stop) {
    const auto start = Clock::now();
    bench::signedCall(*http, "readMe", {{"session_key", key}});
    const double ms = msSince(start);
    std::lock_guard lock(t->mutex);
    t->readMe.push_back(ms);
  }
  texter.join();
}

void report(const char* phase, Timings& t) {
  std::lock_guard lock(t.mutex);
  const auto r = bench::latenciesOf(t.readMe);
  const auto x = bench::latenciesOf(t.texts);
  std::string answers;
  for (const auto& [status, n] : t.textAnswers) answers += " " + std::to_string(n) + "x" + std::to_string(status);
  std::printf("%s: readMe median %.2f ms, p99 %.2f ms, largest %.2f ms (%zu calls); V's texts median %.1f ms, p99 "
              "%.1f ms, largest %.1f ms, answers%s\n",
              phase, r.median, r.p99, r.max, r.count, x.median, x.p99, x.max, answers.c_str());
}

// The first text after the link opened (by `key`, not V, whose minute's texts V's timing
// uses): ms from the opening until a 200 (texts retried).
double firstText(kwlserver::ServerApp& server, const std::string& key, Clock::time_point opened) {
  auto http = bench::keptAliveClient(server.origin());
  while (msSince(opened) < 60'000) {
    const auto r = bench::signedCall(*http, "sendMessage",
                                     {{"session_key", key}, {"type", "one_to_one"}, {"body", "after the opening"},
                                      {"to_user_id", kReceiver}});
    if (r.status == 200) return msSince(opened);
  }
  return -1;
}

Clock::time_point waitReady(kwlserver::ServerApp& server) {
  while (!server.chat()->bridgeReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Clock::now();
}

}  // namespace

int main(int argc, char** argv) {
  const int seeded = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("%s\n", bench::machineLine().c_str());
  const std::string folder =
      std::filesystem::temp_directory_path().string() + "/kwl-chat-link-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  options.startChat = true;
  auto server = std::make_unique<kwlserver::ServerApp>(options);
  std::string error;
  if (!server->start(&error)) {
    std::fprintf(stderr, "chat_link_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  std::map<int, std::string> keys;
  if (!seedUsers(server->databasePath(), &keys)) {
    std::fprintf(stderr, "chat_link_bench: seeding failed\n");
    return 1;
  }
  waitReady(*server);
  const std::string vKey = keys[kVictim];
  {
    Timings t;
    std::atomic<bool> stop{false};
    std::thread v([&] { victim(server->origin(), vKey, stop, &t); });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    v.join();
    report("quiet", t);
  }

  // 1. Room work: 60 groups of 50 members at once.
  {
    Timings t;
    std::atomic<bool> stop{false};
    std::thread v([&] { victim(server->origin(), vKey, stop, &t); });
    std::atomic<int> made{0}, refused{0}, next{0};
    nlohmann::json members = nlohmann::json::array();
    for (int i = 1; i <= kMembers; ++i) members.push_back(i);
    const auto start = Clock::now();
    std::vector<std::thread> makers;
    for (int m = 0; m < 12; ++m) {
      makers.emplace_back([&] {
        auto http = bench::keptAliveClient(server->origin());
        for (int n; (n = next++) < 60;) {
          const std::string& key = keys[kMembers + 1 + n % kOwners];
          const auto r = bench::signedCall(*http, "createConversation",
                                           {{"session_key", key}, {"user_ids", members}, {"name", "attack"}});
          (r.status == 200 ? made : refused)++;
        }
      });
    }
    for (auto& m : makers) m.join();
    const double makeMs = msSince(start);
    while (server->chat()->bridge().roomWorkPending() > 0 && msSince(start) < 300'000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double drainMs = msSince(start);
    stop = true;
    v.join();
    std::printf("rooms: %d groups of %d made in %.0f ms (%d refused); their room work done after %.1f s\n", made.load(),
                kMembers + 1, makeMs, refused.load(), drainMs / 1000);
    report("rooms", t);
  }

  // 1b. One owner renames a group of 51 flat out (each rename tells every member).
  {
    Timings t;
    std::atomic<bool> stop{false};
    std::thread v([&] { victim(server->origin(), vKey, stop, &t); });
    auto http = bench::keptAliveClient(server->origin());
    const std::string key = keys[kMembers + 1];
    const auto listed = nlohmann::json::parse(
        bench::okBody(*http, "getConversationsCreatedByMe", {{"session_key", key}}), nullptr, false);
    nlohmann::json group;
    if (listed.is_object() && listed.contains("data") && !listed["data"]["conversations"].empty()) {
      group = listed["data"]["conversations"][0]["id"];
    }
    int renamed = 0;
    const auto start = Clock::now();
    for (int i = 0; i < 300 && !group.is_null(); ++i) {
      const auto r = bench::signedCall(*http, "updateConversation",
                                       {{"session_key", key}, {"conversation_id", group}, {"name", "n" + std::to_string(i)}});
      renamed += r.status == 200 ? 1 : 0;
    }
    const double renameMs = msSince(start);
    while (server->chat()->bridge().roomWorkPending() > 0 && msSince(start) < 120'000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double drainMs = msSince(start);
    stop = true;
    v.join();
    std::printf("renames: %d renames of a group of %d in %.0f ms; the notices done after %.1f s\n", renamed,
                kMembers + 1, renameMs, drainMs / 1000);
    report("renames", t);
  }

  // 2. One user's 48 texts at once with Prosody paused.
  {
    Timings t;
    std::atomic<bool> stop{false};
    const int pid = server->chat()->prosodyPid();
    kill(pid, SIGSTOP);
    std::thread v([&] { victim(server->origin(), vKey, stop, &t); });
    std::mutex mutex;
    std::map<std::string, int> answers;
    std::vector<std::thread> senders;
    const std::string key = keys[kMembers + 1];
    const auto sent = Clock::now();
    for (int i = 0; i < 48; ++i) {
      senders.emplace_back([&, i] {
        auto http = bench::keptAliveClient(server->origin());
        const auto r = bench::signedCall(*http, "sendMessage",
                                         {{"session_key", key}, {"type", "one_to_one"}, {"body", "t" + std::to_string(i)},
                                          {"to_user_id", kReceiver}});
        const double ms = msSince(sent);
        const auto body = nlohmann::json::parse(r.body, nullptr, false);
        std::string code = std::to_string(r.status);
        if (body.is_object() && body.contains("meta") && body["meta"].value("error_code", nlohmann::json()).is_string()) {
          code += " " + body["meta"]["error_code"].get<std::string>();
        }
        code += ms < 1000 ? " at once" : " after " + std::to_string(static_cast<int>(ms / 1000)) + " s";
        std::lock_guard lock(mutex);
        ++answers[code];
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(6));
    stop = true;
    v.join();
    kill(pid, SIGCONT);
    for (auto& s : senders) s.join();
    std::string line;
    for (const auto& [what, n] : answers) line += " " + std::to_string(n) + "x(" + what + ")";
    std::printf("paused: the 48 texts answered%s\n", line.c_str());
    report("paused (V's texts wait for Prosody too)", t);
    Timings after;
    stop = false;
    std::thread w([&] { victim(server->origin(), vKey, stop, &after); });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    w.join();
    report("resumed", after);
  }

  // 3. A start with `seeded` groups Prosody never saw, then a Prosody restart during it.
  {
    const std::string database = server->databasePath();
    server->stop();
    server.reset();
    if (!seedGroups(database, seeded)) {
      std::fprintf(stderr, "chat_link_bench: seeding groups failed\n");
      return 1;
    }
    server = std::make_unique<kwlserver::ServerApp>(options);
    if (!server->start(&error)) {
      std::fprintf(stderr, "chat_link_bench: the server does not start again: %s\n", error.c_str());
      return 1;
    }
    auto opened = waitReady(*server);
    const std::string firstKey = keys[kMembers + kOwners];
    double first = firstText(*server, firstKey, opened);
    std::printf("start: first text %.1f ms after the link opened, %zu rooms' work queued then\n", first,
                server->chat()->bridge().roomWorkPending());
    Timings t;
    std::atomic<bool> stop{false};
    std::thread v([&] { victim(server->origin(), vKey, stop, &t); });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    stop = true;
    v.join();
    report("during the line-up", t);
    const int pid = server->chat()->prosodyPid();
    kill(pid, SIGKILL);
    while (server->chat()->bridgeReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    opened = waitReady(*server);
    first = firstText(*server, firstKey, opened);
    std::printf("Prosody restart: first text %.1f ms after the link opened, %zu rooms' work queued then\n", first,
                server->chat()->bridge().roomWorkPending());
    const auto start = Clock::now();
    while (server->chat()->bridge().roomWorkPending() > 0 && msSince(start) < 600'000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("the line-up's rooms done %.1f s later (%zu left)\n", msSince(start) / 1000,
                server->chat()->bridge().roomWorkPending());
    // Everything in line: a start sends nothing again.
    server->stop();
    server = std::make_unique<kwlserver::ServerApp>(options);
    if (!server->start(&error)) return 1;
    opened = waitReady(*server);
    first = firstText(*server, firstKey, opened);
    std::printf("start with every room in line: first text %.1f ms after the link opened, %zu rooms' work queued\n",
                first, server->chat()->bridge().roomWorkPending());
    // A stop in the middle of a line-up.
    server->stop();
    if (!seedGroups(database, seeded)) return 1;
    server = std::make_unique<kwlserver::ServerApp>(options);
    if (!server->start(&error)) return 1;
    waitReady(*server);
    while (server->chat()->bridge().roomWorkPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::size_t left = server->chat()->bridge().roomWorkPending();
    const auto stopping = Clock::now();
    server->stop();
    std::printf("stop during a line-up (%zu rooms' work queued): %.0f ms\n", left, msSince(stopping));
    server = std::make_unique<kwlserver::ServerApp>(options);
    if (!server->start(&error)) return 1;
  }
  std::printf("%s\n", bench::machineLine().c_str());
  server->stop();
  std::filesystem::remove_all(folder);
  return 0;
}
