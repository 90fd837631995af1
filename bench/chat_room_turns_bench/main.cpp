// The room lane under other owners' work: attackers (each an account of its own) make a group
// of 200 members each, the most the hour allows them, and then rename their groups flat out
// from 16 connections (each rename tells all 200 members again, until the hour's bound refuses
// more). Meanwhile a victim V makes a new group with a friend W, both signed in with the
// messaging client (XmppImClient), and times, from createConversation's answer:
//  - notice: until W's client has the server's notice of the new group;
//  - first text: until W's client has V's first text in it (V's client enters the room and
//    sends again until a text gets through);
// and V's readMe flat out on a kept-alive connection. Each round once with nothing else going
// on and once during the attack.
// Goals: V's readMe p99 under 100 ms, the first text within 1 s.
// Run by hand; a release build (-DCMAKE_BUILD_TYPE=Release -DKWL_SANITIZE=OFF) for figures:
//   build-rel/bench/chat_room_turns_bench/chat_room_turns_bench [rounds=5] [attackers=5]
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "platform/services/XmppImClient.h"
#include "server/app/ServerApp.h"
#include "server/chat/ChatOperations.h"
#include "server/core/Secrets.h"
#include "server/xmpp/ChatService.h"
#include "tests/support/TestEnvironment.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::wallMs;

constexpr int kCrowd = 199;  // users 1..199: the attackers' groups' members
// Attackers take the ids from here up, so the ranges stay apart for at most 1000 of them: 1000 +
// 999 = 1999 is the last id below kVictim.
constexpr int kFirstAttacker = 1000;
constexpr int kVictim = 2000, kFriend = 2001;

bool exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// The crowd, the attackers, V and W, with sessions for all but the crowd; keys by user id.
bool seed(const std::string& database, int attackers, std::map<int, std::string>* keys) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
  // The server already runs on this database when the seeding starts, so a lock it holds is waited
  // for, up to 5 s, rather than failing the insert at once.
  sqlite3_busy_timeout(db, 5000);
  bool ok = exec(db, "BEGIN");
  std::vector<int> ids;
  for (int i = 1; i <= kCrowd; ++i) ids.push_back(i);
  for (int i = 0; i < attackers; ++i) ids.push_back(kFirstAttacker + i);
  ids.push_back(kVictim);
  ids.push_back(kFriend);
  // After a failed statement `ok` keeps the later ones from running, COMMIT included; closing the
  // connection then rolls the transaction back, so the seeding is there whole or not at all.
  for (int id : ids) {
    ok = ok && exec(db, "INSERT INTO users (id, username, bio, created_ms) VALUES (" + std::to_string(id) + ", 'user" +
                            std::to_string(id) + "', '', 0)");
    // The crowd only fills groups and makes no calls, so it needs no session.
    if (id <= kCrowd) continue;
    const std::string key = kwlserver::Secrets::randomHex(16);
    // The database gets only the key's hash; the key itself lives in `keys`, from where the calls
    // sign with it. The session lasts a day (86,400,000 ms), longer than a run.
    ok = ok && exec(db, "INSERT INTO sessions (key_hash, user_id, created_ms, expires_ms) VALUES ('" +
                            kwlserver::Secrets::hash(key) + "', " + std::to_string(id) + ", 0, " +
                            std::to_string(wallMs() + 86'400'000) + ")");
    (*keys)[id] = key;
  }
  ok = ok && exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// Collects what one client receives over the whole run. Nothing is ever removed, so a search must
// look for something only its own round can have produced.
struct Arrivals : services::ImClientDelegate {
  std::mutex mutex;
  std::vector<services::ImMessage> messages;
  void imClientDidReceiveMessages(const std::vector<services::ImMessage>& m) override {
    std::lock_guard lock(mutex);
    messages.insert(messages.end(), m.begin(), m.end());
  }
  // `match` runs with the mutex held, so it must not call has() on the same object: the mutex is
  // not recursive.
  bool has(const std::function<bool(const services::ImMessage&)>& match) {
    std::lock_guard lock(mutex);
    return std::any_of(messages.begin(), messages.end(), match);
  }
};

bool pumpUntil(const std::function<bool()>& done, double limitMs) {
  return kwltest::pumpUntil(done, std::chrono::milliseconds(static_cast<long>(limitMs)));
}

// Times in ms; -1 stands for something that did not happen in the round. `create` is the call's
// own duration, while the other two count from its answer.
struct Round {
  double create = -1, notice = -1, firstText = -1;
  std::size_t backlog = 0;
};

void printRounds(const char* phase, const std::vector<Round>& rounds) {
  std::vector<double> notices, texts;
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    const Round& r = rounds[i];
    std::printf("  %s round %zu: createConversation %.1f ms (room work pending then: %zu rooms), notice at W %.0f ms, "
                "first text at W %.0f ms\n",
                phase, i + 1, r.create, r.backlog, r.notice, r.firstText);
    notices.push_back(r.notice);
    texts.push_back(r.firstText);
  }
  const auto n = bench::latenciesOf(notices);
  const auto t = bench::latenciesOf(texts);
  std::printf("%s: new group's notice median %.0f ms, largest %.0f ms; first text median %.0f ms, largest %.0f ms\n",
              phase, n.median, n.max, t.median, t.max);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // At least 1, also for an argument that is no number (atoi gives 0): the renamers take a
  // remainder by this count.
  const int attackers = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // Line buffered, so that each result shows as soon as it is printed, also when the output goes
  // to a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("%s\n", bench::machineLine().c_str());
  const std::string folder =
      std::filesystem::temp_directory_path().string() + "/kwl-chat-room-turns-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  options.startChat = true;
  kwlserver::ServerApp server(options);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "chat_room_turns_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  std::map<int, std::string> keys;
  // Only after the start: the bench creates no tables itself and inserts into those of the
  // server's database.
  if (!seed(server.databasePath(), attackers, &keys)) {
    std::fprintf(stderr, "chat_room_turns_bench: seeding failed\n");
    return 1;
  }
  while (!server.chat()->bridgeReady()) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  const nlohmann::json config = {
      {"xmpp", {{"host", "127.0.0.1"}, {"port", server.chat()->clientPort()}, {"domain", "localhost"}}}};
  std::map<int, std::shared_ptr<services::XmppImClient>> clients;
  std::map<int, std::shared_ptr<Arrivals>> arrivals;
  for (int id : {kVictim, kFriend}) {
    const auto c = *server.chat()->credentials(id);
    auto client = std::make_shared<services::XmppImClient>(folder + "/im-" + std::to_string(id) + ".sqlite", config);
    arrivals[id] = std::make_shared<Arrivals>();
    // Added before the login, so that nothing arriving during the sign-in is missed.
    client->addDelegate(arrivals[id]);
    client->initialize({"org#app", "", false});
    if (!client->login(c.username, c.password)) {
      std::fprintf(stderr, "chat_room_turns_bench: user %d does not sign in\n", id);
      return 1;
    }
    clients[id] = client;
  }
  // Used by the main thread alone, for the rounds and the attackers' groups; the threads further
  // down each open their own connection.
  auto http = bench::keptAliveClient(server.origin());

  // Counts on through both phases, which keeps every text's body unique: with 5 good rounds each,
  // the quiet ones send "first 1" to "first 5" and the attacked ones "first 6" to "first 10". A
  // text left in Arrivals from an earlier round can't end a later one.
  int texts = 0;
  const auto round = [&]() {
    Round r;
    const auto start = Clock::now();
    const auto made = bench::signedCall(*http, "createConversation",
                                        {{"session_key", keys[kVictim]}, {"user_ids", {kFriend}}, {"name", "ours"}});
    r.create = msSince(start);
    // Read right after the answer, before V's client does anything, so it shows the queue this
    // group's own room work meets.
    r.backlog = server.chat()->bridge().roomWorkPending();
    const auto answer = nlohmann::json::parse(made.body, nullptr, false);
    if (made.status != 200 || !answer.is_object()) {
      std::printf("  createConversation answered %d: %s\n", made.status, made.body.c_str());
      return r;
    }
    const std::string group = "g" + std::to_string(answer["data"]["conversation"].value("id", std::int64_t{0}));
    const auto answered = Clock::now();
    clients[kVictim]->joinGroup(group);
    Arrivals& w = *arrivals[kFriend];
    // Any message in the group's conversation counts, whatever its body.
    const auto noticed = [&] {
      return w.has([&](const services::ImMessage& m) { return m.conversationId == group; });
    };
    std::optional<double> notice;
    const std::string body = "first " + std::to_string(++texts);
    // Also the place where the notice is timed: each poll records the first moment at which W has
    // something from the group, so the times are as fine as the polling.
    const auto arrived = [&] {
      if (!notice && noticed()) notice = msSince(answered);
      return w.has([&](const services::ImMessage& m) { return m.body == body; });
    };
    // The limit is checked only between tries, and one try can wait 30 s + 200 ms: a try begun at
    // 59.9 s ends the round at about 90 s.
    while (!arrived() && msSince(answered) < 60'000) {
      services::ImMessage m;
      m.chatType = services::ImChatType::GroupChat;
      m.to = group;
      m.body = body;
      bool done = false;
      // `done` means the try is over, sent or failed. The error is not looked at, because only the
      // text's arrival at W ends the loop.
      clients[kVictim]->sendMessage(m, [&](const services::ImMessage&, const std::optional<foundation::Error>&) {
        done = true;
      });
      pumpUntil([&] { return done || arrived(); }, 30'000);
      // Gives a text just sent 200 ms to reach W before the same body goes out again, and spaces
      // the tries when they fail quickly.
      pumpUntil([&] { return arrived(); }, 200);
    }
    // This call polls once more, so a notice that came in between the two checks of the last poll
    // is still timed before `notice` is read below.
    if (arrived()) r.firstText = msSince(answered);
    r.notice = notice.value_or(-1);
    return r;
  };
  std::vector<Round> quiet;
  for (int i = 0; i < rounds; ++i) quiet.push_back(round());
  printRounds("quiet", quiet);

  // The attack: each attacker's group of 200, then renames flat out.
  nlohmann::json crowd = nlohmann::json::array();
  // 199 members and the owner, who is not listed, make the group of 200.
  for (int i = 1; i <= kCrowd; ++i) crowd.push_back(i);
  std::vector<std::int64_t> groups;
  for (int a = 0; a < attackers; ++a) {
    const auto r = bench::signedCall(*http, "createConversation",
                                     {{"session_key", keys[kFirstAttacker + a]}, {"user_ids", crowd}, {"name", "big"}});
    const auto answer = nlohmann::json::parse(r.body, nullptr, false);
    // A refused group is kept as 0, so that the index in `groups` stays the attacker's number.
    groups.push_back(r.status == 200 ? answer["data"]["conversation"].value("id", std::int64_t{0}) : 0);
  }
  std::printf("attack: %d groups of %d made; room work pending %zu rooms\n", attackers, kCrowd + 1,
              server.chat()->bridge().roomWorkPending());
  std::atomic<bool> stop{false};
  // `next` is shared by all 16 threads and deals the renames out in turn: with 5 attackers, n = 7
  // renames attacker 2's group to "n7". No name comes twice, so each rename is a real change.
  std::atomic<int> renamed{0}, refused{0}, other{0}, next{0};
  std::vector<std::thread> renamers;
  for (int t = 0; t < 16; ++t) {
    renamers.emplace_back([&] {
      auto h = bench::keptAliveClient(server.origin());
      while (!stop) {
        const int n = next++;
        const int a = n % attackers;
        // Several threads use operator[] on `keys` at once, which works only because the seeding
        // put every id used here in the map: a missing one would be inserted, a data race.
        const auto r = bench::signedCall(*h, "updateConversation",
                                         {{"session_key", keys[kFirstAttacker + a]},
                                          {"conversation_id", groups[static_cast<std::size_t>(a)]},
                                          {"name", "n" + std::to_string(n)}});
        (r.status == 200 ? renamed : r.status == 429 ? refused : other)++;
      }
    });
  }
  // Written by the reader thread alone and read only after its join, hence no lock.
  std::vector<double> readMe;
  std::thread reader([&] {
    auto h = bench::keptAliveClient(server.origin());
    while (!stop) {
      const auto start = Clock::now();
      bench::signedCall(*h, "readMe", {{"session_key", keys[kVictim]}});
      readMe.push_back(msSince(start));
    }
  });
  // A head start for the renames, so that the first attacked round already meets their work.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<Round> attacked;
  for (int i = 0; i < rounds; ++i) attacked.push_back(round());
  // Each loop looks at `stop` between calls, so the joins wait for the calls under way, and the
  // counts below are final.
  stop = true;
  for (auto& t : renamers) t.join();
  reader.join();
  std::printf("attack: %d renames taken, %d refused (429), %d other\n", renamed.load(), refused.load(), other.load());
  const auto r = bench::latenciesOf(readMe);
  std::printf("attack: V's readMe median %.2f ms, p99 %.2f ms, largest %.2f ms (%zu calls)\n", r.median, r.p99, r.max,
              r.count);
  printRounds("attack", attacked);
  std::printf("%s\n", bench::machineLine().c_str());
  for (auto& [id, client] : clients) client->logout(services::ImDeviceTokenUnbinding::Keep);
  // The clients and the server keep their databases in `folder`, so both are shut down before it
  // is removed.
  clients.clear();
  server.stop();
  std::filesystem::remove_all(folder);
  return 0;
}
