#pragma once
// What the benchmarks that drive an in-process kwl-server share: the server's options for a
// benchmark (API only, the development stand-ins on, the sign-in code limits lifted, since every
// user signs in from this one address), a kept-alive loopback client, a signed API call, and the
// latency figures they print (median, 99th percentile, range).
// Any thread; each client belongs to the thread that uses it.
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/app/ServerApp.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Milliseconds since `from`.
double msSince(Clock::time_point from);
// The wall clock in milliseconds since 1970.
std::int64_t wallMs();

// kwl-server on free ports with its data in `dataDir`: no ingest, no messaging, no log on stderr.
kwlserver::ServerAppOptions serverOptions(const std::string& dataDir);

// A client on `origin` that keeps its connection, without Nagle's delay.
std::unique_ptr<httplib::Client> keptAliveClient(const std::string& origin, int readTimeoutSeconds = 60);

struct Reply {
  int status = 0;  // 0 when no reply came
  std::string body;
};
// A signed POST of `body` to /api/v4/<operation> (with `query` after the path), as the client
// signs it.
Reply signedCall(httplib::Client& http, const std::string& operation, const nlohmann::json& body,
                 const std::string& query = {});
// The body of a signed call that answered 200; empty otherwise.
std::string okBody(httplib::Client& http, const std::string& operation, const nlohmann::json& body,
                   const std::string& query = {});

struct Latencies {
  double median = 0, p99 = 0, min = 0, max = 0;
  std::size_t count = 0;
};
Latencies latenciesOf(std::vector<double> times);

}  // namespace bench
