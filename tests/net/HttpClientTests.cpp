/*
 * Runs the HTTP client against servers on this machine and checks what each side saw: the result
 * handed to the caller, and the requests the server recorded. Asynchronous sends complete through
 * the main run loop, so a test has to pump that loop while it waits; synchronous sends run on a
 * thread of their own, which is joined before the result is read. Many tests are tables whose rows
 * go through one body, several of them on both of these paths. The topics are replies and errors,
 * cancellation, uploads, redirects, time-outs, and bounds on nesting, size and buffers.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include "platform/foundation/Json.h"

#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using kwltest::FakeReply;
using net::HttpErrorKind;
using nlohmann::json;

// What a completion left behind. The calls are counted rather than flagged, so that a second
// completion shows up as 2.
struct Outcome {
  std::optional<net::HttpResult> result;
  int calls = 0;
  bool onMain = false;
};

// Sends through `client` and pumps the main loop until the completion ran.
std::shared_ptr<Outcome> sendAndWait(net::HttpClient& client, net::HttpRequest request) {
  // Shared with the completion, so one that arrives after the wait was given up still writes to
  // live memory.
  auto out = std::make_shared<Outcome>();
  client.send(std::move(request), [out](net::HttpResult r) {
    out->result.emplace(std::move(r));
    ++out->calls;
    out->onMain = foundation::RunLoop::isMainThread();
  });
  // A request that never completes fails the test here and leaves `result` empty.
  EXPECT_TRUE(kwltest::pumpUntil([&] { return out->calls > 0; }));
  return out;
}

// The fake server's stop() waits for idle keep-alive connections; tests close theirs.
const std::pair<std::string, std::string> kCloseConnection{"Connection", "close"};

// The 5 s time-out is the client's default for each request; tests that need another set it on the
// options or on the request.
net::HttpClientOptions apiOptions() {
  net::HttpClientOptions o;
  o.defaultHeaders = {{"X-App-Version", "1.2"}, {"X-Platform", "linux"}, kCloseConnection};
  o.timeoutMs = 5000;
  return o;
}

TEST(HttpClient, JsonPostSendsBodyAndHeadersAndDecodesTheReplyOnMain) {
  kwltest::FakeApiServer server;
  server.route("POST", "/api/v4/readMe", FakeReply::json(R"({"meta":{},"data":{"id":7}})"));
  net::HttpClient client(apiOptions());

  // X-Platform is given here and in the client's defaults, with different values, to see which one
  // is sent.
  auto out = sendAndWait(client, net::HttpRequest::postJson(server.url("/api/v4/readMe"), json{{"session_key", "k"}, {"n", 1}},
                                                            {{"X-Platform", "override"}, {"X-Extra", "yes"}}));
  ASSERT_TRUE(out->result->ok()) << out->result->error().message;
  EXPECT_TRUE(out->onMain);
  EXPECT_EQ(out->calls, 1);
  const auto& reply = out->result->reply();
  EXPECT_EQ(reply.response.status, 200);
  EXPECT_EQ((*reply.json)["data"]["id"], 7);

  auto req = server.lastRequest();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "POST");
  // Compared as parsed JSON, so neither key order nor spacing matters.
  EXPECT_EQ(json::parse(req->body), (json{{"session_key", "k"}, {"n", 1}}));
  EXPECT_EQ(req->header("Content-Type"), "application/json");
  EXPECT_EQ(req->header("X-App-Version"), "1.2");
  EXPECT_EQ(req->header("X-Platform"), "override") << "a request header replaces the default of the same name";
  EXPECT_EQ(req->header("X-Extra"), "yes");
}

// A caller needs the body of a failed reply too, for instance to read the error message in the
// envelope of a 400. Parse and content type failures keep their status of 200 in the same way.
TEST(HttpClient, RepliesThatAreNotSuccessKeepStatusAndBody) {
  struct Row {
    const char* name;
    FakeReply reply;
    net::ReplyDecoding decoding;
    bool ok;
    HttpErrorKind kind;
  };
  const std::string envelope = R"({"meta":{"error_message":"bad"},"data":null})";
  // In rows that succeed the kind is a placeholder; the loop goes on to the next row before it
  // would be compared.
  std::vector<Row> rows = {
      {"400 with envelope", FakeReply::json(envelope, 400), net::ReplyDecoding::json, false, HttpErrorKind::status},
      {"500 html", FakeReply::text("<html>oops</html>", 500, "text/html"), net::ReplyDecoding::json, false, HttpErrorKind::status},
      {"200 claiming JSON but not", FakeReply::json("{not json", 200), net::ReplyDecoding::json, false, HttpErrorKind::parse},
      {"200 html", FakeReply::text("<html></html>", 200, "text/html"), net::ReplyDecoding::json, false, HttpErrorKind::contentType},
      {"200 text/javascript", FakeReply::text("[1]", 200, "text/javascript"), net::ReplyDecoding::json, true, {}},
      {"200 json with charset", FakeReply::text("{}", 200, "application/json; charset=utf-8"), net::ReplyDecoding::json, true, {}},
      {"raw 200 text", FakeReply::text("1.2.3.4\n5.6.7.8", 200, "text/plain"), net::ReplyDecoding::raw, true, {}},
      {"raw 404", FakeReply::text("missing", 404, "text/plain"), net::ReplyDecoding::raw, false, HttpErrorKind::status},
  };
  kwltest::FakeApiServer server;
  for (const auto& row : rows) {
    server.route("/r", row.reply);
    auto options = apiOptions();
    options.decoding = row.decoding;
    // Decoding is an option of the client and not of the request, so each row gets its own client.
    net::HttpClient client(options);
    auto out = sendAndWait(client, net::HttpRequest::postJson(server.url("/r"), json::object()));
    ASSERT_TRUE(out->result) << row.name;
    EXPECT_EQ(out->result->ok(), row.ok) << row.name;
    if (row.ok) {
      EXPECT_EQ(out->result->reply().response.body, row.reply.body) << row.name;
      // A raw reply has no JSON value even when it succeeds.
      EXPECT_EQ(out->result->reply().json != nullptr, row.decoding == net::ReplyDecoding::json) << row.name;
      continue;
    }
    const auto& e = out->result->error();
    EXPECT_EQ(e.kind, row.kind) << row.name;
    EXPECT_EQ(e.statusCode(), row.reply.status) << row.name;
    EXPECT_EQ(e.body, row.reply.body) << row.name << ": the raw body is kept";
  }
}

TEST(HttpClient, LocalFailuresCarryNoStatusOrBody) {
  kwltest::FakeApiServer server;
  FakeReply slow = FakeReply::json("{}");
  // As long as the client's default time-out, so neither can end the request within the 2.5 s
  // waited below; only the request's own 200 ms can.
  slow.delay = std::chrono::seconds(5);
  server.route("/slow", slow);
  net::HttpClient client(apiOptions());

  // A server that never answers in time: the request's own 200 ms time-out ends it.
  auto request = net::HttpRequest::get(server.url("/slow"));
  request.timeoutMs = 200;
  auto out = std::make_shared<Outcome>();
  // Sent by hand instead of through sendAndWait, because the wait needs its own, shorter limit.
  client.send(request, [out](net::HttpResult r) {
    out->result.emplace(std::move(r));
    ++out->calls;
  });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return out->calls > 0; }, std::chrono::milliseconds(2500)))
      << "the time-out fires long before the server's 5 s delay";
  EXPECT_EQ(out->result->error().kind, HttpErrorKind::timeout);
  EXPECT_FALSE(out->result->error().hasResponse());
  EXPECT_TRUE(out->result->error().body.empty());

  // Nobody listening.
  int port = server.port();
  // The port was noted while the server ran; once it has stopped, a connection to that port is
  // refused.
  server.stop();
  auto refused = sendAndWait(client, net::HttpRequest::get("http://127.0.0.1:" + std::to_string(port) + "/x"));
  EXPECT_EQ(refused->result->error().kind, HttpErrorKind::connection);
  EXPECT_EQ(refused->result->error().statusCode(), 0);
}

TEST(HttpClient, ParametersWithoutJsonFormSendNothingAndFailLaterOnce) {
  kwltest::FakeApiServer server;
  net::HttpClient client(apiOptions());
  // Bytes that are not UTF-8, a NaN and a binary value. The JSON library throws for the first
  // alone; left to itself it writes NaN as null and binary as an object listing its bytes. The
  // client is expected to refuse all three.
  std::vector<json> bad = {json{{"name", std::string("\xff\xfe")}}, json{{"x", std::nan("")}},
                           json{{"blob", json::binary({1, 2, 3})}}};
  for (const auto& params : bad) {
    auto out = std::make_shared<Outcome>();
    client.postJson(server.url("/p"), params, [out](net::HttpResult r) {
      out->result.emplace(std::move(r));
      ++out->calls;
      out->onMain = foundation::RunLoop::isMainThread();
    });
    // Checked before the loop is pumped, so a completion run inside postJson would already have
    // been counted.
    EXPECT_EQ(out->calls, 0) << "the failure is not reported from inside the call";
    ASSERT_TRUE(kwltest::pumpUntil([&] { return out->calls > 0; }));
    // Anything still queued runs now, so a second completion would be seen by the count below.
    kwltest::drainMainQueue();
    EXPECT_EQ(out->calls, 1);
    EXPECT_TRUE(out->onMain);
    EXPECT_EQ(out->result->error().kind, HttpErrorKind::encoding);
    EXPECT_FALSE(out->result->error().hasResponse());
  }
  // One server serves all three values, so zero here means that none of them reached the network.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpClient, ACancelledRequestCallsNothing) {
  kwltest::FakeApiServer server;
  FakeReply slow = FakeReply::json("{}");
  slow.delay = std::chrono::milliseconds(200);
  server.route("/slow", slow);
  FakeReply slower = slow;
  slower.delay = std::chrono::milliseconds(400);
  server.route("/slower", slower);
  net::HttpClient client(apiOptions());

  int cancelledCalls = 0;
  // Cancelled straight after the call, before the main loop has had a turn.
  auto immediate = client.get(server.url("/slow"), {}, [&](net::HttpResult) { ++cancelledCalls; });
  immediate->cancel();
  auto inFlight = client.get(server.url("/slow"), {}, [&](net::HttpResult) { ++cancelledCalls; });
  // Waits until a request has reached the server, so that the next cancellation meets a transfer
  // under way.
  ASSERT_TRUE(server.waitForRequests(1));
  inFlight->cancel();
  EXPECT_TRUE(inFlight->isCancelled());

  // A later, slower request finishing proves the cancelled ones had their chance to call.
  auto last = sendAndWait(client, net::HttpRequest::get(server.url("/slower")));
  EXPECT_TRUE(last->result->ok());
  kwltest::drainMainQueue();
  EXPECT_EQ(cancelledCalls, 0);
  // The number of transfers is kept for the whole process, not for one client; it must return to
  // zero, so a cancelled transfer may not linger.
  EXPECT_TRUE(kwltest::pumpUntil([] { return net::HttpClient::transfersInFlight() == 0; }));
}

// Requests made on the main thread run on the main loop; requests made on other threads
// spread over several workers. Either way each completes once, on the main thread, and a
// cancellation from the other side (another thread, or the main thread) finds its
// transfer wherever it runs and ends it there.
TEST(HttpClient, ManyConcurrentRequestsCompleteOnceEachAndCancelledOnesEndAtOnce) {
  auto options = apiOptions();
  options.timeoutMs = 60000;  // only the cancellation can end "/never" within the test
  net::HttpClient client(options);
  constexpr int kRequests = 20;
  // Picks requests 0, 5, 10 and 15, which leaves 16 that should complete.
  auto cancelled = [](int i) { return i % 5 == 0; };  // four, far apart in the order

  for (const bool sentOnMain : {true, false}) {
    SCOPED_TRACE(sentOnMain ? "sent on the main thread" : "sent on another thread");
    // A server each time: the held requests of a round keep some of its threads.
    kwltest::FakeApiServer server;
    FakeReply slow = FakeReply::json(R"({"data":{}})");
    slow.delay = std::chrono::milliseconds(300);
    server.route("/slow", slow);
    FakeReply never = slow;
    never.delay = std::chrono::seconds(60);
    server.route("/never", never);
    // Sized before anything is sent, and each completion writes to its own index, so an element
    // never moves while requests run.
    std::vector<int> calls(kRequests, 0);
    std::vector<std::shared_ptr<net::Cancellable>> tokens(kRequests);
    int onMain = 0;
    auto sendAll = [&] {
      for (int i = 0; i < kRequests; ++i) {
        tokens[static_cast<std::size_t>(i)] =
            client.get(server.url(cancelled(i) ? "/never" : "/slow"), {}, [&, i](net::HttpResult r) {
              EXPECT_TRUE(r.ok()) << i << ": " << r.error().message;
              ++calls[static_cast<std::size_t>(i)];
              onMain += foundation::RunLoop::isMainThread();
            });
      }
    };
    auto cancelAll = [&] {
      for (int i = 0; i < kRequests; ++i) {
        if (cancelled(i)) tokens[static_cast<std::size_t>(i)]->cancel();
      }
    };
    if (sentOnMain) {
      sendAll();
    } else {
      // The sending thread is gone before any reply is awaited, so completions cannot depend on
      // it. Joining it also makes the tokens it stored visible to the main thread.
      std::thread(sendAll).join();
    }
    // All four held requests must have arrived, or a cancellation could meet one that has not
    // started.
    ASSERT_TRUE(kwltest::pumpUntil([&] { return server.requestsTo("/never").size() == 4; }));
    // The cancellation comes from the side that did not send: another thread for requests of the
    // main thread, and the main thread for the others.
    if (sentOnMain) {
      std::thread(cancelAll).join();
    } else {
      cancelAll();
    }
    // The server would hold the cancelled ones for a minute: only ending them empties the flight.
    ASSERT_TRUE(kwltest::pumpUntil([&] { return onMain == 16 && net::HttpClient::transfersInFlight() == 0; }));
    // Gives a late or doubled completion its chance before the calls are compared.
    kwltest::drainMainQueue();
    for (int i = 0; i < kRequests; ++i) {
      EXPECT_EQ(calls[static_cast<std::size_t>(i)], cancelled(i) ? 0 : 1) << "request " << i;
    }
    // With nothing in flight the main loop watches no socket or timer of the client's (a
    // window host would otherwise keep looking at them).
    EXPECT_FALSE(foundation::RunLoop::main().hasFdSources());
  }
}

TEST(HttpClient, MultipartSendsFieldsAndFilePartWithProgress) {
  kwltest::TempDataRoot root;
  std::string path = root.path() + "/photo.jpg";
  std::string fileBytes(200000, '\0');
  // Multiplying by 7 runs through all 256 byte values before it repeats. Zero bytes and line ends
  // are among them, so an upload that treated the file as text would not come back equal.
  for (std::size_t i = 0; i < fileBytes.size(); ++i) fileBytes[i] = static_cast<char>(i * 7);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the client opens it.
  std::ofstream(path, std::ios::binary) << fileBytes;

  struct Row {
    const char* name;
    net::MultipartForm form;
    std::string fileName;
  };
  std::vector<Row> rows;
  // The same fields and bytes, once read from a file and once from memory; the differing file
  // names show that the given name is sent and not the path's.
  rows.push_back({"from path", net::MultipartForm().addField("session_key", "abc").addField("n", "12")
                                   .addFileFromPath("file", "file.jpeg", "image/jpeg", path), "file.jpeg"});
  rows.push_back({"from bytes", net::MultipartForm().addField("session_key", "abc").addField("n", "12")
                                    .addFileData("file", "image.jpeg", "image/jpeg", fileBytes), "image.jpeg"});

  kwltest::FakeApiServer server;
  server.route("/upload", FakeReply::json(R"({"data":{"ok":true}})"));
  net::HttpClient client(apiOptions());
  for (auto& row : rows) {
    // Makes sure that the last request looked at below belongs to this row.
    server.clearRequests();
    std::int64_t stepSum = 0, lastSent = 0, expected = 0;
    bool progressOnMain = true;
    // The callback refers to variables of this round, which is sound because sendAndWait returns
    // only after the completion or a failed wait.
    auto request = net::HttpRequest::postMultipart(server.url("/upload"), row.form,
                                                   [&](std::int64_t step, std::int64_t sent, std::int64_t total) {
                                                     stepSum += step;
                                                     lastSent = sent;
                                                     expected = total;
                                                     progressOnMain &= foundation::RunLoop::isMainThread();
                                                   });
    auto out = sendAndWait(client, request);
    ASSERT_TRUE(out->result->ok()) << row.name << ": " << out->result->error().message;
    auto req = server.lastRequest();
    ASSERT_TRUE(req);
    ASSERT_NE(req->part("session_key"), nullptr) << row.name;
    EXPECT_EQ(req->part("session_key")->content, "abc");
    EXPECT_EQ(req->part("n")->content, "12");
    const auto* file = req->part("file");
    ASSERT_NE(file, nullptr) << row.name;
    EXPECT_EQ(file->filename, row.fileName) << row.name;
    EXPECT_EQ(file->contentType, "image/jpeg");
    EXPECT_EQ(file->content, fileBytes) << row.name;
    EXPECT_TRUE(progressOnMain);
    // The total counts the form's boundaries, part headers and fields as well, so it must exceed
    // the 200,000 bytes of the file.
    EXPECT_GT(expected, static_cast<std::int64_t>(fileBytes.size())) << row.name;
    EXPECT_EQ(lastSent, expected) << row.name << ": progress ends at the total";
    EXPECT_EQ(stepSum, expected) << row.name << ": the steps add up to the total";
  }

  // A file that cannot be read: nothing is sent.
  auto missing = sendAndWait(client, net::HttpRequest::postMultipart(
                                         server.url("/upload"),
                                         net::MultipartForm().addFileFromPath("file", "file.jpeg", "image/jpeg", root.path() + "/none")));
  // Reported like parameters that cannot be encoded: a local failure while the body is made.
  EXPECT_EQ(missing->result->error().kind, HttpErrorKind::encoding);
}

TEST(HttpClient, GetWithPerRequestHeadersAndSynchronousSendOffMain) {
  kwltest::FakeApiServer server;
  server.route("GET", "/", FakeReply::text("1.2.3.4\n", 200, "text/plain"));
  // Built from nothing rather than from apiOptions(), since the reply is plain text and must not
  // be read as JSON.
  net::HttpClientOptions options;
  options.decoding = net::ReplyDecoding::raw;
  options.timeoutMs = 1000;
  options.defaultHeaders = {kCloseConnection};
  net::HttpClient client(options);

  std::optional<net::HttpResult> result;
  std::thread worker([&] {
    // Header names with underscores have to arrive as they were given.
    result.emplace(client.sendSync(net::HttpRequest::get(server.url("/"), {{"WS_URL", "rtmp://a/b"}, {"WS_URL_TYPE", "1"}})));
  });
  // The result is written on the worker and read here, so the join has to come first.
  worker.join();
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(result->reply().response.body, "1.2.3.4\n");
  auto req = server.lastRequest();
  EXPECT_EQ(req->method, "GET");
  EXPECT_EQ(req->header("WS_URL"), "rtmp://a/b");
  EXPECT_EQ(req->header("WS_URL_TYPE"), "1");
}

TEST(HttpClient, QueryEncoding) {
  // A space becomes %20 and not a plus sign. The JSON object keeps its keys sorted, so "a" comes
  // before "b" whatever order they were written in.
  EXPECT_EQ(net::appendQuery("http://h/p", json{{"a", "x y"}, {"b", 2}}), "http://h/p?a=x%20y&b=2");
  // A query already there is continued with &, and the new part goes before the fragment; & and =
  // inside a value are escaped so that they do not split it.
  EXPECT_EQ(net::appendQuery("http://h/p?z=1#f", json{{"k", "&="}}), "http://h/p?z=1&k=%26%3D#f");
  EXPECT_EQ(net::appendQuery("http://h/p", json()), "http://h/p");
}

}  // namespace

// The request's headers and body stay on the origin of its first URL, on every hop of a
// redirect: a foreign server reached by a redirect learns neither the identifying headers
// nor the session key, whether the main loop or a worker runs the request.
TEST(HttpClient, RedirectsTakeHeadersAndBodyOnlyToTheFirstOrigin) {
  kwltest::FakeApiServer own;
  // Two servers listening at once cannot share an address and port, so this one is another origin
  // for the client.
  kwltest::FakeApiServer foreign;
  auto redirect = [](int status, const std::string& to) {
    FakeReply r = FakeReply::text("", status);
    r.headers.emplace("Location", to);
    r.headers.emplace("Connection", "close");
    return r;
  };
  FakeReply closing = FakeReply::json(R"({"landed":true})");
  // The client's own Connection header stays at the first origin like the others, so here the
  // reply has to ask for the close.
  closing.headers.emplace("Connection", "close");
  foreign.route("/land", closing);
  own.route("/land", FakeReply::json(R"({"landed":"own"})"));
  own.route("/away302", redirect(302, foreign.url("/land")));
  own.route("/away303", redirect(303, foreign.url("/land")));
  own.route("/away307", redirect(307, foreign.url("/land")));
  own.route("/away308", redirect(308, foreign.url("/land")));
  // A relative Location, which the client resolves against the URL it has just asked.
  own.route("/home307", redirect(307, "/land"));
  own.route("/loop", redirect(302, "/loop"));
  own.route("/ftp", redirect(302, "ftp://127.0.0.1/land"));
  foreign.route("/back", redirect(302, own.url("/land")));
  // Goes to the foreign server and back again: own, foreign, own.
  own.route("/viaForeign", redirect(302, foreign.url("/back")));

  struct Row {
    const char* name;
    const char* path;
    bool post;
    std::optional<HttpErrorKind> failure;  // nullopt: the last hop's reply
    bool foreignAsked;                     // the foreign server got a request
    const char* ownLastMethod;             // the own server's last request on "/land", or null
  };
  // 302 and 303 turn a POST into a GET, so they can be followed elsewhere without the body. 307
  // and 308 keep method and body, so they must fail at a foreign origin and are followed at home.
  const std::vector<Row> rows = {
      {"302 after a POST: a GET without the body, elsewhere", "/away302", true, std::nullopt, true, nullptr},
      {"303 after a POST", "/away303", true, std::nullopt, true, nullptr},
      {"302 after a GET", "/away302", false, std::nullopt, true, nullptr},
      {"307 would take the body elsewhere", "/away307", true, HttpErrorKind::redirect, false, nullptr},
      {"308 would take the body elsewhere", "/away308", true, HttpErrorKind::redirect, false, nullptr},
      {"307 on the same origin keeps the POST", "/home307", true, std::nullopt, false, "POST"},
      {"back on the origin after a foreign hop", "/viaForeign", false, std::nullopt, true, "GET"},
      {"a loop", "/loop", false, HttpErrorKind::redirect, false, nullptr},
      {"another scheme", "/ftp", false, HttpErrorKind::redirect, false, nullptr},
  };
  const net::HttpHeaders identifiers = {{"X-KWL-DEVICE-IDENTIFIER", "device-7"}, {"X-KWL-APP-IDENTIFIER", "ios:app"}};
  for (const bool onWorker : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (onWorker ? " (worker)" : " (main loop)"));
      // Both servers live through all rows, so their records are emptied to make the counts below
      // belong to one row.
      own.clearRequests();
      foreign.clearRequests();
      net::HttpClientOptions options = apiOptions();
      // One identifying header comes from the client's defaults and two from the request, so both
      // sources are checked.
      options.defaultHeaders.emplace_back("X-KWL-APP-VERSION", "2.3.4");
      net::HttpClient client(options);
      auto request = row.post ? net::HttpRequest::postJson(own.url(row.path), json{{"session_key", "sk-secret"}}, identifiers)
                              : net::HttpRequest::get(own.url(row.path), identifiers);
      std::optional<net::HttpResult> result;
      if (onWorker) {
        std::thread worker([&] { result.emplace(client.sendSync(std::move(request))); });
        worker.join();
      } else {
        result = sendAndWait(client, std::move(request))->result;
      }
      ASSERT_TRUE(result.has_value());
      if (row.failure) {
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().kind, *row.failure) << result->error().message;
      } else {
        EXPECT_TRUE(result->ok()) << result->error().message;
      }
      // For a refused 307 or 308 the foreign server must not have been contacted at all, not even
      // without the body.
      EXPECT_EQ(foreign.requestCount() > 0, row.foreignAsked);
      for (const auto& r : foreign.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.body, "");
        EXPECT_FALSE(r.header("X-KWL-DEVICE-IDENTIFIER")) << r.path;
        EXPECT_FALSE(r.header("X-KWL-APP-IDENTIFIER")) << r.path;
        EXPECT_FALSE(r.header("X-KWL-APP-VERSION")) << r.path;
      }
      // Covers every hop on the own server, also the one reached by way of the foreign server:
      // there the headers must be present again.
      for (const auto& r : own.requests()) {
        EXPECT_EQ(r.header("X-KWL-DEVICE-IDENTIFIER"), "device-7") << r.path;
        EXPECT_EQ(r.header("X-KWL-APP-VERSION"), "2.3.4") << r.path;
      }
      const auto landed = own.requestsTo("/land");
      if (row.ownLastMethod) {
        ASSERT_FALSE(landed.empty());
        EXPECT_EQ(landed.back().method, row.ownLastMethod);
        if (std::string(row.ownLastMethod) == "POST") {
          EXPECT_EQ(json::parse(landed.back().body)["session_key"], "sk-secret");
        }
      } else {
        // No request may have come to the own landing page when the redirect led elsewhere or
        // failed.
        EXPECT_TRUE(landed.empty());
      }
    }
  }
}

// The request's time-out covers its redirects: hops that each end well within it, but
// together outlast it, end the request as a time-out (on the main loop and on a worker).
TEST(HttpClient, RedirectsShareTheRequestsTimeOut) {
  kwltest::FakeApiServer server;
  auto slowHop = [](const std::string& to) {
    FakeReply r = FakeReply::text("", 302);
    r.headers.emplace("Location", to);
    r.headers.emplace("Connection", "close");
    // One hop of 0.7 s fits into the time-out of 1.5 s, but three take 2.1 s. A limit restarted at
    // each hop would never fire, while a shared one ends the request during the third.
    r.delay = std::chrono::milliseconds(700);
    return r;
  };
  server.route("/hop1", slowHop("/hop2"));
  server.route("/hop2", slowHop("/hop3"));
  server.route("/hop3", slowHop("/land"));
  FakeReply land = FakeReply::json(R"({"landed":true})");
  land.headers.emplace("Connection", "close");
  server.route("/land", land);
  for (const bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "worker" : "main loop");
    net::HttpClientOptions options = apiOptions();
    options.timeoutMs = 1500;
    net::HttpClient client(options);
    auto request = net::HttpRequest::get(server.url("/hop1"));
    std::optional<net::HttpResult> result;
    if (onWorker) {
      std::thread worker([&] { result.emplace(client.sendSync(std::move(request))); });
      worker.join();
    } else {
      result = sendAndWait(client, std::move(request))->result;
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok()) << "three hops of 0.7 s passed a time-out of 1.5 s";
    EXPECT_EQ(result->error().kind, HttpErrorKind::timeout) << result->error().message;
    // The third hop's reply would be needed to learn of this page. The server's record is not
    // emptied between the rounds, so the second check covers both.
    EXPECT_TRUE(server.requestsTo("/land").empty());
  }
}

// Replies nested past the bound or past the size limit fail as unparsable, like text that is
// not JSON; a reply at the bound is read.
TEST(HttpClient, HostileRepliesFailAsUnparsable) {
  kwltest::FakeApiServer server;
  // A parser that calls itself for each level could exhaust the stack on text like this.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string wide = "[";
  // 200,000 empty objects side by side are nested only two deep, so this shows that the bound is
  // on depth and not on the number of values.
  for (int i = 0; i < 200000; ++i) wide += i ? ",{}" : "{}";
  wide += "]";
  struct Row {
    const char* name;
    std::string body;
    bool ok;
  };
  // The bound lies between 64 and 65 levels. Brackets inside a string do not count, and closers
  // without openers must fail as ordinary bad JSON.
  const std::vector<Row> rows = {
      {"nested 100000 deep", deep, false},
      {"nested 65 deep", std::string(65, '[') + std::string(65, ']'), false},
      {"deep inside a string is text", "{\"a\":\"" + std::string(1000, '[') + "\"}", true},
      {"nested 64 deep", std::string(64, '[') + std::string(64, ']'), true},
      {"wide", wide, true},
      {"not JSON", "{\"a\":", false},
      {"unbalanced closers", std::string(100, ']'), false},
  };
  net::HttpClient client(apiOptions());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    server.route("/reply", FakeReply::json(row.body));
    auto out = sendAndWait(client, net::HttpRequest::get(server.url("/reply")));
    ASSERT_TRUE(out->result.has_value());
    EXPECT_EQ(out->result->ok(), row.ok);
    if (!row.ok) {
      EXPECT_EQ(out->result->error().kind, HttpErrorKind::parse);
      // The reply did arrive in full with status 200, and the error keeps that status although the
      // body was refused.
      EXPECT_EQ(out->result->error().statusCode(), 200);
    }
  }
}

namespace {

// `text` compressed: a gzip member (windowBits 31), a zlib stream (15) or raw deflate (-15).
std::string compressed(const std::string& text, int windowBits) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
  // deflateBound needs the initialised stream, as the bound depends on the wrapper and the
  // settings chosen.
  std::string out(deflateBound(&z, text.size()), '\0');
  // zlib's input pointer is not const in this interface, though deflate does not write through it;
  // hence the cast.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // The bound is usually larger than the result, so the string is cut to the bytes written.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

// Compressed replies are decompressed by the client within the reply's bound, so a small
// body that inflates past it (a gzip bomb) fails at the bound instead of costing its whole
// size; an API reply is bounded far below the raw bound. Each row on the main loop (where
// anything but a small plain reply is decoded on the decoding thread) and on a worker.
TEST(HttpClient, CompressedAndOversizedRepliesAreDecodedWithinTheReplyBound) {
  kwltest::FakeApiServer server;
  // Spaces between brackets are valid JSON, an empty array, so only the size of 209,715,202 bytes
  // can make this reply fail.
  const std::string bomb = compressed("[" + std::string(200u << 20, ' ') + "]", 31);
  std::string large = "[";
  for (int i = 0; i < 100000; ++i) large += i ? ",\"item\"" : "\"item\"";
  large += "]";
  struct Row {
    const char* name;
    std::string body;
    const char* coding;
    std::optional<HttpErrorKind> fails;
    const char* says;  // in the failure's message
  };
  // The broken stream keeps 12 bytes: the gzip header of 10 and two of the compressed data. In the
  // "br" row the body is readable JSON, so it is the stated coding that must cause the failure.
  const std::vector<Row> rows = {
      {"gzip", compressed(R"({"a":1})", 31), "gzip", std::nullopt, ""},
      {"deflate in its zlib wrapper", compressed(R"({"a":1})", 15), "deflate", std::nullopt, ""},
      {"raw deflate", compressed(R"({"a":1})", -15), "deflate", std::nullopt, ""},
      {"a list of 100,000 items, 0.8 MB, gzip", compressed(large, 31), "gzip", std::nullopt, ""},
      {"a list of 100,000 items, 0.8 MB, plain", large, "", std::nullopt, ""},
      {"200 MB of spaces in 0.2 MB of gzip", bomb, "gzip", HttpErrorKind::tooLarge, "bytes once decompressed"},
      {"9 MB of JSON", "[" + std::string(9u << 20, ' ') + "]", "", HttpErrorKind::tooLarge, ""},
      {"a broken gzip stream", compressed(R"({"a":1})", 31).substr(0, 12), "gzip", HttpErrorKind::parse, "broken"},
      {"a coding never asked for", R"({"a":1})", "br", HttpErrorKind::parse, "content coding \"br\" is unknown"},
  };
  net::HttpClient client(apiOptions());
  // The fake server compresses replies itself when asked to; here they come as they are.
  const net::HttpHeaders asTheyAre = {{"Accept-Encoding", "identity"}};
  for (const bool onWorker : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (onWorker ? " (worker)" : " (main loop)"));
      FakeReply reply = FakeReply::json(row.body);
      // The header is added only for rows that name a coding.
      if (*row.coding) reply.headers.emplace("Content-Encoding", row.coding);
      server.route("/reply", reply);
      std::optional<net::HttpResult> result;
      if (onWorker) {
        std::thread([&] { result.emplace(client.sendSync(net::HttpRequest::get(server.url("/reply"), asTheyAre))); }).join();
      } else {
        auto out = sendAndWait(client, net::HttpRequest::get(server.url("/reply"), asTheyAre));
        EXPECT_TRUE(out->onMain);
        // Moved out, so that both paths end in the same variable and share the checks below.
        result = std::move(out->result);
      }
      ASSERT_TRUE(result.has_value());
      if (!row.fails) {
        ASSERT_TRUE(result->ok()) << result->error().message;
        const auto& value = *result->reply().json;
        // The replies that succeed are either the long list or the small object, and the type of
        // the value tells which check applies.
        EXPECT_TRUE(value.is_array() ? value.size() == 100000u : value.value("a", 0) == 1);
      } else {
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().kind, *row.fails) << result->error().message;
        EXPECT_NE(result->error().message.find(row.says), std::string::npos) << result->error().message;
      }
    }
  }
}

namespace {

// A one-shot server on 127.0.0.1 that answers its first connection with `body` and no
// length, ending the reply by closing the connection.
class UnannouncedReplyServer {
 public:
  // Binds and listens before the constructor returns, so url() can be used at once; a client that
  // connects before the thread accepts waits in the queue.
  explicit UnannouncedReplyServer(std::string body) : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero, so the system picks a free one, and getsockname reads back which.
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread captures `this`, so the object must stay in place while it runs. It serves one
    // connection and ends.
    thread_ = std::thread([this, body = std::move(body)] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      char chunk[4096];
      // Reads the request to its blank line. Closing a socket that still has unread bytes can
      // reset the connection and cost the client the end of the reply.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(peer, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, static_cast<std::size_t>(got));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" + body;
      // send may take only a part of a large body, so it is repeated from where it stopped.
      // MSG_NOSIGNAL turns a client that has gone away into an error instead of a signal that ends
      // the test process.
      for (std::size_t sent = 0; sent < reply.size();) {
        const ssize_t n = ::send(peer, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(peer);
    });
  }
  // Shutting the listener down wakes an accept that no client ever answered, so the join cannot
  // hang on it. The descriptor is closed last, when the thread no longer uses it.
  ~UnannouncedReplyServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/reply"; }

 private:
  int listener_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

// A reply is read into one buffer: of the announced length when the server gives one (no
// copy as it grows), else grown by half at a time, so that a reply never holds twice its
// size. Sizes just past a doubling of the string's first buffer, where doubling would leave
// the most room unused.
TEST(HttpClient, RepliesAreReadWithoutDoublingTheirBuffer) {
  kwltest::FakeApiServer server;
  net::HttpClientOptions options = apiOptions();
  options.decoding = net::ReplyDecoding::raw;
  net::HttpClient client(options);
  struct Row {
    const char* name;
    std::size_t size;
    bool announced;
    double room;  // the buffer's capacity at most this many times the reply
  };
  // An announced reply must fit its buffer exactly. For 8,392,704 unannounced bytes, growth by
  // half allows up to 12,589,056, while doubling from 8 MB would take about 16 MB.
  const Row rows[] = {{"3 MB announced", 3'000'000, true, 1.0},
                      {"16 MB and a little announced", (16u << 20) + 4096, true, 1.0},
                      {"8 MB and a little unannounced", (8u << 20) + 4096, false, 1.5}};
  for (const auto& row : rows) {
    for (const bool onWorker : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (onWorker ? " (worker)" : " (main loop)"));
      std::string body(row.size, 'x');
      // Declared outside the branch so that the server lives until the request is over; it is
      // built in place here, since its thread refers to it.
      std::optional<UnannouncedReplyServer> unannounced;
      std::string url;
      if (row.announced) {
        server.route("/reply", FakeReply::text(body, 200, "application/octet-stream"));
        url = server.url("/reply");
      } else {
        url = unannounced.emplace(body).url();
      }
      std::optional<net::HttpResult> result;
      if (onWorker) {
        std::thread([&] { result.emplace(client.sendSync(net::HttpRequest::get(url))); }).join();
      } else {
        // Moving the result keeps the string's buffer. A copy could have a smaller capacity and
        // hide what the client really held.
        result = std::move(sendAndWait(client, net::HttpRequest::get(url))->result);
      }
      ASSERT_TRUE(result.has_value());
      ASSERT_TRUE(result->ok()) << result->error().message;
      const std::string& got = result->reply().response.body;
      EXPECT_EQ(got, body);
      // Measures the room reserved and not the length, which the comparison above has already
      // checked.
      EXPECT_LE(static_cast<double>(got.capacity()), row.room * static_cast<double>(row.size));
    }
  }
}
