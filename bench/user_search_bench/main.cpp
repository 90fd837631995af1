// User search on the local back end at scale: a database of N users (Latin names, Chinese
// names of two or three characters, a station number each) behind an in-process kwl-server
// on 127.0.0.1, then signed searchUsers requests over HTTP, query after query, each timed
// from sending to the parsed reply. Goal: the median at most 20 ms for 100,000 users.
//
// Usage: user_search_bench [users] [requests per query]   (defaults 100000 and 50)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "server/core/Database.h"
#include "server/core/Schema.h"
#include "server/core/UserStore.h"
#include "tests/server/ServerTestSupport.h"

namespace {

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛",
                              "明", "超", "秀", "霞", "平", "刚", "桂", "小", "华", "玉", "英", "萍", "红", "建", "文"};
const char* const kLatin[] = {"alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi", "ivan", "judy"};

// Derives the name from the index alone, so every run searches the same data. Even numbers give
// Latin names: 34 is "erin_34". Odd ones give Chinese names: 35 picks surname 1 and given 1, "李芳",
// while 33 is divisible by 3 and gets a third character, "王芳伟". Chinese names repeat as the number
// grows; Latin ones carry it and stay unique.
std::string nameOf(int i) {
  if (i % 2 == 0) return std::string(kLatin[i % 10]) + "_" + std::to_string(i);
  std::string name = kSurnames[(i / 2) % 16];
  name += kGiven[(i / 32) % 30];
  if (i % 3 == 0) name += kGiven[(i / 960) % 30];
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi yields 0 for text that is not a number, which becomes 1 here, so the loops below run at
  // least once.
  const int users = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  const int requests = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  servertest::TempFolder folder;
  {
    // This block closes the filling connection before the server opens the same folder.
    std::string error;
    auto db = kwlserver::Database::open(folder.path() + "/kwl-server.sqlite", &error);
    if (!db || !kwlserver::Schema::migrate(*db, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    // One transaction around all inserts spares SQLite a commit per user.
    kwlserver::Database::Transaction transaction(*db);
    kwlserver::UserStore store(*db);
    for (int i = 0; i < users; ++i) {
      const auto id = store.create(nameOf(i), 0, 1'790'000'000'000 + i);
      // User 0 gets "TV100000" and user 99999 "TV199999".
      store.setSlug(id, "TV" + std::to_string(100000 + i));
    }
    transaction.commit();
  }
  // Server and client read this one clock, so their times agree. Both lambdas hold a reference to
  // it, so it is declared before them and outlives them.
  std::atomic<std::int64_t> clock{1'800'000'000'000};
  auto options = servertest::inProcessOptions(folder.path(), [&clock] { return clock.load(); });
  kwlserver::ServerApp app(options);
  std::string error;
  if (!app.start(&error)) {
    std::fprintf(stderr, "kwl-server: %s\n", error.c_str());
    return 1;
  }
  servertest::ApiClient api(app.origin(), [&clock] { return clock.load(); });
  const auto me = servertest::signInWithFixedCode(api, "13900009999", servertest::kFixedSmsCode);
  if (me.sessionKey.empty()) return 1;

  // The mix varies letter case, full-width letters, a match inside a word, one to three Chinese
  // characters and parts of a station number. "zzzz" occurs in no generated name, and "%_"
  // consists of the wildcards of SQL LIKE.
  const std::vector<std::string> queries = {"alice_4", "ALICE", "ｂｏｂ_1", "ice_99", "张", "王伟", "李小明",
                                            "tv1234", "99999", "zzzz", "q", "%_"};
  std::printf("searchUsers over %d users on %s, %d requests per query\n%s\n", users, app.origin().c_str(), requests,
              bench::machineLine().c_str());
  std::vector<double> all;
  for (const auto& q : queries) {
    std::vector<double> ms;
    std::size_t found = 0;
    for (int r = 0; r < requests; ++r) {
      servertest::RequestOptions opts;
      opts.sessionKey = me.sessionKey;
      const auto start = std::chrono::steady_clock::now();
      const auto reply = api.post("searchUsers", {{"q", q}}, opts);
      // The clock stops before the status check and the counting of users, which stay out of the
      // figure.
      const auto end = std::chrono::steady_clock::now();
      if (reply.status != 200) {
        std::fprintf(stderr, "searchUsers %s: status %d\n", q.c_str(), reply.status);
        return 1;
      }
      found = reply.data()["users"].size();
      ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // Pools the single times, so the last line is a median over all requests (12 queries of 50
    // give 600), not a median of medians.
    all.insert(all.end(), ms.begin(), ms.end());
    std::printf("  %-10s %2zu users  %s ms\n", q.c_str(), found, bench::describe(bench::spreadOf(ms), "%.2f").c_str());
  }
  std::printf("all queries: median %s ms (goal <= 20)\n", bench::describe(bench::spreadOf(all), "%.2f").c_str());
  app.stop();
  return 0;
}
