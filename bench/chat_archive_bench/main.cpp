// One user asks their own archive many times at once while another user's text goes through
// kwl-server to a third: does the messaging server stay free for the others? The first user's
// archive is filled to its bound first (the back end relays 2,000-character texts to them),
// the largest archive a user can be given. Then, in each round, the first user's raw session
// writes `queries` archive queries at once (each for one message, as an attacker would) and
// the second user posts a text (sendMessage) to the third, whose messaging client
// (XmppImClient) is signed in: the text is timed from the POST to the receiver's delegate.
// Printed per round: the text's time, how many queries were answered and how many refused
// ("wait"), and the time until the last query was dealt with; then the texts' median and
// largest time, beside the same text with no queries.
// Run by hand; a release build (-DCMAKE_BUILD_TYPE=Release -DKWL_SANITIZE=OFF) for figures:
//   build-rel/bench/chat_archive_bench/chat_archive_bench [queries=40] [rounds=5]
#include <httplib.h>
#include <sqlite3.h>
#include <strophe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "platform/services/XmppImClient.h"
#include "server/app/ServerApp.h"
#include "server/core/Secrets.h"
#include "server/xmpp/ChatService.h"
#include "server/xmpp/ProsodyConfig.h"
#include "tests/support/TestEnvironment.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::wallMs;

// Users 1..3 with a session each: the one who queries, the sender, the receiver; 2 and 3
// follow each other.
bool seed(const std::string& database, std::vector<std::string>* keys) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 5000);
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (int i = 1; i <= 3; ++i) {
    const std::string user = "INSERT INTO users (username, bio, created_ms) VALUES ('user" + std::to_string(i) + "', '', 0)";
    ok = ok && sqlite3_exec(db, user.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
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

// The querying user's own session, writing archive queries and counting the answers.
class Querier {
 public:
  Querier(int port, const std::string& user, const std::string& password) {
    xmpp_initialize();
    ctx_ = xmpp_ctx_new(nullptr, nullptr);
    conn_ = xmpp_conn_new(ctx_);
    xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_DISABLE_TLS);
    const std::string jid = user + "@localhost/bench";
    xmpp_conn_set_jid(conn_, jid.c_str());
    xmpp_conn_set_pass(conn_, password.c_str());
    xmpp_handler_add(conn_, &Querier::onIq, nullptr, "iq", nullptr, this);
    xmpp_connect_client(conn_, "127.0.0.1", static_cast<unsigned short>(port), &Querier::onConnection, this);
    thread_ = std::thread([this] {
      while (!stop_) {
        int n = 0;
        {
          std::lock_guard lock(mutex_);
          if (online_) std::swap(n, toSend_);
        }
        for (int i = 0; i < n; ++i) {
          const std::string id = "q" + std::to_string(++sent_);
          xmpp_send_raw_string(conn_,
                               "<iq type='set' id='%s'><query xmlns='urn:xmpp:mam:2' queryid='%s'>"
                               "<set xmlns='http://jabber.org/protocol/rsm'><max>1</max></set></query></iq>",
                               id.c_str(), id.c_str());
        }
        xmpp_run_once(ctx_, 5);
      }
      xmpp_disconnect(conn_);
      for (int i = 0; i < 20; ++i) xmpp_run_once(ctx_, 5);
    });
  }
  ~Querier() {
    stop_ = true;
    thread_.join();
    xmpp_conn_release(conn_);
    xmpp_ctx_free(ctx_);
  }
  bool online() {
    std::lock_guard lock(mutex_);
    return online_;
  }
  void ask(int n) {
    std::lock_guard lock(mutex_);
    toSend_ += n;
  }
  struct Counts {
    int answered = 0, refused = 0;
  };
  Counts counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  static void onConnection(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* self) {
    auto* q = static_cast<Querier*>(self);
    std::lock_guard lock(q->mutex_);
    q->online_ = event == XMPP_CONN_CONNECT;
  }
  static int onIq(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self) {
    auto* q = static_cast<Querier*>(self);
    const char* type = xmpp_stanza_get_type(stanza);
    std::lock_guard lock(q->mutex_);
    if (type && std::string(type) == "result") ++q->counts_.answered;
    if (type && std::string(type) == "error") ++q->counts_.refused;
    return 1;
  }

  xmpp_ctx_t* ctx_ = nullptr;
  xmpp_conn_t* conn_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  bool online_ = false;
  int toSend_ = 0;
  int sent_ = 0;
  Counts counts_;
};

struct Arrivals : services::ImClientDelegate {
  std::mutex mutex;
  std::vector<std::string> bodies;
  void imClientDidReceiveMessages(const std::vector<services::ImMessage>& messages) override {
    std::lock_guard lock(mutex);
    for (const auto& m : messages) bodies.push_back(m.body);
  }
  bool has(const std::string& body) {
    std::lock_guard lock(mutex);
    return std::find(bodies.begin(), bodies.end(), body) != bodies.end();
  }
};

// Turns the main run loop (where the client's delegates are called) until `done` or `limitMs`.
bool pumpUntil(const std::function<bool()>& done, double limitMs) {
  return kwltest::pumpUntil(done, std::chrono::milliseconds(static_cast<long>(limitMs)));
}

}  // namespace

int main(int argc, char** argv) {
  const int queries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::printf("%s\n", bench::machineLine().c_str());
  const std::string folder =
      std::filesystem::temp_directory_path().string() + "/kwl-chat-archive-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  options.startChat = true;
  kwlserver::ServerApp server(options);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "chat_archive_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> keys;
  if (!seed(server.databasePath(), &keys)) {
    std::fprintf(stderr, "chat_archive_bench: seeding failed\n");
    return 1;
  }
  while (!server.chat()->bridgeReady()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto http = bench::keptAliveClient(server.origin());
  for (int who : {2, 3}) {
    bench::signedCall(*http, "followUser", {{"session_key", keys[who - 1]}, {"user_id", who == 2 ? 3 : 2}});
  }

  const auto credentials = [&](int id) { return *server.chat()->credentials(id); };
  for (int id = 1; id <= 3; ++id) (void)credentials(id);  // the messaging accounts
  // User 1's archive to its bound: the back end relays texts of 2,000 characters to them.
  std::string big;
  for (int i = 0; i < chat::kMaxTextCharacters; ++i) big += "字";
  const auto fillStart = Clock::now();
  for (int i = 0; i < chat::kUserStoreItems; ++i) {
    server.chat()->bridge().sendToUser("2", "1", chat::XmppBridge::Kind::Text, big, "{}");
  }
  server.chat()->bridge().flush(std::chrono::minutes(5));
  std::printf("user 1's archive filled with %d texts of %zu bytes in %.0f ms\n", chat::kUserStoreItems, big.size(),
              msSince(fillStart));
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(options.dataDir + "/chat/data", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->file_size(ec) > 100000) {
      std::printf("  %s: %.1f MB\n", it->path().lexically_relative(options.dataDir + "/chat/data").c_str(),
                  static_cast<double>(it->file_size(ec)) / 1e6);
    }
  }

  Querier querier(server.chat()->clientPort(), credentials(1).username, credentials(1).password);
  while (!querier.online()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const nlohmann::json config = {
      {"xmpp", {{"host", "127.0.0.1"}, {"port", server.chat()->clientPort()}, {"domain", "localhost"}}}};
  auto receiver = std::make_shared<services::XmppImClient>(folder + "/im-3.sqlite", config);
  auto arrivals = std::make_shared<Arrivals>();
  receiver->addDelegate(arrivals);
  receiver->initialize({"org#app", "", false});
  if (!receiver->login(credentials(3).username, credentials(3).password)) {
    std::fprintf(stderr, "chat_archive_bench: the receiver does not sign in\n");
    return 1;
  }

  const auto timedText = [&](const std::string& body) {
    const auto start = Clock::now();
    const int status = bench::signedCall(*http, "sendMessage",
                                         {{"session_key", keys[1]}, {"type", "one_to_one"}, {"body", body},
                                          {"to_user_id", 3}})
                           .status;
    if (status != 200 || !pumpUntil([&] { return arrivals->has(body); }, 30000)) return -1.0;
    return msSince(start);
  };
  std::vector<double> alone, during;
  for (int r = 0; r < rounds; ++r) alone.push_back(timedText("alone " + std::to_string(r)));
  for (int r = 0; r < rounds; ++r) {
    const auto before = querier.counts();
    const auto start = Clock::now();
    querier.ask(queries);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the queries are on their way first
    const double text = timedText("during " + std::to_string(r));
    during.push_back(text);
    pumpUntil(
        [&] {
          const auto c = querier.counts();
          return c.answered + c.refused - before.answered - before.refused >= queries;
        },
        120000);
    const auto after = querier.counts();
    std::printf("round %d: another user's text %.1f ms; %d queries answered, %d refused (wait); all dealt with in "
                "%.0f ms\n",
                r + 1, text, after.answered - before.answered, after.refused - before.refused, msSince(start));
    // The budget refills before the next round.
    std::this_thread::sleep_for(std::chrono::seconds(7));
  }
  const auto summary = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("text %s: median %.1f ms, largest %.1f ms (%zu texts)\n", what, v[v.size() / 2], v.back(), v.size());
  };
  summary("alone", alone);
  summary("during the queries", during);
  std::printf("%s\n", bench::machineLine().c_str());
  receiver->logout(services::ImDeviceTokenUnbinding::Keep);
  receiver.reset();
  server.stop();
  std::filesystem::remove_all(folder);
  return 0;
}
