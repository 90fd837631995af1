// Model building cost: a generated reply of 2,000 users (about 1 MB) parsed with nlohmann
// alone, and parsed then built into KWLUser models. The goal is that parse + build costs
// no more than 1.5 times the plain parse. The counters report users per second; the ratio
// is printed at the end, from 40 alternated rounds (the fastest of each side, and the
// median and range of the per-round ratios), with the machine's cores and load.
#include <benchmark/benchmark.h>
#include "platform/foundation/Json.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"

namespace {

constexpr int kUsers = 2000;

// A reply shaped like the server's user lists: about 1 MB.
const std::string& fixture() {
  static const std::string text = [] {
    nlohmann::json users = nlohmann::json::array();
    for (int i = 0; i < kUsers; ++i) {
      users.push_back({
          {"id", 100000 + i},
          {"username", "用户" + std::to_string(i)},
          {"bio", "live at eight " + std::to_string(i)},
          {"slug", "station" + std::to_string(i)},
          {"avatar_url", "https://i.example.org/" + std::to_string(i) + ".jpg"},
                    {"user_level", i % 40},
          {"n_followers", i * 13},
          {"n_following", i * 3},
          {"n_like_received", i * 101},
          {"n_bars", i % 500},
          {"revenue", i * 0.5},
          {"is_live", i % 5 == 0},
          {"is_following", i % 2},
          {"is_followed_by", 0},
          {"followship_settings_json", i % 3 == 0 ? nlohmann::json(nullptr) : nlohmann::json{{"no_disturb", 0}}},
          {"settings_json",
           {{"enable_no_disturb_at_night", 1},
            {"preferred_language", "zh-Hans"},
            {"last_unread_message_created_on", "2016-03-01T10:20:30.123+08:00"}}},
          {"sharing_kvs", {{"weixin_url", "https://s.example.org/" + std::to_string(i)}}},
      });
    }
    return nlohmann::json{{"meta", {{"next_url", "/api/v4/users?page=2"}}}, {"data", {{"users", users}}}}.dump();
  }();
  return text;
}

// The fastest of one run (the least disturbed by other load on the machine).
double secondsOf(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PlainParse(benchmark::State& state) {
  const auto& text = fixture();
  for (auto _ : state) {
    auto reply = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["users/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kUsers, benchmark::Counter::kIsRate);
}

void ParseAndBuildUsers(benchmark::State& state) {
  const auto& text = fixture();
  for (auto _ : state) {
    auto reply = nlohmann::json::parse(text);
    auto users = KWLBaseModel::objectArrayWithKeyValuesArray<KWLUser>(reply["data"]["users"]);
    benchmark::DoNotOptimize(users);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["users/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kUsers, benchmark::Counter::kIsRate);
}

BENCHMARK(PlainParse)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseAndBuildUsers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::printf("fixture: %zu bytes, %d users\n", fixture().size(), kUsers);
  benchmark::AddCustomContext("machine", bench::machineState());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // 40 interleaved rounds of each, so that load elsewhere on the machine affects both
  // sides alike: the fastest of each, and the spread of the per-round ratios.
  const auto& text = fixture();
  double parse = 1e9, build = 1e9;
  std::vector<double> ratios;
  for (int round = 0; round < 40; ++round) {
    const double p = secondsOf([&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
    const double b = secondsOf([&] {
      auto reply = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(KWLBaseModel::objectArrayWithKeyValuesArray<KWLUser>(reply["data"]["users"]));
    });
    parse = std::min(parse, p);
    build = std::min(build, b);
    ratios.push_back(b / p);
  }
  const auto spread = bench::spreadOf(ratios);
  std::printf("parse %.2f ms, parse + build %.2f ms (fastest of 40), ratio %.2f; per round %s (goal <= 1.5: %s), %.0f users/s\n",
              parse * 1e3, build * 1e3, build / parse, bench::describe(spread, "%.2f").c_str(),
              spread.median <= 1.5 ? "met" : "missed", kUsers / build);
  std::printf("%s\n", bench::machineLine().c_str());
  benchmark::Shutdown();
  return 0;
}
