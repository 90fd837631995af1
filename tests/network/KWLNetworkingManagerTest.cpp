// The API client against fake API servers that check every signature independently.
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "network/HttpClient+KWLAdditons.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpSignal.h"
#include "tests/network/ApiTestSupport.h"
#include "tests/support/SignatureCheck.h"

namespace {

using foundation::Value;
using kwltest::ApiTest;
using kwltest::FakeReply;
using kwltest::pumpUntil;

// What one block or reactive call ended with.
struct Outcome {
  int successes = 0;
  int failures = 0;
  Value reply;
  std::optional<net::HttpError> error;
  bool done() const { return successes + failures > 0; }
};

Outcome postAndWait(const std::string& path, const Value& parameters) {
  Outcome out;
  KWLNetworkingManager::postRequestWithPath(
      path, parameters,
      [&out](const Value& reply) {
        ++out.successes;
        out.reply = reply;
      },
      [&out](const net::HttpError& error) {
        ++out.failures;
        out.error = error;
      });
  EXPECT_TRUE(pumpUntil([&] { return out.done(); }));
  return out;
}

Outcome reactiveAndWait(const std::string& path, const Value& parameters) {
  Outcome out;
  auto subscription = KWLNetworkingManager::kwl_POST(path, parameters)
                          .subscribe(
                              [&out](const net::HttpReply& reply) {
                                ++out.successes;
                                out.reply = *reply.json;
                              },
                              [&out](const rx::Error& error) {
                                ++out.failures;
                                if (auto* http = net::httpErrorOf(error)) out.error = *http;
                              });
  EXPECT_TRUE(pumpUntil([&] { return out.done(); }));
  return out;
}

TEST_F(ApiTest, SignedPostCarriesHeadersSessionKeyAndAValidSignature) {
  signIn("sk-123");
  production.route("/api/v4/readMe", FakeReply::json(R"({"meta":{},"data":{"me":{"id":42}}})"));
  auto out = postAndWait("/api/v4/readMe", Value{{"b", 2}, {"a", "x"}});
  ASSERT_EQ(out.successes, 1) << (out.error ? out.error->body : "");
  EXPECT_EQ(out.reply["data"]["me"]["id"], 42);

  auto request = production.lastRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(kwltest::checkSignature(*request, kwltest::kTestApiSecret), kwltest::SignatureVerdict::valid);
  auto body = Value::parse(request->body);
  EXPECT_EQ(body, (Value{{"session_key", "sk-123"}, {"a", "x"}, {"b", 2}}));
  EXPECT_EQ(request->header("Content-Type").value_or(""), "application/json");
  EXPECT_EQ(request->header("X-KWL-APP-VERSION"), "2.3.4");
  EXPECT_EQ(request->header("X-KWL-DEVICE-PLATFORM"), "ios");
  EXPECT_EQ(request->header("X-KWL-DIST-CHANNEL"), "appstore");
  EXPECT_EQ(request->header("X-KWL-APP-IDENTIFIER"), "ios:com.qtx.qtx");
  EXPECT_FALSE(request->header("X-KWL-DEVICE-IDENTIFIER").value_or("").empty());
  EXPECT_FALSE(request->header("X-KWL-OS-VERSION").value_or("").empty());
  EXPECT_EQ(KWLNetworkingManager::requestHeaders().size(), 6u);
}

TEST_F(ApiTest, SessionKeyIsSentOnlyWhenStored) {
  production.route("/api/v4/x", FakeReply::json(R"({"meta":{},"data":{}})"));
  struct Row {
    const char* name;
    std::optional<std::string> sessionKey;
    bool reactive;
    std::optional<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"no key, block", std::nullopt, false, std::nullopt},
      {"no key, reactive", std::nullopt, true, std::nullopt},
      {"key, block", "sk-1", false, "sk-1"},
      {"key, reactive", "sk-2", true, "sk-2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KWLUtility::logoutSuccess();
    if (row.sessionKey) signIn(*row.sessionKey);
    production.clearRequests();
    auto out = row.reactive ? reactiveAndWait("/api/v4/x", nullptr) : postAndWait("/api/v4/x", nullptr);
    EXPECT_EQ(out.successes, 1);
    auto body = Value::parse(production.lastRequest()->body);
    if (row.expected) {
      EXPECT_EQ(body.value("session_key", ""), *row.expected);
    } else {
      EXPECT_EQ(body, Value::object());  // "{}" was signed and sent
    }
  }
}

TEST_F(ApiTest, OriginsComeFromTheConfigurationWithLocalDefaults) {
  EXPECT_EQ(KWLNetworkingManager::baseURLString(), production.origin());  // trailing slash dropped
  KWLPreferences::sharedInstance().setTestModeEnabled(true);
  EXPECT_EQ(KWLNetworkingManager::baseURLString(), testing.origin());
  KWLPreferences::sharedInstance().setTestModeEnabled(false);

  writeConfiguration(R"({"international": {"production": "https://intl.example.org", "test": "https://t.example.org"}})");
  EXPECT_EQ(KWLNetworkingManager::baseURLString(), "http://127.0.0.1:8480");  // domestic: not configured
  foundation::DataRoot::shared().setBundleIdentifier("tv.zaruderadav");
  EXPECT_EQ(KWLNetworkingManager::baseURLString(), "https://intl.example.org");
  KWLPreferences::sharedInstance().setTestModeEnabled(true);
  EXPECT_EQ(KWLNetworkingManager::baseURLString(), "https://t.example.org");
  foundation::DataRoot::shared().setBundleIdentifier("com.qtx.qtx");
  EXPECT_EQ(KWLNetworkingManager::baseURLString(), "http://127.0.0.1:8481");
  KWLPreferences::sharedInstance().setTestModeEnabled(false);
}

TEST_F(ApiTest, OnlyPathsOnTheCurrentOriginAreRequested) {
  const std::string origin = production.origin();
  const std::string other = "127.0.0.1:" + std::to_string(testing.port());
  production.route("/api/v4/a", FakeReply::json(R"({"meta":{},"data":{}})"));
  testing.route("/api/v4/a", FakeReply::json(R"({"meta":{},"data":{}})"));
  signIn("sk-next-url");
  struct Row {
    std::string nextURL;
    std::optional<std::string> url;  // what is requested; nullopt: refused, nothing sent
  };
  const std::vector<Row> rows = {
      {"/api/v4/a", origin + "/api/v4/a"},
      {origin + "/api/v4/a?page=2", origin + "/api/v4/a?page=2"},
      {origin, origin},
      {"/api/v4/a/%2F%2F" + other, origin + "/api/v4/a/%2F%2F" + other},  // encoded, inside the path
      // Another host, whole or put together with the origin's own characters.
      {"@" + other + "/api/v4/a", std::nullopt},
      {origin + "@" + other + "/api/v4/a", std::nullopt},
      {"user:pass@" + other + "/api/v4/a", std::nullopt},
      {".attacker.net/api/v4/a", std::nullopt},
      {origin + ".attacker.net/api/v4/a", std::nullopt},
      {origin + "0/api/v4/a", std::nullopt},
      {"//" + other + "/api/v4/a", std::nullopt},
      {origin + "//" + other + "/api/v4/a", std::nullopt},
      {"\\\\" + other + "/api/v4/a", std::nullopt},
      {"/\\" + other + "/api/v4/a", std::nullopt},
      {"%40" + other + "/api/v4/a", std::nullopt},
      {"%2F%2F" + other + "/api/v4/a", std::nullopt},
      {"http://" + other + "/api/v4/a", std::nullopt},
      {"api/v4/a", std::nullopt},
      {"/api/v4/a\r\nX-Injected: 1", std::nullopt},
      {"/api/v4/a b", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.nextURL);
    EXPECT_EQ(KWLNetworkingManager::URLStringWithPath(row.nextURL), row.url);
    const std::size_t before = production.requestCount();
    const Outcome block = postAndWait(row.nextURL, Value::object());
    const Outcome reactive = reactiveAndWait(row.nextURL, Value::object());
    if (row.url) {
      EXPECT_EQ(production.requestCount(), before + 2);
    } else {
      EXPECT_EQ(block.failures, 1);
      EXPECT_EQ(reactive.failures, 1);
      ASSERT_TRUE(block.error.has_value());
      EXPECT_EQ(block.error->kind, net::HttpErrorKind::encoding);
      EXPECT_FALSE(block.error->hasResponse());
      EXPECT_EQ(production.requestCount(), before);
    }
  }
  // The other host never heard of the session.
  EXPECT_EQ(testing.requestCount(), 0u);
}

TEST_F(ApiTest, SwitchingTestModeBetweenRequestsMovesTheNextOne) {
  production.route("/api/v4/ping", FakeReply::json(R"({"meta":{},"data":{"where":"production"}})"));
  testing.route("/api/v4/ping", FakeReply::json(R"({"meta":{},"data":{"where":"test"}})"));
  EXPECT_EQ(postAndWait("/api/v4/ping", nullptr).reply["data"]["where"], "production");
  KWLPreferences::sharedInstance().setTestModeEnabled(true);
  EXPECT_EQ(reactiveAndWait("/api/v4/ping", nullptr).reply["data"]["where"], "test");
  EXPECT_EQ(testing.requestCount(), 1u);
  EXPECT_EQ(production.requestCount(), 1u);
  KWLPreferences::sharedInstance().setTestModeEnabled(false);
}

TEST_F(ApiTest, UnauthorizedSignsOutUnlessTheSignInScreenShows) {
  production.route("/api/v4/readMe", FakeReply::json(R"({"meta":{"error_message":"expired"},"data":null})", 401));
  struct Row {
    const char* name;
    bool reactive;
    bool signInShowing;
    bool signsOut;
    bool failureDelivered;
  };
  const std::vector<Row> rows = {
      {"block, flag clear", false, false, true, false},
      {"block, flag set", false, true, false, true},
      {"reactive, flag clear", true, false, true, true},
      {"reactive, flag set", true, true, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    signIn("sk-401");
    foundation::UserDefaults::standard().setInteger(KWLLoginTypeKey, 3);
    KWLUtility::setLoginViewState(row.signInShowing);
    socialLogouts = loginScreens = 0;

    Outcome out;
    if (row.reactive) {
      out = reactiveAndWait("/api/v4/readMe", nullptr);
    } else {
      KWLNetworkingManager::postRequestWithPath(
          "/api/v4/readMe", nullptr, [&out](const Value&) { ++out.successes; },
          [&out](const net::HttpError& e) {
            ++out.failures;
            out.error = e;
          });
      ASSERT_TRUE(pumpUntil([&] { return out.done() || loginScreens > 0; }));
      kwltest::drainMainQueue();
    }
    EXPECT_EQ(out.successes, 0);
    EXPECT_EQ(out.failures, row.failureDelivered ? 1 : 0);
    if (out.error) {
      EXPECT_EQ(KWLNetworkingManager::statusCodeForError(*out.error), 401);
    }
    EXPECT_EQ(socialLogouts, row.signsOut ? 1 : 0);
    EXPECT_EQ(loginScreens, row.signsOut ? 1 : 0);
    EXPECT_EQ(KWLUtility::sessionKey().has_value(), !row.signsOut);
    if (row.signsOut) {
      EXPECT_EQ(lastLogoutType, 3);
    }
  }
}

TEST_F(ApiTest, FailuresGiveTheServerTextOrTheLocalisedFallbackAndTheStatus) {
  struct Row {
    const char* name;
    FakeReply reply;
    bool succeeds;
    const char* message;
    int status;
  };
  const std::vector<Row> rows = {
      {"4xx with a text", FakeReply::json(R"({"meta":{"error_message":"名字太长"},"data":null})", 400), false, "名字太长", 400},
      {"null text", FakeReply::json(R"({"meta":{"error_message":null}})", 500), false, "请检查网络连接", 500},
      {"no meta", FakeReply::json(R"({"data":{}})", 403), false, "请检查网络连接", 403},
      {"not JSON", FakeReply::text("<html>bad gateway</html>", 502, "text/html"), false, "请检查网络连接", 502},
      {"2xx with an error text still succeeds", FakeReply::json(R"({"meta":{"error_message":"x"},"data":{}})", 201),
       true, "", 0},
      {"2xx that is not JSON fails", FakeReply::text("hello", 200, "text/plain"), false, "请检查网络连接", 200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    production.route("/api/v4/op", row.reply);
    for (bool reactive : {false, true}) {
      auto out = reactive ? reactiveAndWait("/api/v4/op", nullptr) : postAndWait("/api/v4/op", nullptr);
      EXPECT_EQ(out.successes, row.succeeds ? 1 : 0);
      if (row.succeeds) continue;
      ASSERT_TRUE(out.error);
      EXPECT_EQ(KWLNetworkingManager::errorMessage(*out.error), row.message);
      EXPECT_EQ(KWLNetworkingManager::statusCodeForError(*out.error), row.status);
    }
  }
  // No reply at all: a closed port.
  writeConfiguration(R"({"domestic": {"production": "http://127.0.0.1:1"}})");
  auto out = postAndWait("/api/v4/op", nullptr);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(KWLNetworkingManager::statusCodeForError(*out.error), 0);
  EXPECT_EQ(KWLNetworkingManager::errorMessage(*out.error), "请检查网络连接");
  EXPECT_EQ(KWLNetworkingManager::errorMessage(nullptr), "请检查网络连接");
  EXPECT_EQ(KWLNetworkingManager::statusCodeForError(rx::Error("elsewhere", 1, "x")), 0);
}

TEST_F(ApiTest, ReactiveFailureCanBeReplaced) {
  production.route("/api/v4/op", FakeReply::json(R"({"meta":{"error_message":"no"}})", 400));
  std::optional<rx::Error> seen;
  auto sub = KWLNetworkingManager::kwl_POST("/api/v4/op", nullptr, rx::Error("kwl.local", 7, "replaced"))
                 .subscribe([](const net::HttpReply&) {}, [&](const rx::Error& e) { seen = e; });
  ASSERT_TRUE(pumpUntil([&] { return seen.has_value(); }));
  EXPECT_EQ(seen->domain(), "kwl.local");
  EXPECT_EQ(seen->code(), 7);
}

TEST_F(ApiTest, NextURLRules) {
  struct Row {
    const char* reply;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {R"({"meta":{"next_url":"/api/v4/list?page=2"}})", "/api/v4/list?page=2"},
      {R"({"meta":{"next_url":null}})", KWLNetworkNextURLServerEmpty},
      {R"({"meta":{}})", KWLNetworkNextURLServerEmpty},
      {R"({"data":[]})", KWLNetworkNextURLServerEmpty},
      {R"({"meta":{"next_url":""}})", ""},
      {R"({"meta":{"next_url":17}})", KWLNetworkNextURLServerEmpty},
      {R"([1,2])", KWLNetworkNextURLServerEmpty},
      {R"(null)", KWLNetworkNextURLServerEmpty},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply);
    EXPECT_EQ(KWLNetworkingManager::suitableNextURLPath(Value::parse(row.reply)), row.expected);
  }
  EXPECT_EQ(KWLNetworkingManager::pathWithNextURL("/api/v4/list", std::nullopt), "/api/v4/list");
  EXPECT_EQ(KWLNetworkingManager::pathWithNextURL("/api/v4/list", std::string()), "/api/v4/list");
  EXPECT_EQ(KWLNetworkingManager::pathWithNextURL("/api/v4/list", std::string("/api/v4/list?page=2")),
            "/api/v4/list?page=2");

  // Paging to the end: each next URL replaces the path, the parameters go again unchanged,
  // and the signature covers the path without its query.
  production.route("/api/v4/list", [](const kwltest::FakeRequest& r) {
    if (r.query == "page=2") return FakeReply::json(R"({"meta":{"next_url":null},"data":[3]})");
    return FakeReply::json(R"({"meta":{"next_url":"/api/v4/list?page=2"},"data":[1,2]})");
  });
  std::string next;
  std::vector<int> items;
  for (int guard = 0; guard < 5 && next != KWLNetworkNextURLServerEmpty; ++guard) {
    auto out = postAndWait(KWLNetworkingManager::pathWithNextURL("/api/v4/list", next), Value{{"user_id", 9}});
    ASSERT_EQ(out.successes, 1);
    for (const auto& v : out.reply["data"]) items.push_back(v.get<int>());
    next = KWLNetworkingManager::suitableNextURLPath(out.reply);
  }
  EXPECT_EQ(items, (std::vector<int>{1, 2, 3}));
  for (const auto& r : production.requests()) EXPECT_EQ(Value::parse(r.body)["user_id"], 9);
}

TEST_F(ApiTest, ParametersWithoutAJsonFormFailOnceLaterAndSendNothing) {
  production.route("/api/v4/op", FakeReply::json(R"({"meta":{},"data":{}})"));
  const std::vector<Value> bad = {Value{{"x", std::nan("")}}, Value{{"name", "\xff\xfe"}}, Value::array({1, 2}),
                                  Value("text")};
  for (const auto& parameters : bad) {
    SCOPED_TRACE(parameters.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    int failures = 0;
    bool calledSynchronously = false;
    bool inCall = true;
    std::optional<net::HttpError> error;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/op", parameters, [](const Value&) { ADD_FAILURE() << "success"; },
        [&](const net::HttpError& e) {
          ++failures;
          calledSynchronously = inCall;
          error = e;
        });
    inCall = false;
    bool reactiveFailed = false;
    auto sub = KWLNetworkingManager::kwl_POST("/api/v4/op", parameters)
                   .subscribe([](const net::HttpReply&) { ADD_FAILURE() << "value"; },
                              [&](const rx::Error&) { reactiveFailed = true; });
    ASSERT_TRUE(pumpUntil([&] { return failures > 0 && reactiveFailed; }));
    kwltest::drainMainQueue();
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(calledSynchronously);
    EXPECT_EQ(error->kind, net::HttpErrorKind::encoding);
  }
  EXPECT_EQ(production.requestCount(), 0u);
}

TEST_F(ApiTest, UploadSendsOneUnsignedJpegPartNamedByItsSource) {
  signIn("sk-up");
  production.route("/api/v4/uploadAvatar", FakeReply::json(R"({"meta":{},"data":{"media":{"id":5}}})"));
  const std::string jpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string(40000, 'j');
  const std::string path = root.path() + "/my photo.jpg";
  ASSERT_TRUE(foundation::writeFileAtomically(path, jpeg).ok());
  struct Row {
    const char* name;
    KWLUploadFile file;
    const char* fileName;
  };
  const std::vector<Row> rows = {
      {"data", KWLUploadFile::withData(jpeg), "image.jpeg"},
      {"file URL", KWLUploadFile::withFileURL("file://" + root.path() + "/my%20photo.jpg"), "file.jpeg"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome out;
    std::int64_t lastSent = 0, expected = 0;
    KWLNetworkingManager::postMultiRequestWithPath(
        "/api/v4/uploadAvatar", Value{{"kind", 1}}, row.file, [&](const Value& r) { ++out.successes; out.reply = r; },
        [&](const net::HttpError& e) {
          ++out.failures;
          out.error = e;
        },
        [&](std::int64_t, std::int64_t sent, std::int64_t total) {
          lastSent = sent;
          expected = total;
        });
    ASSERT_TRUE(pumpUntil([&] { return out.done(); }));
    ASSERT_EQ(out.successes, 1) << (out.error ? out.error->message : "");
    auto request = production.lastRequest();
    const auto* part = request->part("file");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->filename, row.fileName);
    EXPECT_EQ(part->contentType, "image/jpeg");
    EXPECT_EQ(part->content, jpeg);
    ASSERT_NE(request->part("session_key"), nullptr);
    EXPECT_EQ(request->part("session_key")->content, "sk-up");
    EXPECT_EQ(request->part("kind")->content, "1");
    EXPECT_FALSE(request->header("X-KWL-APP-VERSION"));
    EXPECT_FALSE(request->header("X-KWL-AUTH-SIGNATURE"));
    EXPECT_GT(lastSent, 0);
    EXPECT_EQ(lastSent, expected);
  }
}

TEST_F(ApiTest, SignedMultipartIsAcceptedWithAnEmptyBodyText) {
  production.route("/api/v4/updateVIP", FakeReply::json(R"({"meta":{},"data":{"vip":{"id":1}}})"));
  Outcome out;
  auto sub = KWLNetworkingManager::kwl_POST("/api/v4/updateVIP", Value{{"vip_id", 1}, {"bio", "hi"}},
                                            [](net::MultipartForm& form) {
                                              form.addFileData("credential_images[]", "0.jpeg", "image/jpeg", "abc");
                                            })
                 .subscribe([&](const net::HttpReply&) { ++out.successes; }, [&](const rx::Error&) { ++out.failures; });
  ASSERT_TRUE(pumpUntil([&] { return out.done(); }));
  EXPECT_EQ(out.successes, 1);
  auto request = production.lastRequest();
  EXPECT_EQ(kwltest::checkSignature(*request, kwltest::kTestApiSecret), kwltest::SignatureVerdict::valid);
  EXPECT_EQ(request->part("bio")->content, "hi");
}

TEST_F(ApiTest, TheIndependentCheckRefusesAnAlteredBody) {
  production.route("/api/v4/op", FakeReply::json(R"({"meta":{},"data":{}})"));
  auto client = std::make_shared<net::HttpClient>();
  const std::string url = production.url("/api/v4/op");
  struct Row {
    const char* name;
    std::string signedBody;
    std::string sentBody;
    int status;
  };
  const std::vector<Row> rows = {
      {"as signed", R"({"a":1})", R"({"a":1})", 200},
      {"spaces and tabs around are not signed", " \t{\"a\":1}\t ", " \t{\"a\":1}\t ", 200},
      {"a trailing line break is signed", "{\"a\":1}\n", "{\"a\":1}\n", 200},
      {"altered value", R"({"a":1})", R"({"a":2})", 403},
      {"line break added", R"({"a":1})", "{\"a\":1}\n", 403},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    net::HttpRequest request;
    request.method = net::HttpMethod::post;
    request.url = url;
    request.body = row.signedBody;
    request.contentType = "application/json";
    request = signatureRequest(std::move(request), url, true);
    request.body = row.sentBody;
    std::optional<int> status;
    client->send(request, [&](net::HttpResult r) { status = r.ok() ? r.reply().response.status : r.error().statusCode(); });
    ASSERT_TRUE(pumpUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, row.status);
  }
}

}  // namespace
