// http_bench: small JSON POSTs over keep-alive to a local nginx that answers a fixed JSON
// body (bench::NginxHttpPeer: its own processes, two workers, no-delay; its CPU cost per
// request is printed, to show it is not what limits the rates), through
//   1. net::HttpClient from the main thread: the main run loop drives the transfers,
//      completions run on it and the JSON reply is decoded; `inFlight` requests kept in
//      flight;
//   2. a plain libcurl loop: `inFlight` threads, each with one reused easy handle doing
//      blocking curl_easy_perform POSTs with the same headers, the reply kept but not decoded;
//   3. a plain libcurl multi loop: one thread, `inFlight` reused easy handles in one multi
//      handle (curl_multi_perform and curl_multi_poll), replies decoded as JSON: the same
//      one-thread event loop as ours without the client around it.
// Rounds alternate the clients and which goes first. Each run warms its connections up
// first, then times `requests` requests. For each client: requests per second and the CPU
// microseconds (user + system, of this process: the peer is another) per request; then the
// ratios of ours to each plain loop per round as median and range. Goals (against the
// threaded loop): rate ratio >= 0.80, CPU ratio <= 1.25.
// Usage: http_bench [requests=20000] [inFlight=8] [rounds=5]
//        HTTP_BENCH_ONLY=ours (or plain, multi) http_bench ...   one client alone, for profiling
#include <curl/curl.h>
#include "platform/foundation/Json.h"
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/http_bench/NginxHttpPeer.h"
#include "bench/support/BenchReport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

namespace {

using Clock = std::chrono::steady_clock;

const nlohmann::json kParameters = {{"session_key", "0123456789abcdef"}, {"broadcast_id", 123456}, {"size", 42}};
const std::string kReply = R"({"meta":{"success":true,"next_url":null},"data":{"id":123456,"size":42}})";
constexpr int kWarmUp = 400;

struct Run {
  double requestsPerSecond = 0;
  double cpuMicrosPerRequest = 0;
  int failed = 0;
};

double processCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Sends `total` requests through the client, `inFlight` at a time; returns the failures.
int sendThroughClient(net::HttpClient& client, const std::string& url, int total, int inFlight) {
  int started = 0, finished = 0, failed = 0;
  std::function<void()> startOne = [&] {
    ++started;
    client.postJson(url, kParameters, [&](net::HttpResult r) {
      ++finished;
      if (!r.ok() || !r.reply().json || !r.reply().json->contains("data")) ++failed;
      if (started < total) startOne();
    });
  };
  for (int i = 0; i < inFlight && started < total; ++i) startOne();
  foundation::RunLoop::main().runUntil([&] { return finished == total; }, std::chrono::seconds(300));
  return failed + (total - finished);
}

Run runClient(const std::string& url, int total, int inFlight) {
  net::HttpClientOptions options;
  options.timeoutMs = 10000;
  options.defaultHeaders = {{"X-Bench", "1"}};
  net::HttpClient client(options);
  Run run;
  run.failed = sendThroughClient(client, url, kWarmUp, inFlight);
  const double cpu0 = processCpuSeconds();
  const auto t0 = Clock::now();
  run.failed += sendThroughClient(client, url, total, inFlight);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  run.requestsPerSecond = total / seconds;
  run.cpuMicrosPerRequest = (processCpuSeconds() - cpu0) * 1e6 / total;
  return run;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

Run runPlainCurl(const std::string& url, int total, int threads) {
  std::atomic<int> next{0}, warm{0}, failed{0};
  const std::string body = kParameters.dump();
  std::latch ready(threads), go(1);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      CURL* easy = curl_easy_init();
      curl_slist* headers = nullptr;
      headers = curl_slist_append(headers, "Content-Type: application/json");
      headers = curl_slist_append(headers, "X-Bench: 1");
      headers = curl_slist_append(headers, "Expect:");
      std::string reply;
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // the same Accept-Encoding as HttpClient
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
      auto once = [&] {
        reply.clear();
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK) ++failed;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200 || reply.size() != kReply.size()) ++failed;
      };
      while (warm.fetch_add(1) < kWarmUp) once();
      ready.count_down();
      go.wait();
      while (next.fetch_add(1) < total) once();
      curl_slist_free_all(headers);
      curl_easy_cleanup(easy);
    });
  }
  ready.wait();
  const double cpu0 = processCpuSeconds();
  const auto t0 = Clock::now();
  go.count_down();
  for (auto& th : pool) th.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  Run run;
  run.requestsPerSecond = total / seconds;
  run.cpuMicrosPerRequest = (processCpuSeconds() - cpu0) * 1e6 / total;
  run.failed = failed.load();
  return run;
}

// One thread, `inFlight` easy handles in a multi handle, each started again when it ends.
Run runPlainMulti(const std::string& url, int total, int inFlight) {
  struct Slot {
    CURL* easy = nullptr;
    std::string reply;
  };
  const std::string body = kParameters.dump();
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "X-Bench: 1");
  headers = curl_slist_append(headers, "Expect:");
  CURLM* multi = curl_multi_init();
  std::vector<Slot> slots(static_cast<std::size_t>(inFlight));
  for (auto& slot : slots) {
    slot.easy = curl_easy_init();
    curl_easy_setopt(slot.easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(slot.easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(slot.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(slot.easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(slot.easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(slot.easy, CURLOPT_WRITEDATA, &slot.reply);
    curl_easy_setopt(slot.easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(slot.easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(slot.easy, CURLOPT_PRIVATE, &slot);
  }
  int failed = 0;
  auto runCount = [&](int count) {
    int started = 0, finished = 0;
    auto start = [&](Slot& slot) {
      slot.reply.clear();
      curl_multi_add_handle(multi, slot.easy);
      ++started;
    };
    for (auto& slot : slots) {
      if (started < count) start(slot);
    }
    while (finished < count) {
      int running = 0, left = 0;
      curl_multi_perform(multi, &running);
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Slot* slot = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &slot);
        const bool ok = msg->data.result == CURLE_OK;
        curl_multi_remove_handle(multi, slot->easy);
        ++finished;
        const auto json = nlohmann::json::parse(slot->reply, nullptr, false);
        if (!ok || json.is_discarded() || !json.contains("data")) ++failed;
        if (started < count) start(*slot);
      }
      if (finished < count) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  };
  runCount(kWarmUp);
  const double cpu0 = processCpuSeconds();
  const auto t0 = Clock::now();
  runCount(total);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  Run run;
  run.requestsPerSecond = total / seconds;
  run.cpuMicrosPerRequest = (processCpuSeconds() - cpu0) * 1e6 / total;
  run.failed = failed;
  for (auto& slot : slots) curl_easy_cleanup(slot.easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int total = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
  const int inFlight = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  // HTTP_BENCH_ONLY=ours or plain runs one client alone, to profile it.
  const std::string only = std::getenv("HTTP_BENCH_ONLY") ? std::getenv("HTTP_BENCH_ONLY") : "";
  std::printf("%s\n", bench::machineLine().c_str());
  std::printf("%d requests per run after %d to warm up, %d in flight, %d alternated rounds\n", total, kWarmUp,
              inFlight, rounds);
  foundation::RunLoop::main();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto peerOwner = std::make_unique<bench::NginxHttpPeer>(kReply, 2);
  bench::NginxHttpPeer& peer = *peerOwner;
  if (!peer.start()) {
    std::fprintf(stderr, "http_bench: nginx did not start:\n%s\n", peer.errorLog().c_str());
    return 1;
  }
  const std::string url = peer.url("/api/v4/bench");

  std::vector<double> oursRate, plainRate, multiRate, oursCpu, plainCpu, multiCpu, rateRatio, cpuRatio, multiRateRatio,
      multiCpuRatio;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    Run ours, plain, multi;
    auto runOurs = [&] {
      if (only.empty() || only == "ours") ours = runClient(url, total, inFlight);
    };
    auto runPlain = [&] {
      if (only.empty() || only == "plain") plain = runPlainCurl(url, total, inFlight);
    };
    auto runMulti = [&] {
      if (only.empty() || only == "multi") multi = runPlainMulti(url, total, inFlight);
    };
    switch (round % 3) {
      case 0: runOurs(); runPlain(); runMulti(); break;
      case 1: runPlain(); runMulti(); runOurs(); break;
      default: runMulti(); runOurs(); runPlain(); break;
    }
    failures += ours.failed + plain.failed + multi.failed;
    std::printf("  round %d: ours %6.0f/s %5.1f us | threads %6.0f/s %5.1f us | multi %6.0f/s %5.1f us | "
                "ours/threads %.2f %.2f | ours/multi %.2f %.2f\n",
                round + 1, ours.requestsPerSecond, ours.cpuMicrosPerRequest, plain.requestsPerSecond,
                plain.cpuMicrosPerRequest, multi.requestsPerSecond, multi.cpuMicrosPerRequest,
                ours.requestsPerSecond / plain.requestsPerSecond, ours.cpuMicrosPerRequest / plain.cpuMicrosPerRequest,
                ours.requestsPerSecond / multi.requestsPerSecond, ours.cpuMicrosPerRequest / multi.cpuMicrosPerRequest);
    std::fflush(stdout);
    oursRate.push_back(ours.requestsPerSecond);
    plainRate.push_back(plain.requestsPerSecond);
    multiRate.push_back(multi.requestsPerSecond);
    oursCpu.push_back(ours.cpuMicrosPerRequest);
    plainCpu.push_back(plain.cpuMicrosPerRequest);
    multiCpu.push_back(multi.cpuMicrosPerRequest);
    rateRatio.push_back(ours.requestsPerSecond / plain.requestsPerSecond);
    cpuRatio.push_back(ours.cpuMicrosPerRequest / plain.cpuMicrosPerRequest);
    multiRateRatio.push_back(ours.requestsPerSecond / multi.requestsPerSecond);
    multiCpuRatio.push_back(ours.cpuMicrosPerRequest / multi.cpuMicrosPerRequest);
  }
  const double peerCpu = peer.stop();
  const int clients = only.empty() ? 3 : 1;
  const double served = double(clients) * rounds * (total + kWarmUp);

  std::printf("net::HttpClient          requests/s %s, CPU us/request %s\n",
              bench::describe(bench::spreadOf(oursRate), "%.0f").c_str(),
              bench::describe(bench::spreadOf(oursCpu), "%.1f").c_str());
  std::printf("libcurl, %2d threads      requests/s %s, CPU us/request %s\n", inFlight,
              bench::describe(bench::spreadOf(plainRate), "%.0f").c_str(),
              bench::describe(bench::spreadOf(plainCpu), "%.1f").c_str());
  std::printf("libcurl multi, 1 thread requests/s %s, CPU us/request %s\n",
              bench::describe(bench::spreadOf(multiRate), "%.0f").c_str(),
              bench::describe(bench::spreadOf(multiCpu), "%.1f").c_str());
  const auto rate = bench::spreadOf(rateRatio), cpu = bench::spreadOf(cpuRatio);
  std::printf("ours / threaded loop     rate %s (goal >= 0.80: %s), CPU per request %s (goal <= 1.25: %s)\n",
              bench::describe(rate, "%.2f").c_str(), rate.median >= 0.8 ? "met" : "missed",
              bench::describe(cpu, "%.2f").c_str(), cpu.median <= 1.25 ? "met" : "missed");
  std::printf("ours / multi loop        rate %s, CPU per request %s\n",
              bench::describe(bench::spreadOf(multiRateRatio), "%.2f").c_str(),
              bench::describe(bench::spreadOf(multiCpuRatio), "%.2f").c_str());
  if (peerCpu > 0) {
    const double peerMicros = peerCpu * 1e6 / served;
    std::printf("peer: nginx with %d workers, %.1f us CPU per request: room for about %.0f requests/s\n", peer.workers(),
                peerMicros, peer.workers() * 1e6 / peerMicros);
  }
  if (failures) std::printf("FAILED requests: %d\n", failures);
  std::printf("%s\n", bench::machineLine().c_str());
  std::fflush(stdout);
  peerOwner.reset();  // removes its folder
  // The HTTP workers live as long as the process: leave without running static destructors.
  std::_Exit(failures ? 1 : 0);
}
