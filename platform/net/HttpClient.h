#pragma once
// An HTTP client on libcurl. Requests made on the main thread run on the main run loop
// (curl's socket interface: the loop watches the sockets, completions run straight from
// it, no hand-over between threads). Requests made on other threads, synchronous ones and
// uploads of files run on a small pool of worker threads shared by every client (one while
// requests come one at a time, up to one per core while many are in flight), each driving
// its transfers through a curl multi handle; their completions and all upload progress
// are posted to the main queue. A client carries default headers (fixed at creation), a
// time-out, a reply decoding mode and the content types it accepts.
//
// Replies are decoded (decompressed from gzip or deflate, checked, parsed as JSON) where
// their transfer ran, but for the main loop's: there only a plain raw reply or a plain JSON
// reply of at most 64 KiB is decoded, and any other goes to a decoding thread and completes
// from there. Parsed replies a completion did not keep are let go of on that thread too. A reply is
// bounded on the wire and once decompressed by the same number of bytes; a JSON reply holds
// at most 250,000 values.
//
// Success is a status from 200 to 299 and, in JSON mode, an accepted content type (by
// default "application/json", "text/json", "text/javascript") and a body that parses;
// an empty body counts as JSON null. Everything else is an HttpError.
//
// Threads: any thread may call; a client may be destroyed while its requests are in flight
// (they finish normally). A cancelled request calls nothing, not even progress.
// HTTPS uses the system's certificate store with standard verification.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/Cancellable.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResult.h"

namespace net {

enum class ReplyDecoding : int { unknown = 0, json, raw };

struct HttpClientOptions {
  HttpHeaders defaultHeaders;
  long timeoutMs = 60000;  // the whole request, its redirects included; 0: none
  ReplyDecoding decoding = ReplyDecoding::json;
  // Empty: the three JSON types in JSON mode, any type in raw mode.
  std::vector<std::string> acceptedContentTypes;
  std::size_t maxReplyBytes = 64u << 20;  // a longer reply fails with tooLarge
  // In JSON mode the bound is the smaller of the two: the API's replies are pages of a list
  // or one object, far below it.
  std::size_t maxJsonReplyBytes = 8u << 20;
  std::string userAgent = "kwl/0.1";
};

class HttpClient {
 public:
  using Completion = std::function<void(HttpResult)>;

  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpClientOptions& options() const { return *options_; }

  // Sends the request; `completion` runs once on the main queue unless cancelled. A request
  // that cannot be built sends nothing and fails later, on the main queue, with kind encoding.
  std::shared_ptr<Cancellable> send(HttpRequest request, Completion completion);

  std::shared_ptr<Cancellable> postJson(const std::string& url, const nlohmann::json& parameters, Completion completion,
                                        HttpHeaders headers = {});
  std::shared_ptr<Cancellable> get(const std::string& url, HttpHeaders headers, Completion completion);
  std::shared_ptr<Cancellable> postMultipart(const std::string& url, MultipartForm form, UploadProgress progress,
                                             Completion completion);

  // Blocks the calling thread until the request ends; no main-queue hop (safe on any thread,
  // though it blocks the main loop when called there). Progress callbacks are not called.
  HttpResult sendSync(HttpRequest request);

  // Compact JSON text of `parameters`; an error (kind encoding) for values with no JSON form:
  // text that is not UTF-8, binary data, infinite or NaN numbers.
  static std::optional<HttpError> encodeJson(const nlohmann::json& parameters, std::string* text);

  // How many transfers all clients have in flight (for tests and diagnostics).
  static std::size_t transfersInFlight();

 private:
  std::shared_ptr<const HttpClientOptions> options_;
};

}  // namespace net
