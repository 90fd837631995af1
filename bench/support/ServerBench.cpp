/*
 * Sets up an in-process server and a client for a benchmark, sends it signed API calls and
 * condenses the measured times. okBody is a thin layer over signedCall for callers that need only
 * a successful body. Durations come from the steady clock, while request timestamps come from the
 * wall clock.
 */
#include "bench/support/ServerBench.h"

#include <algorithm>

#include "server/core/RequestSignature.h"

namespace bench {

namespace {
// The development build's application secret, which the example configuration holds.
constexpr const char* kSecret = "ios:00000000000000000000000000000001";
}  // namespace

double msSince(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

kwlserver::ServerAppOptions serverOptions(const std::string& dataDir) {
  kwlserver::ServerAppOptions options;
  options.dataDir = dataDir;
  options.port = 0;
  options.testPort = 0;
  options.startIngest = false;
  options.startChat = false;
  options.logToStderr = false;
  options.paymentSandbox = true;  // the built-in development keys
  options.config.smsCodeIntervalSeconds = 0;
  options.config.smsCodesPerAddressPerHour = 1000000;
  return options;
}

std::unique_ptr<httplib::Client> keptAliveClient(const std::string& origin, int readTimeoutSeconds) {
  auto http = std::make_unique<httplib::Client>(origin);
  http->set_keep_alive(true);
  http->set_tcp_nodelay(true);
  http->set_read_timeout(readTimeoutSeconds, 0);
  return http;
}

Reply signedCall(httplib::Client& http, const std::string& operation, const nlohmann::json& body,
                 const std::string& query) {
  // The signature covers this path without `query`, the body text and the timestamp. The body is
  // dumped once, so the bytes signed are the bytes sent.
  const std::string path = "/api/v4/" + operation;
  const std::string text = body.dump();
  // The header carries whole seconds: 1500999 ms becomes "1500".
  const std::string ts = std::to_string(wallMs() / 1000);
  const httplib::Headers headers = {
      {kwlserver::kTimestampHeader, ts},
      {kwlserver::kAppIdentifierHeader, "ios:com.qtx.qtx"},
      {kwlserver::kSignatureHeader,
       kwlserver::RequestSignature::signature(kSecret, path, kwlserver::RequestSignature::signedBodyText(text), ts)}};
  const auto reply = http.Post(path + query, headers, text, "application/json");
  if (!reply) return {};
  return {reply->status, reply->body};
}

std::string okBody(httplib::Client& http, const std::string& operation, const nlohmann::json& body,
                   const std::string& query) {
  Reply reply = signedCall(http, operation, body, query);
  // A 200 with an empty body looks the same as a failure here; use signedCall where the status
  // matters.
  return reply.status == 200 ? std::move(reply.body) : std::string();
}

Latencies latenciesOf(std::vector<double> times) {
  if (times.empty()) return {};
  std::sort(times.begin(), times.end());
  // An even count takes the upper of the middle two, unlike spreadOf. With 200 times the median is
  // index 100 and the 99th percentile index 198; with 50 the latter is index 49, the maximum.
  return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)], times.front(),
          times.back(), times.size()};
}

}  // namespace bench
