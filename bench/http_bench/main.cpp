// http_bench: requests per second of 2,000 small JSON POSTs to the fake API server on
// 127.0.0.1 with 8 in flight, through
//   1. net::HttpClient (one libcurl multi worker, completions hopped to the main run loop,
//      JSON reply decoded), 8 requests kept in flight from the main loop, and
//   2. a plain libcurl loop: 8 threads, each with one reused easy handle doing blocking
//      curl_easy_perform POSTs (250 each), the same headers (Accept-Encoding included, so the
//      server compresses for both), reply body kept but not decoded.
// Both talk to the same server in the same run, alternated, best of 3 rounds each. The
// process's CPU time per request is printed too (server included, the same for both): the
// fake server answers slowly enough (it leaves Nagle's algorithm on) that wall-clock rates
// mostly measure it, while CPU time shows what each client itself costs.
// Usage: http_bench [requests=2000] [inFlight=8]
#include <curl/curl.h>
#include "platform/foundation/Json.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/FakeApiServer.h"

namespace {

using Clock = std::chrono::steady_clock;

const nlohmann::json kParameters = {{"session_key", "0123456789abcdef"}, {"broadcast_id", 123456}, {"size", 42}};
const std::string kReply = R"({"meta":{"success":true,"next_url":null},"data":{"id":123456,"size":42}})";

double runClient(const std::string& url, int total, int inFlight) {
  net::HttpClientOptions options;
  options.timeoutMs = 10000;
  options.defaultHeaders = {{"X-Bench", "1"}};
  net::HttpClient client(options);
  int started = 0, finished = 0, failed = 0;
  std::function<void()> startOne = [&] {
    ++started;
    client.postJson(url, kParameters, [&](net::HttpResult r) {
      ++finished;
      if (!r.ok()) ++failed;
      if (started < total) startOne();
    });
  };
  auto t0 = Clock::now();
  for (int i = 0; i < inFlight && started < total; ++i) startOne();
  foundation::RunLoop::main().runUntil([&] { return finished == total; }, std::chrono::seconds(120));
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (failed || finished != total) std::fprintf(stderr, "client: %d failed, %d of %d finished\n", failed, finished, total);
  return finished / seconds;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

double runPlainCurl(const std::string& url, int total, int threads) {
  std::atomic<int> next{0}, failed{0};
  std::string body = kParameters.dump();
  auto t0 = Clock::now();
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
      while (next.fetch_add(1) < total) {
        reply.clear();
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK) ++failed;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) ++failed;
      }
      curl_slist_free_all(headers);
      curl_easy_cleanup(easy);
    });
  }
  for (auto& th : pool) th.join();
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (failed) std::fprintf(stderr, "plain curl: %d failed\n", failed.load());
  return total / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int total = argc > 1 ? std::atoi(argv[1]) : 2000;
  int inFlight = argc > 2 ? std::atoi(argv[2]) : 8;
  foundation::RunLoop::main();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  kwltest::FakeApiServer server;
  server.route("POST", "/api/v4/bench", kwltest::FakeReply::json(kReply));
  std::string url = server.url("/api/v4/bench");

  runClient(url, 100, inFlight);  // warm-up: threads, connections
  runPlainCurl(url, 100, inFlight);
  double bestClient = 0, bestPlain = 0, cpuClient = 1e9, cpuPlain = 1e9;
  auto cpuMicros = [] { return std::clock() * 1e6 / CLOCKS_PER_SEC; };
  for (int round = 0; round < 3; ++round) {
    double c0 = cpuMicros();
    bestPlain = std::max(bestPlain, runPlainCurl(url, total, inFlight));
    double c1 = cpuMicros();
    bestClient = std::max(bestClient, runClient(url, total, inFlight));
    double c2 = cpuMicros();
    cpuPlain = std::min(cpuPlain, (c1 - c0) / total);
    cpuClient = std::min(cpuClient, (c2 - c1) / total);
  }
  std::printf("requests: %d, in flight: %d\n", total, inFlight);
  std::printf("net::HttpClient : %8.0f requests/s, %6.0f us CPU per request\n", bestClient, cpuClient);
  std::printf("plain libcurl   : %8.0f requests/s, %6.0f us CPU per request\n", bestPlain, cpuPlain);
  std::printf("ratio           : %8.2f (goal >= 0.80)\n", bestClient / bestPlain);
  std::fflush(stdout);
  std::_Exit(0);  // the fake server's stop() waits for idle keep-alive connections
}
