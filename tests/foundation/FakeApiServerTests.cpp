/*
 * Sends three requests over loopback HTTP to a scripted server, then checks both the replies the
 * client saw and the requests the server recorded.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/support/FakeApiServer.h"

using kwltest::FakeApiServer;
using kwltest::FakeReply;

TEST(FakeApiServerTest, RecordsRequestsAndAnswersScriptedReplies) {
  FakeApiServer server;
  server.route("/api/v4/readMe", FakeReply::json(R"({"meta":{"code":200},"data":{}})"));
  server.route("GET", "/slow", FakeReply::text("busy", 503));

  httplib::Client client("127.0.0.1", server.port());
  httplib::Headers headers = {{"X-KWL-APP-VERSION", "1.0"}};
  auto res = client.Post("/api/v4/readMe", headers, R"({"session_key":"k"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"meta":{"code":200},"data":{}})");
  // No route matches, so the reply is 404, yet the request is still recorded: it is the second of
  // the three counted below, and its query is kept without the question mark.
  auto miss = client.Get("/nowhere?x=1");
  ASSERT_TRUE(miss);
  EXPECT_EQ(miss->status, 404);
  auto busy = client.Get("/slow");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);

  ASSERT_EQ(server.requestCount(), 3u);
  auto first = server.requests()[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.path, "/api/v4/readMe");
  // The client sent this name in upper case, so header lookup must ignore case.
  EXPECT_EQ(first.header("x-kwl-app-version"), "1.0");
  EXPECT_EQ(first.header("Content-Type"), "application/json");
  EXPECT_EQ(first.body, R"({"session_key":"k"})");
  EXPECT_EQ(server.requests()[1].query, "x=1");
}
