// Delivery time of chat messages: two messaging clients (the project's XmppImClient) signed
// in to a Prosody server on 127.0.0.1 started for the run (the tests' fixture). Client A
// sends texts of about 60 bytes with a small extension to B one at a time; each is timed
// from the call to send until B's delegate has it on the main queue. Reports the median,
// 99th percentile and maximum per round, with the machine's state.
// Goals: median at most 50 ms, 99th percentile at most 200 ms.
//
// Usage: chat_delivery_bench [messages] [rounds]   (defaults 1000 and 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/XmppImClient.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XmppServer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Receiver : services::ImClientDelegate {
  std::map<std::string, Clock::time_point> arrived;
  void imClientDidReceiveMessages(const std::vector<services::ImMessage>& messages) override {
    const auto now = Clock::now();
    for (const auto& m : messages) arrived.emplace(m.messageId, now);
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  kwltest::TempDataRoot root;
  kwltest::XmppServer server;
  if (!server.start() || !server.registerUser("1", "pa") || !server.registerUser("2", "pb")) {
    std::fprintf(stderr, "prosody did not start:\n%s\n", server.log().c_str());
    return 1;
  }
  const auto config = *foundation::parseJson(server.clientConfiguration());
  auto a = std::make_shared<services::XmppImClient>(root.path() + "/a.sqlite", config);
  auto b = std::make_shared<services::XmppImClient>(root.path() + "/b.sqlite", config);
  auto receiver = std::make_shared<Receiver>();
  b->addDelegate(receiver);
  if (!a->initialize({"bench", "", false}) || !b->initialize({"bench", "", false}) || !a->login("1", "pa") ||
      !b->login("2", "pb")) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  std::printf("chat delivery through Prosody on loopback, %d messages per round, %d rounds\n%s\n", messages, rounds,
              bench::machineLine().c_str());
  std::vector<double> medians, p99s, maxima;
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> ms;
    int lost = 0;
    for (int i = 0; i < messages; ++i) {
      services::ImMessage m;
      m.to = "2";
      m.messageId = "r" + std::to_string(round) + "-" + std::to_string(i);
      m.body = "message " + std::to_string(i) + " of the delivery benchmark, about sixty bytes";
      m.ext = {{"from", {{"id", 1}, {"title", "A"}}}, {"show_type", "text_conversation"}};
      const auto start = Clock::now();
      a->sendMessage(m, nullptr);
      const bool arrived = kwltest::pumpUntil([&] { return receiver->arrived.count(m.messageId) > 0; },
                                              std::chrono::seconds(5));
      if (!arrived) {
        ++lost;
        continue;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(receiver->arrived[m.messageId] - start).count());
    }
    const double median = percentile(ms, 0.5), p99 = percentile(ms, 0.99), max = percentile(ms, 1.0);
    std::printf("round %d: median %.2f ms, p99 %.2f ms, max %.2f ms, %d lost\n", round + 1, median, p99, max, lost);
    medians.push_back(median);
    p99s.push_back(p99);
    maxima.push_back(max);
  }
  std::printf("median %s ms (goal <= 50)\np99    %s ms (goal <= 200)\nmax    %s ms\n",
              bench::describe(bench::spreadOf(medians), "%.2f").c_str(),
              bench::describe(bench::spreadOf(p99s), "%.2f").c_str(),
              bench::describe(bench::spreadOf(maxima), "%.2f").c_str());
  return 0;
}
