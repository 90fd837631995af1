// The host ranking: the trimmed mean and order, and whole rankings against loopback hosts
// with the pingers on the main loop under the manual clock.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include <set>
#include <string>
#include <vector>

#include "network/KWLHostRanking.h"
#include "platform/foundation/RunLoop.h"
#include "tests/network/IcmpTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

struct Report {
  std::string path;
  nlohmann::json parameters;
};

}  // namespace

TEST(KWLHostRankingEvaluationTest, TrimmedMeanPerHostFastestFirst) {
  const float f10 = 0.010f, f20 = 0.020f, f30 = 0.030f;
  struct Row {
    const char* name;
    KWLHostRanking::HostsDictionary samples;
    std::vector<std::pair<std::string, double>> expected;
  };
  const Row rows[] = {
      {"three samples drop the smallest and the largest", {{"a", {0.030, 0.010, 0.020}}}, {{"a", f20}}},
      {"two samples keep both", {{"a", {0.010, 0.030}}}, {{"a", (double(f10) + double(f30)) / 2}}},
      {"one sample", {{"a", {0.5}}}, {{"a", double(0.5f)}}},
      {"five samples drop one at each end", {{"a", {1, 100, 2, 3, 4}}}, {{"a", 3.0}}},
      {"a host without samples adds no record", {{"a", {}}, {"b", {0.2}}}, {{"b", double(0.2f)}}},
      {"sorted by rtt, not by name", {{"a", {0.3}}, {"b", {0.1}}, {"c", {0.2}}},
       {{"b", double(0.1f)}, {"c", double(0.2f)}, {"a", double(0.3f)}}},
      {"nothing", {}, {}},
  };
  for (const auto& row : rows) {
    const auto records = KWLHostRanking::rankedHosts(row.samples);
    ASSERT_EQ(records.size(), row.expected.size()) << row.name;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].host, row.expected[i].first) << row.name;
      EXPECT_DOUBLE_EQ(records[i].rtt, row.expected[i].second) << row.name;
    }
  }
  const auto parameters = KWLHostRanking::rankingParameters({{"b", 0.1}, {"a", 0.25}});
  EXPECT_EQ(parameters, nlohmann::json::parse(
                            R"({"ranked_datacenter_test_hosts":[{"host":"b","rtt":0.1},{"host":"a","rtt":0.25}]})"));
}

class KWLHostRankingTest : public kwltest::FoundationTest {
 protected:
  KWLHostRanking::Options options(bool ipv6 = false) {
    KWLHostRanking::Options o;
    o.reporter = [this](const std::string& path, const nlohmann::json& parameters) {
      reports.push_back({path, parameters});
    };
    o.fastestHostHandler = [this](const std::string& host) { fastest.push_back(host); };
    o.ipv6Available = [ipv6] { return ipv6; };
    o.pingLoop = &foundation::RunLoop::main();
    return o;
  }

  // Pumps until every host in `hosts` has at least `n` samples.
  bool samplesReach(const KWLHostRanking& ranking, const std::vector<std::string>& hosts, std::size_t n) {
    return kwltest::pumpUntil([&] {
      const auto table = ranking.hostsDictionary();
      for (const auto& h : hosts) {
        auto it = table.find(h);
        if (it == table.end() || it->second.size() < n) return false;
      }
      return true;
    });
  }

  static std::set<std::string> reportedHosts(const Report& report) {
    std::set<std::string> hosts;
    for (const auto& r : report.parameters.at("ranked_datacenter_test_hosts")) hosts.insert(r.at("host"));
    return hosts;
  }

  std::vector<Report> reports;
  std::vector<std::string> fastest;
};

TEST_F(KWLHostRankingTest, PingsEveryHostAtOnceAndReportsOnceAfterTwelveSeconds) {
  KWL_REQUIRE_ICMP(AF_INET);
  KWLHostRanking ranking(options());
  const std::vector<std::string> live = {"127.0.0.1", "localhost", "127.0.0.2"};
  ranking.pingWithHosts(std::vector<std::string>{"127.0.0.1", "localhost", "x.invalid", "127.0.0.2"});
  EXPECT_TRUE(ranking.isRanking());

  // Every host is measured in every second of the window, not one host after another.
  for (std::size_t second = 0; second < 5; ++second) {
    ASSERT_TRUE(samplesReach(ranking, live, second + 1)) << "second " << second;
    advanceSeconds(1.0);
  }
  kwltest::drainMainQueue();
  const auto table = ranking.hostsDictionary();
  EXPECT_EQ(table.count("x.invalid"), 0u);
  advanceSeconds(6.9);
  EXPECT_TRUE(reports.empty()) << "nothing before the twelfth second";

  advanceSeconds(0.1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].path, "/api/v4/updateHostRanking");
  EXPECT_EQ(reports[0].parameters, KWLHostRanking::rankingParameters(KWLHostRanking::rankedHosts(table)));
  EXPECT_EQ(reportedHosts(reports[0]), std::set<std::string>(live.begin(), live.end()));
  const auto& records = reports[0].parameters.at("ranked_datacenter_test_hosts");
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_GE(records[i].at("rtt").get<double>(), 0.0);
    EXPECT_LT(records[i].at("rtt").get<double>(), 1.0);
    if (i > 0) {
      EXPECT_LE(records[i - 1].at("rtt").get<double>(), records[i].at("rtt").get<double>());
    }
  }
  ASSERT_EQ(fastest.size(), 1u);
  EXPECT_EQ(fastest[0], records[0].at("host"));
  EXPECT_FALSE(ranking.isRanking());

  advanceSeconds(30.0);
  EXPECT_EQ(reports.size(), 1u) << "one report per ranking";
}

TEST_F(KWLHostRankingTest, ANewRankingCancelsThePreviousOnesTimerAndPingers) {
  KWL_REQUIRE_ICMP(AF_INET);
  KWLHostRanking ranking(options());
  ranking.pingWithHosts(std::vector<std::string>{"127.0.0.1"});
  ASSERT_TRUE(samplesReach(ranking, {"127.0.0.1"}, 1));
  advanceSeconds(3.0);

  ranking.pingWithHosts(std::vector<std::string>{"127.0.0.2"});
  ASSERT_TRUE(samplesReach(ranking, {"127.0.0.2"}, 1));
  kwltest::drainMainQueue();
  EXPECT_EQ(ranking.hostsDictionary().count("127.0.0.1"), 0u) << "the first ranking's pinger writes nothing here";

  advanceSeconds(9.0);  // the first ranking's twelfth second
  EXPECT_TRUE(reports.empty());
  advanceSeconds(3.0);  // the second's
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reportedHosts(reports[0]), std::set<std::string>{"127.0.0.2"});
}

TEST_F(KWLHostRankingTest, NothingIsReportedWithoutReplies) {
  struct Row {
    const char* name;
    nlohmann::json hosts;
  };
  const Row rows[] = {
      {"no list", nlohmann::json("not a list")},
      {"absent", nlohmann::json()},
      {"empty list", nlohmann::json::array()},
      {"only names that do not resolve or are not text", nlohmann::json::array({"x.invalid", 42, nullptr})},
  };
  for (const auto& row : rows) {
    KWLHostRanking ranking(options());
    ranking.pingWithHosts(row.hosts);
    advanceSeconds(KWLHostRanking::kEvaluationDelaySeconds);
    EXPECT_FALSE(ranking.isRanking()) << row.name;
    EXPECT_TRUE(reports.empty()) << row.name;
    EXPECT_TRUE(fastest.empty()) << row.name;
  }
}

// A ranking that pinged nothing has no pingers, but its evaluation timer still points at it:
// destroying or replacing the ranking must take the timer along (the sanitizer build reports
// a freed ranking otherwise).
TEST_F(KWLHostRankingTest, ARankingWithNothingToPingCanGoBeforeItsTimerFires) {
  auto o = options();
  o.pingLoop = nullptr;  // the production set-up: a queue of its own, made on the first ping
  for (const auto& hosts : {nlohmann::json(), nlohmann::json::array()}) {
    {
      KWLHostRanking ranking(o);
      ranking.pingWithHosts(hosts);
      advanceSeconds(3.0);
    }
    advanceSeconds(KWLHostRanking::kEvaluationDelaySeconds);
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(KWLHostRankingTest, WithIPv6AvailableEveryPingerUsesIPv6) {
  KWL_REQUIRE_ICMP(AF_INET6);
  KWLHostRanking ranking(options(/*ipv6=*/true));
  ranking.pingWithHosts(std::vector<std::string>{"127.0.0.1", "::1"});
  ASSERT_TRUE(samplesReach(ranking, {"::1"}, 1));
  advanceSeconds(KWLHostRanking::kEvaluationDelaySeconds);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reportedHosts(reports[0]), std::set<std::string>{"::1"}) << "an IPv4-only host fails under IPv6";
}

// The default set-up: pingers on the ranking's own queue, replies recorded from that thread.
TEST(KWLHostRankingThreadTest, PingsOnItsOwnQueueAndCanBeDestroyedMidRanking) {
  KWL_REQUIRE_ICMP(AF_INET);
  std::vector<Report> reports;
  KWLHostRanking::Options o;
  o.reporter = [&](const std::string& path, const nlohmann::json& parameters) {
    reports.push_back({path, parameters});
  };
  o.ipv6Available = [] { return false; };
  o.sendInterval = std::chrono::milliseconds(20);
  {
    KWLHostRanking ranking(o);
    ranking.pingWithHosts(std::vector<std::string>{"127.0.0.1", "localhost"});
    ASSERT_TRUE(kwltest::pumpUntil([&] {
      const auto table = ranking.hostsDictionary();
      return table.count("127.0.0.1") && table.at("127.0.0.1").size() >= 3 && table.count("localhost") &&
             table.at("localhost").size() >= 3;
    }));
    ranking.completePing();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].parameters.at("ranked_datacenter_test_hosts").size(), 2u);
    ranking.completePing();
    EXPECT_EQ(reports.size(), 1u);

    ranking.pingWithHosts(std::vector<std::string>{"127.0.0.1"});
    ASSERT_TRUE(kwltest::pumpUntil([&] { return ranking.hostsDictionary().count("127.0.0.1") == 1; }));
  }  // destroyed while pinging: the runs stop on their thread, which then ends
  EXPECT_EQ(reports.size(), 1u);
}
