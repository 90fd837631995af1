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
//   hostile uploads: one user uploads, from two threads back to back, pictures made to cost
//     a decoder much (a 7000 x 7000 progressive of libjpeg's 10 scans, 294 MB of
//     coefficients; the same of 128 scans; a 3800 x 3800 one of 66 scans and 15 million
//     blocks read, within the bounds, taken and stored as one scan) while a second user
//     times readMe every 10 ms: its median, 99th percentile and max, and the uploads' answers;
//   size flood: a client on another loopback address (127.0.0.2) asks new sizes of the
//     photograph from 16 threads back to back while the second user asks the feed's
//     thumbnail of a cover it has not seen (written anew each time) every 250 ms, 100 times,
//     and times readMe: thumbnails answered 200, readMe's figures, the flood's copies and 503s;
//   stop: the server's stop a second after 8 clients asked copies of a hostile picture
//     stored before uploads were bounded (a 7000 x 7000 progressive of 10 scans).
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
#include "server/app/ServerApp.h"
#include "server/pictures/PhotoImages.h"
#include "tests/server/TestJpegs.h"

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

// readMe every 10 ms on its own connection until `over`.
bench::Latencies readMeUntil(const std::string& origin, const std::string& key, const std::atomic<bool>& over) {
  auto http = bench::keptAliveClient(origin);
  return readMeTimes(*http, key, 0, &over);
}

std::string signInAs(const std::string& origin, const std::string& lineNumber) {
  auto http = bench::keptAliveClient(origin);
  const nlohmann::json phone = {{"calling_code", "86"}, {"line_number", lineNumber}};
  bench::okBody(*http, "sendVerificationCode", phone);
  nlohmann::json login = phone;
  login["code"] = kCode;
  const auto reply = nlohmann::json::parse(bench::okBody(*http, "login", login), nullptr, false);
  if (!reply.is_object() || !reply["data"].contains("session_key")) return {};
  return reply["data"]["session_key"];
}

int upload(httplib::Client& http, const std::string& key, const std::string& jpeg) {
  httplib::MultipartFormDataItems items = {{"session_key", key, "", ""}, {"file", jpeg, "p.jpg", "image/jpeg"}};
  const auto reply = http.Post("/api/v4/uploadPhoto", items);
  return reply ? reply->status : 0;
}

void hostileUploads(const std::string& origin, const std::string& attacker, const std::string& reader) {
  using servertest::JpegScans;
  const struct {
    const char* name;
    std::string jpeg;
  } pictures[] = {
      {"7000x7000, 10 scans", servertest::testJpeg(7000, 7000, JpegScans::usual)},
      {"7000x7000, 128 scans", servertest::testJpeg(7000, 7000, JpegScans::perCoefficient, 2)},
      {"3800x3800, 66 scans", servertest::testJpeg(3800, 3800, JpegScans::perCoefficient, 1)},
  };
  for (const auto& picture : pictures) {
    std::atomic<bool> over{false};
    std::atomic<int> taken{0}, tooLarge{0}, busy{0}, other{0};
    std::vector<std::thread> uploaders;
    const auto start = Clock::now();
    for (int t = 0; t < 2; ++t) {
      uploaders.emplace_back([&] {
        httplib::Client http(origin);
        http.set_read_timeout(120, 0);
        while (msSince(start) < 8000) {
          const int status = upload(http, attacker, picture.jpeg);
          ++(status == 200 ? taken : status == 413 ? tooLarge : status == 503 ? busy : other);
        }
      });
    }
    std::thread timer([&] {
      for (auto& t : uploaders) t.join();
      over = true;
    });
    const auto f = readMeUntil(origin, reader, over);
    timer.join();
    std::printf("readMe during uploads of %s (%zu bytes) from 2 threads for %.0f ms: median %6.2f ms  p99 %6.2f ms  "
                "max %6.2f ms  (%zu calls)  uploads: %d taken, %d refused 413, %d busy 503, %d other  (%s)\n",
                picture.name, picture.jpeg.size(), msSince(start), f.median, f.p99, f.max, f.count, taken.load(),
                tooLarge.load(), busy.load(), other.load(), bench::machineState().c_str());
  }
}

// A cover of 720 x 405 as the covers are, written anew (a new source) for each ask.
void writeCover(const std::string& folder, const std::string& jpeg) {
  std::ofstream(folder + "/2.jpg.new", std::ios::binary) << jpeg;
  std::filesystem::rename(folder + "/2.jpg.new", folder + "/2.jpg");
}

void sizeFlood(kwlserver::ServerApp& server, const std::string& key, const std::string& coverFolder) {
  const std::string origin = server.origin();
  std::vector<unsigned char> rgb(720u * 405u * 3u);
  std::mt19937 random(11);
  for (auto& v : rgb) v = static_cast<unsigned char>(random() % 256);
  const std::string cover = kwlserver::PhotoImages::encodeJpeg(rgb, 720, 405, 80).value_or("");
  std::atomic<bool> stopFlood{false}, over{false};
  std::atomic<int> copies{0}, refused{0}, failed{0}, nextSize{16};
  std::vector<std::thread> flood;
  for (int t = 0; t < 16; ++t) {
    flood.emplace_back([&] {
      httplib::Client http(origin);
      http.set_interface("127.0.0.2");
      http.set_read_timeout(60, 0);
      while (!stopFlood) {
        const int side = 16 + (nextSize++ % 2000);
        const auto reply = http.Get("/uploads/covers/1-1.jpg?imageView2/2/w/" + std::to_string(side));
        if (reply && reply->status == 200) ++copies; else if (reply && reply->status == 503) ++refused; else ++failed;
      }
    });
  }
  int answered = 0, busy = 0, other = 0;
  std::vector<double> thumbnailTimes;
  std::thread thumbnails([&] {
    httplib::Client http(origin);
    http.set_read_timeout(30, 0);
    for (int i = 0; i < 100; ++i) {
      writeCover(coverFolder, cover);
      const auto start = Clock::now();
      const auto reply = http.Get("/uploads/covers/2-1.jpg?imageView2/1/w/186/h/330/format/jpg");
      thumbnailTimes.push_back(msSince(start));
      if (reply && reply->status == 200) ++answered; else if (reply && reply->status == 503) ++busy; else ++other;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    over = true;
  });
  const auto f = readMeUntil(origin, key, over);
  thumbnails.join();
  const auto t = bench::latenciesOf(thumbnailTimes);
  std::printf("size flood (16 threads from 127.0.0.2): the other's cover thumbnails %d of 100 answered 200 (%d 503, %d "
              "other; median %6.2f ms, p99 %6.2f ms); readMe median %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu calls);"
              "  flood: %d copies, %d 503s, %d failed  (%s)\n",
              answered, busy, other, t.median, t.p99, f.median, f.p99, f.max, f.count, copies.load(), refused.load(),
              failed.load(),
              bench::machineState().c_str());
  stopFlood = true;
  for (auto& thread : flood) thread.join();
  // The stop while 8 clients ask copies of a hostile picture (a 7000 x 7000 progressive of
  // 10 scans, stored as it came before uploads were bounded).
  std::ofstream(coverFolder + "/3.jpg", std::ios::binary)
      << servertest::testJpeg(7000, 7000, servertest::JpegScans::usual);
  std::vector<std::thread> hostile;
  for (int i = 0; i < 8; ++i) {
    hostile.emplace_back([&, i] {
      httplib::Client http(origin);
      http.set_interface("127.0.0." + std::to_string(3 + i));
      http.set_read_timeout(600, 0);
      http.Get("/uploads/covers/3-1.jpg?imageView2/2/w/" + std::to_string(300 + i));
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto stopStart = Clock::now();
  server.stop();
  std::printf("stop with 8 copies of a hostile picture asked a second before: %.0f ms\n", msSince(stopStart));
  for (auto& thread : hostile) thread.join();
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
  const std::string attacker = signInAs(server.origin(), "13800138009");
  hostileUploads(server.origin(), attacker, key);
  sizeFlood(server, key, options.dataDir + "/covers");
  std::printf("%s\n", bench::machineLine().c_str());
  server.stop();
  std::filesystem::remove_all(folder);
  return 0;
}
