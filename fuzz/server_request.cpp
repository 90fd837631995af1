// kwl-server's front door over any request: the signature check (headers present or not,
// any timestamp and signature text, a correctly signed body), then the JSON body into every
// operation against a real SQLite database, signed in or not. Every request gets an error
// envelope or an answer, never a crash; the parameter readers, the ingest's form reader and
// the HTTP front's reader of request heads see the same body.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "server/accounts/SessionOperations.h"
#include "server/accounts/UserOperations.h"
#include "server/core/ApiRouter.h"
#include "server/core/BoundedJson.h"
#include "server/core/Database.h"
#include "server/core/EmbeddedResources.h"
#include "server/core/Params.h"
#include "server/core/RequestSignature.h"
#include "server/core/Schema.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/http/HttpRequestHead.h"
#include "server/live/FormFields.h"
#include "server/money/GiftOperations.h"
#include "server/rooms/BroadcastOperations.h"
#include "server/rooms/RoomOperations.h"
#include "server/rooms/VoteOperations.h"

namespace {

// Keeps one in-process server over a SQLite file and turns each input into a single request for
// its router. The input chooses the operation, the content type, how the request is signed and
// whether it carries a session, and what is left becomes the body. The reply must be a JSON object
// with an acceptable status, after which the same body goes straight to the parameter, form and
// request-head readers. The clock stands still at this value, which both the server and the
// signing use, so a signed timestamp always agrees with the server's time.
constexpr std::int64_t kNowMs = 1'800'000'000'000;

// The context is built from the config, database and log, and the router from the context, so each
// is declared, and in the constructor set up, before what is built on it.
struct Server {
  kwlserver::ServerConfig config = kwlserver::ServerConfig::defaults();
  std::unique_ptr<kwlserver::Database> db;
  kwlserver::ServerLog log;
  std::unique_ptr<kwlserver::ServerContext> context;
  std::unique_ptr<kwlserver::ApiRouter> router;
  std::vector<std::string> operations;
  std::string sessionKey;

  Server() {
    log.setEchoToStderr(false);
    // A real database file, in memory-backed storage when there is some.
    std::string folder = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/kwl-fuzz-server-XXXXXX");
    // mkdtemp writes the chosen name over the X's in place, so folder holds the real path from
    // here on.
    if (!mkdtemp(folder.data())) std::abort();
    // An atexit handler takes a plain function, so the lambda can capture nothing and needs a
    // static. Registering it after the string is constructed makes it run before the string is
    // destroyed.
    static std::string made;  // removed when the run ends
    made = folder;
    std::atexit([] { std::filesystem::remove_all(made); });
    std::string error;
    db = kwlserver::Database::open(folder + "/server.sqlite", &error);
    if (!db || !kwlserver::Schema::migrate(*db, &error)) {
      std::fprintf(stderr, "database: %s\n", error.c_str());
      std::abort();
    }
    kwlserver::StreamUrls urls;
    urls.pushUrl = [](std::int64_t id, const std::string&) { return "rtmp://127.0.0.1/live/" + std::to_string(id); };
    urls.flvPlayUrl = [](std::int64_t id) { return "http://127.0.0.1/live/" + std::to_string(id) + ".flv"; };
    // This parse throws on malformed text, so broken embedded JSON stops the run at start-up.
    auto kvs = std::make_shared<const nlohmann::json>(nlohmann::json::parse(kwlserver::EmbeddedResources::kvsJson()));
    context = std::make_unique<kwlserver::ServerContext>(config, *db, log, [] { return kNowMs; }, std::move(urls), kvs);
    router = std::make_unique<kwlserver::ApiRouter>(*context);
    kwlserver::SessionOperations::addTo(*router);
    kwlserver::UserOperations::addTo(*router);
    kwlserver::BroadcastOperations::addTo(*router);
    kwlserver::RoomOperations::addTo(*router);
    kwlserver::GiftOperations::addTo(*router);
    kwlserver::VoteOperations::addTo(*router);
    // Read after the last addTo, so that the list has every operation registered above. It must
    // not be empty: the index range drawn from it ends at size() - 1, which would wrap.
    operations = router->operations();
    const std::int64_t user = context->users.create("fuzz", 1000, kNowMs);
    sessionKey = context->sessions.create(user, kNowMs, 24 * 3600 * 1000);
  }
};

// Tries each reader on each key whatever the value's type, so mismatched types are covered too.
// Anything but an object is skipped. Keys pass as C strings, so one with an embedded NUL is looked
// up by the part before it.
void readParams(const nlohmann::json& params) {
  if (!params.is_object()) return;
  for (const auto& [key, value] : params.items()) {
    kwlserver::Params::integer(params, key.c_str());
    kwlserver::Params::number(params, key.c_str());
    kwlserver::Params::flag(params, key.c_str());
    kwlserver::Params::texts(params, key.c_str());
    kwlserver::Params::integers(params, key.c_str());
    if (auto text = kwlserver::Params::text(params, key.c_str())) {
      FUZZ_CHECK(kwlserver::Params::characters(*text) <= text->size());
      FUZZ_CHECK(kwlserver::Params::trimmed(*text).size() <= text->size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and never deleted. What one request writes to the database is still
  // there for the next, so a result can depend on earlier inputs.
  static Server* server = new Server();
  FuzzedDataProvider input(data, size);

  kwlserver::ApiRouter::Request request;
  request.operation = input.ConsumeBool()
                          ? server->operations[input.ConsumeIntegralInRange<std::size_t>(0, server->operations.size() - 1)]
                          : input.ConsumeRandomLengthString(16);
  request.path = "/api/v4/" + request.operation;
  request.remoteAddr = "127.0.0.1";
  request.contentType = input.ConsumeBool() ? "application/json" : input.ConsumeRandomLengthString(32);
  const int signing = input.ConsumeIntegralInRange(0, 2);  // 0 signed, 1 any header texts, 2 none
  const bool withSession = input.ConsumeBool();
  // Both texts are taken even when the signing mode discards them, so the mode does not shift
  // where the body begins.
  std::string timestamp = input.ConsumeRandomLengthString(24);
  std::string signature = input.ConsumeRandomLengthString(64);
  std::string body = input.ConsumeRemainingBytesAsString();

  // Must come before signing, since the signature covers the body and a later change would
  // invalidate it. A body that doesn't parse to an object stays as it is, without the session key.
  if (withSession) {
    auto params = kwlserver::BoundedJson::parse(body).value_or(nlohmann::json());
    if (params.is_object()) {
      params["session_key"] = server->sessionKey;
      // The replace handler substitutes invalid UTF-8; the default one would throw here.
      body = params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  request.body = body;
  if (signing == 0) {
    // The timestamp is in seconds: 1,800,000,000,000 ms gives "1800000000".
    timestamp = std::to_string(kNowMs / 1000);
    // A prefix test, so "multipart/form-data; boundary=x" counts as well. Such requests are signed
    // over an empty text in place of the body.
    const bool multipart = request.contentType.rfind("multipart/form-data", 0) == 0;
    signature = kwlserver::RequestSignature::signature(
        server->config.signingKeyFor(request.appIdentifier), request.path,
        multipart ? std::string() : kwlserver::RequestSignature::signedBodyText(body), timestamp);
  }
  if (signing != 2) {
    request.timestamp = timestamp;
    request.signature = signature;
  }

  const kwlserver::ApiReply reply = server->router->handle(request);
  FUZZ_CHECK(reply.status >= 200 && reply.status < 600);
  FUZZ_CHECK(reply.status != 500);  // a failure inside an operation is a fault, not an answer
  // With exceptions off, a reply that isn't JSON yields a discarded value, which is not an object
  // and so fails the next check.
  const auto envelope = nlohmann::json::parse(reply.body, nullptr, false);
  FUZZ_CHECK(envelope.is_object());
  // Limited to registered operations, because the name may be random text.
  if (signing == 0 && server->router->has(request.operation)) FUZZ_CHECK(reply.status != 403);

  readParams(kwlserver::BoundedJson::parse(body).value_or(nlohmann::json()));
  live::parseFormFields(body);
  const std::size_t end = kwlserver::httpHeadEnd(body);
  // Zero stands for no complete head; otherwise end lies just past the blank line. For "GET /
  // HTTP/1.1" and its blank line, end is 18 and the compare starts at 14. Testing end >= 4 first
  // keeps end - 4 from wrapping.
  FUZZ_CHECK(end == 0 || (end >= 4 && end <= body.size() && body.compare(end - 4, 4, "\r\n\r\n") == 0));
  if (const auto head = kwlserver::parseHttpRequestHead(body)) {
    FUZZ_CHECK(!head->method.empty() && !head->target.empty());
    FUZZ_CHECK(head->version == "HTTP/1.1" || head->version == "HTTP/1.0");
    FUZZ_CHECK(head->path.size() <= head->target.size());
  }
  return 0;
}
