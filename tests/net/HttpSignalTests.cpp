/*
 * Runs HTTP requests wrapped as signals against a fake server inside the test process. A signal
 * sends nothing until it is subscribed to, then each subscription makes its own request. Callbacks
 * arrive through the main queue, so the tests pump or drain it before they check the variables
 * their callbacks capture by reference.
 */
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSignal.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using kwltest::FakeReply;

// The fake server's stop() waits for idle keep-alive connections; tests close theirs.
std::shared_ptr<net::HttpClient> makeClient() {
  net::HttpClientOptions options;
  options.defaultHeaders = {{"Connection", "close"}};
  return std::make_shared<net::HttpClient>(options);
}

TEST(HttpSignal, EachSubscriptionSendsItsOwnRequestAndGetsOneValue) {
  kwltest::FakeApiServer server;
  server.route("/api/v4/readUser", FakeReply::json(R"({"data":{"user":{"id":3}}})"));
  auto client = makeClient();
  auto signal = net::requestSignal(client, net::HttpRequest::postJson(server.url("/api/v4/readUser"), {{"user_id", 3}}))
                    .map([](const net::HttpReply& r) { return (*r.json)["data"]["user"]["id"].get<int>(); });
  // Gives anything wrongly started by building the signal a chance to run before the count is
  // read.
  kwltest::drainMainQueue();
  EXPECT_EQ(server.requestCount(), 0u) << "nothing is sent before a subscription";

  std::vector<int> values;
  int completed = 0;
  bool onMain = true;
  for (int i = 0; i < 2; ++i) {
    signal.subscribe([&](const int& v) {
      values.push_back(v);
      onMain &= foundation::RunLoop::isMainThread();
    }, {}, [&] { ++completed; });
  }
  // Waiting for both completions, not just both values, means no callback is still due when the
  // captured locals are checked.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return completed == 2; }));
  EXPECT_EQ(values, (std::vector<int>{3, 3}));
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_TRUE(onMain);
}

TEST(HttpSignal, FailureCarriesTheHttpErrorAndDisposalCancels) {
  kwltest::FakeApiServer server;
  server.route("/bad", FakeReply::json(R"({"meta":{"error_message":"no"}})", 401));
  // The delay keeps this reply pending long enough for the subscription to be disposed first.
  FakeReply slow = FakeReply::json("{}");
  slow.delay = std::chrono::milliseconds(200);
  server.route("/slow", slow);
  auto client = makeClient();

  std::optional<rx::Error> error;
  net::requestSignal(client, net::HttpRequest::postJson(server.url("/bad"), nlohmann::json::object()))
      .subscribe({}, [&](const rx::Error& e) { error = e; });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return error.has_value(); }));
  const net::HttpError* http = net::httpErrorOf(*error);
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->statusCode(), 401);
  EXPECT_NE(http->body.find("error_message"), std::string::npos);
  EXPECT_EQ(net::httpErrorOf(rx::Error("other", 1, "x")), nullptr);

  // All three callbacks raise the same counter, so zero rules out a value, an error and a
  // completion alike.
  int events = 0;
  auto sub = net::requestSignal(client, net::HttpRequest::get(server.url("/slow")))
                 .subscribe([&](const net::HttpReply&) { ++events; }, [&](const rx::Error&) { ++events; },
                            [&] { ++events; });
  // The count includes the earlier /bad request, so two means /slow has reached the server and its
  // transfer is under way.
  ASSERT_TRUE(server.waitForRequests(2));
  sub->dispose();
  ASSERT_TRUE(kwltest::pumpUntil([] { return net::HttpClient::transfersInFlight() == 0; }))
      << "disposal cancels the transfer";
  // A callback already queued when the transfer ended would run here and show up in the count.
  kwltest::drainMainQueue();
  EXPECT_EQ(events, 0);
}

}  // namespace
