// kwl-server's image service under load, on loopback. The server runs in this process (API
// only, no ingest, no messaging); its cover folder holds a 2560 x 2560 photograph-like
// picture (smooth shading with fine noise, about 1.5 MB).
//   one copy: the time of PhotoImages::blurred for the player's 5x3 and the widest 50x50,
//     and of a 186 x 330 scaled copy, on this thread (median of `rounds`);
//   at rest: a signed readMe on a kept-alive connection, 50 times (median, 99th
//     percentile, max);
//   flood: 40 callers at once, each asking its own blur (radius i, sigma i: distinct, so
//     kept copies never help) and asking again, after a 50 ms pause, whenever the server
//     says busy (503), until it has its copy; meanwhile readMe every 10 ms: its median,
//     99th percentile and max, the flood's length, the 503s and the copies made.
// Each figure is printed with the machine's load (the machine may be shared).
//   build-rel/bench/derived_picture_bench/derived_picture_bench [rounds=5]
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "server/PhotoImages.h"
#include "server/ServerApp.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::wallMs;
constexpr const char* kCode = "246810";
constexpr int kSide = 2560;
constexpr int kFlood = 40;

// Smooth shading with fine noise: a photograph's texture, which a JPEG cannot shrink away.
std::string photograph() {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
  std::mt19937 random(7);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int noise = static_cast<int>(random() % 24);
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3];
      p[0] = static_cast<unsigned char>((x * 200 / kSide + noise) & 0xFF);
      p[1] = static_cast<unsigned char>((y * 200 / kSide + noise) & 0xFF);
      p[2] = static_cast<unsigned char>(((x + y) * 100 / kSide + noise) & 0xFF);
    }
  }
  return kwlserver::PhotoImages::encodeJpeg(rgb, kSide, kSide, 90).value_or("");
}

std::string signIn(const std::string& origin) {
  auto http = bench::keptAliveClient(origin);
  const nlohmann::json phone = {{"calling_code", "86"}, {"line_number", "13800138000"}};
  bench::okBody(*http, "sendVerificationCode", phone);
  nlohmann::json login = phone;
  login["code"] = kCode;
  const auto reply = nlohmann::json::parse(bench::okBody(*http, "login", login), nullptr, false);
  if (!reply.is_object() || !reply["data"].contains("session_key")) return {};
  return reply["data"]["session_key"];
}

void oneCopy(const std::string& jpeg, int rounds) {
  const struct {
    const char* name;
    std::function<std::optional<std::string>()> make;
  } copies[] = {
      {"blur 5x3       ", [&] { return kwlserver::PhotoImages::blurred(jpeg, 5, 3); }},
      {"blur 50x50     ", [&] { return kwlserver::PhotoImages::blurred(jpeg, 50, 50); }},
      {"scaled 186x330 ", [&] { return kwlserver::PhotoImages::thumbnail(jpeg, 1, 186, 330); }},
  };
  for (const auto& copy : copies) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      if (!copy.make()) std::fprintf(stderr, "derived_picture_bench: %s failed\n", copy.name);
      times.push_back(msSince(start));
    }
    const auto f = bench::latenciesOf(times);
    std::printf("one copy, %s of %dx%d: median %7.1f ms  max %7.1f ms  (%zu rounds; %s)\n", copy.name, kSide, kSide,
                f.median, f.max, f.count, bench::machineState().c_str());
  }
}

bench::Latencies readMeTimes(httplib::Client& http, const std::string& key, int calls, const std::atomic<bool>* until) {
  std::vector<double> times;
  for (int i = 0; until ? !until->load() : i < calls; ++i) {
    const auto start = Clock::now();
    if (bench::okBody(http, "readMe", {{"session_key", key}}).empty()) {
      std::fprintf(stderr, "derived_picture_bench: readMe failed\n");
    }
    times.push_back(msSince(start));
    if (until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return bench::latenciesOf(times);
}

void flood(const std::string& origin, const std::string& key, int round) {
  std::atomic<int> busy{0}, made{0}, failed{0}, done{0};
  std::atomic<bool> over{false};
  std::vector<std::thread> callers;
  const auto start = Clock::now();
  for (int i = 1; i <= kFlood; ++i) {
    callers.emplace_back([&, i] {
      httplib::Client http(origin);
      http.set_read_timeout(120, 0);
      // Distinct in every round too, so no copy kept from an earlier round answers.
      const int radius = (round * kFlood + i - 1) % 50 + 1, sigma = (round * 7 + i - 1) % 50 + 1;
      const std::string path = "/uploads/covers/1-1.jpg?imageMogr2/blur/" + std::to_string(radius) + "x" +
                               std::to_string(sigma);
      for (;;) {
        const auto reply = http.Get(path);
        if (reply && reply->status == 503) {
          ++busy;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          continue;
        }
        if (reply && reply->status == 200) ++made; else ++failed;
        break;
      }
      if (++done == kFlood) over = true;
    });
  }
  auto http = bench::keptAliveClient(origin);
  const auto f = readMeTimes(*http, key, 0, &over);
  const double length = msSince(start);
  for (auto& t : callers) t.join();
  std::printf("readMe during %d blurs at once: median %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu calls)  flood %6.0f ms, "
              "%d copies, %d busy answers, %d failed  (%s)\n",
              kFlood, f.median, f.p99, f.max, f.count, length, made.load(), busy.load(), failed.load(),
              bench::machineState().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("%s\n", bench::machineLine().c_str());
  const std::string folder =
      std::filesystem::temp_directory_path().string() + "/kwl-derived-picture-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string jpeg = photograph();
  std::printf("picture: %dx%d, %zu bytes\n", kSide, kSide, jpeg.size());
  oneCopy(jpeg, rounds);

  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  options.config.fixedSmsCode = kCode;
  kwlserver::ServerApp server(options);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "derived_picture_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  std::filesystem::create_directories(options.dataDir + "/covers");
  std::ofstream(options.dataDir + "/covers/1.jpg", std::ios::binary) << jpeg;
  const std::string key = signIn(server.origin());
  if (key.empty()) {
    std::fprintf(stderr, "derived_picture_bench: sign-in failed\n");
    return 1;
  }
  auto http = bench::keptAliveClient(server.origin());
  const auto rest = readMeTimes(*http, key, 50, nullptr);
  std::printf("readMe at rest: median %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu calls; %s)\n", rest.median, rest.p99,
              rest.max, rest.count, bench::machineState().c_str());
  for (int round = 0; round < rounds; ++round) flood(server.origin(), key, round);
  std::printf("%s\n", bench::machineLine().c_str());
  server.stop();
  std::filesystem::remove_all(folder);
  return 0;
}
