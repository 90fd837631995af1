// The Watch tab against kwl-server with 10,000 live broadcasts on loopback. The server runs
// in this process (API only, no ingest) on a temporary database seeded with 10,000 live
// broadcasts of as many users; the client is signed in through its own API client.
//   server page: a signed getPopularBroadcasts / getRecentBroadcasts / getFollowingBroadcasts
//     of 20, its first and its 250th page, the latter both by "page=250" (offset 4,980) and
//     by the next URL the 249th page gave (its position), timed from the POST to the reply's
//     last byte on a kept-alive loopback connection (rounds x 20 each): median and 99th
//     percentile.
//   tap to first page: a Watch tab shown in a 375 x 667 window at scale 2, then a tap on the
//     热门 segment: from the tap to the hot page's first page applied, laid out and drawn
//     (a new Watch tab each round): median and range.
// Run by hand from a build without sanitizers:
//   build-rel/bench/feed_bench/feed_bench [rounds=10]
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLResourceBundle.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLPageViewController.h"
#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "discovery/feeds/KWLLiveHotViewModel.h"
#include "discovery/feeds/KWLLivePrimaryHotViewController.h"
#include "discovery/feeds/KWLWatchViewController.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "server/app/ServerApp.h"

namespace {

using bench::Clock;
using bench::msSince;
constexpr int kBroadcasts = 10000;

void runLoopUntil(const std::function<bool()>& done) {
  auto& loop = foundation::RunLoop::main();
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!done() && Clock::now() < deadline) loop.runOnce(foundation::Duration(std::chrono::milliseconds(1)));
}

foundation::Value post(const std::string& path, foundation::Value body = nullptr) {
  foundation::Value reply;
  bool done = false;
  KWLNetworkingManager::postRequestWithPath(
      path, body,
      [&](const foundation::Value& r) {
        reply = r;
        done = true;
      },
      [&](const net::HttpError&) { done = true; });
  runLoopUntil([&] { return done; });
  return reply;
}

bool seed(const std::string& database) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* user = nullptr;
  sqlite3_stmt* live = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO users (username, bio, created_ms) VALUES (?, '', 0)", -1, &user, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO broadcasts (user_id, title, status, publishing, credential_hash, created_ms, "
                     "started_ms, last_ping_ms, n_watching_now, n_gift_bars) VALUES (?, ?, 'live', 1, 'x', ?, ?, ?, ?, ?)",
                     -1, &live, nullptr);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (int i = 0; i < kBroadcasts; ++i) {
    const std::string name = "主播" + std::to_string(i);
    sqlite3_bind_text(user, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(user);
    sqlite3_reset(user);
    const auto id = sqlite3_last_insert_rowid(db);
    const std::string title = "直播 " + std::to_string(i);
    sqlite3_bind_int64(live, 1, id);
    sqlite3_bind_text(live, 2, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(live, 3, now - i * 1000);
    sqlite3_bind_int64(live, 4, now - i * 1000);
    sqlite3_bind_int64(live, 5, now);
    sqlite3_bind_int64(live, 6, (i * 7919) % 500);
    sqlite3_bind_int64(live, 7, (i * 104729) % 3000);
    sqlite3_step(live);
    sqlite3_reset(live);
  }
  sqlite3_finalize(user);
  sqlite3_finalize(live);
  const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::printf("%s\n", bench::machineLine().c_str());
  const std::string folder = std::filesystem::temp_directory_path().string() + "/kwl-feed-bench-" +
                             std::to_string(::getpid());
  std::filesystem::create_directories(folder + "/client");

  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  options.config.fixedSmsCode = "246810";
  kwlserver::ServerApp server(options);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "feed_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  if (!seed(server.databasePath())) {
    std::fprintf(stderr, "feed_bench: seeding failed\n");
    return 1;
  }

  foundation::DataRoot::shared().setRoot(folder + "/client");
  KWLResourceBundle::setResourcesDirectory(std::string(KWL_SOURCE_DIR) + "/resources");
  const std::string config = folder + "/config.json";
  std::ofstream(config) << R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001"}},)"
                        << R"("servers": {"domestic": {"production": ")" << server.origin() << R"("}}})";
  KWLConfigurationFile::shared().load(config);
  KWLInfoPlistManager::reloadForTesting();
  post("/api/v4/sendVerificationCode", {{"calling_code", "86"}, {"line_number", "13900009999"}});
  const auto login = post("/api/v4/login", {{"calling_code", "86"}, {"line_number", "13900009999"}, {"code", "246810"}});
  const auto key = foundation::textAt(login, "data.session_key");
  if (!key) {
    std::fprintf(stderr, "feed_bench: sign-in failed: %s\n", login.dump().c_str());
    return 1;
  }
  auto me = std::make_shared<KWLUser>();
  me->setUserID(foundation::findPath(login, "data.me.id")->get<std::int64_t>());
  KWLUtility::loginSuccess(me, *key);
  KWLUtility::setCurrentUser(me);

  // The server's page of 20: a signed POST on a kept-alive connection, to the reply's last
  // byte (the client's own loop left out).
  auto http = bench::keptAliveClient(server.origin());
  for (const char* operation : {"getPopularBroadcasts", "getRecentBroadcasts", "getFollowingBroadcasts"}) {
    const std::string path = std::string("/api/v4/") + operation;
    const nlohmann::json body = {{"session_key", *key}};
    // The 250th page as the client reaches it: the next URL of the 249th.
    std::string next;
    for (int page = 1; page < 250; ++page) {
      const auto parsed = nlohmann::json::parse(bench::okBody(*http, operation, body, next), nullptr, false);
      const auto url = parsed.is_object() ? parsed["meta"]["next_url"] : nlohmann::json();
      if (!url.is_string()) {
        std::fprintf(stderr, "feed_bench: %s has no page %d\n", operation, page + 1);
        break;
      }
      next = url.get<std::string>().substr(path.size());
    }
    for (const std::string& page : {std::string(), std::string("?page=250"), next}) {
      std::vector<double> times;
      for (int i = 0; i < rounds * 20; ++i) {
        const auto start = Clock::now();
        const auto reply = bench::signedCall(*http, operation, body, page);
        times.push_back(msSince(start));
        if (i == 0 && (reply.status != 200 || reply.body.find("\"broadcasts\"") == std::string::npos)) {
          std::fprintf(stderr, "feed_bench: %s%s: %d %s\n", operation, page.c_str(), reply.status,
                       reply.body.substr(0, 200).c_str());
        }
      }
      const auto f = bench::latenciesOf(times);
      const char* name = page.empty() ? "page 1" : page == "?page=250" ? "page 250" : "page 250 by next_url";
      std::printf("server page of 20: %-24s %-20s median %6.2f ms  p99 %6.2f ms\n", operation, name, f.median, f.p99);
    }
  }

  // Tap on 热门 to its first page drawn.
  ui::Screen::main().setSize({375, 667});
  std::vector<double> taps;
  for (int round = 0; round < rounds; ++round) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto watch = std::make_shared<KWLWatchViewController>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(watch));
    window->layoutIfNeeded();
    // The following page's first load settles.
    const auto settle = Clock::now() + std::chrono::milliseconds(300);
    runLoopUntil([&] { return Clock::now() > settle; });
    ui::Renderer renderer(2);
    const auto start = Clock::now();
    watch->segmentedControlChangedValue(1);
    std::shared_ptr<KWLLivePrimaryHotViewController> hot;
    runLoopUntil([&] {
      hot = std::dynamic_pointer_cast<KWLLivePrimaryHotViewController>(watch->pageViewController()->currentViewController());
      return hot && hot->isViewLoaded() && hot->tableView().numberOfSections() > 2;
    });
    window->layoutIfNeeded();
    renderer.render(*window);
    taps.push_back(msSince(start));
    if (round == 0) {
      if (const char* png = std::getenv("FEED_BENCH_PNG")) (void)renderer.writePng(png);
    }
  }
  const auto f = bench::latenciesOf(taps);
  std::printf("tap on 热门 to its first page drawn: median %.1f ms (range %.1f to %.1f) over %d rounds\n", f.median, f.min,
              f.max, rounds);
  std::printf("%s\n", bench::machineLine().c_str());
  server.stop();
  std::filesystem::remove_all(folder);
  return 0;
}
