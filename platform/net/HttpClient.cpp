#include "platform/net/HttpClient.h"

#include <curl/curl.h>
#include <zlib.h>
#include "platform/foundation/Json.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <poll.h>
#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/RunLoop.h"

namespace net {
namespace {

constexpr const char* kComponent = "HttpClient";

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

// "application/json; charset=utf-8" -> "application/json"
std::string mediaType(std::string_view contentType) {
  auto semi = contentType.find(';');
  return lowerCase(trim(contentType.substr(0, semi)));
}

HttpError localError(HttpErrorKind kind, std::string message) {
  HttpError e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

class Token;
class Worker;

// One request in flight; owned by the thread that runs it (a worker or the main loop).
struct Transfer {
  HttpRequest request;
  std::shared_ptr<const HttpClientOptions> options;
  HttpClient::Completion completion;
  std::shared_ptr<Token> token;
  bool deliverOnWorker = false;  // sendSync

  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  curl_mime* mime = nullptr;
  std::string requestBody;
  HttpResponse response;
  bool tooLarge = false;
  curl_off_t lastUploaded = 0;
  // Redirects are followed here, hop by hop: the request's headers (the client's defaults
  // and its own) and its body go only to the origin of its first URL.
  std::string origin;      // "scheme://host:port" of the first URL
  int redirects = 0;
  bool offOrigin = false;  // this hop's URL is on another origin
  // The whole request's time-out runs from its first hop: each later hop gets only what is
  // left of it. Unset when the request has no time-out.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  char errorText[CURL_ERROR_SIZE] = {0};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
    if (mime) curl_mime_free(mime);
  }
};

class Token final : public Cancellable, public std::enable_shared_from_this<Token> {
 public:
  void cancel() override;
  bool isCancelled() const override { return cancelled_.load(); }
  bool markCancelled() { return !cancelled_.exchange(true); }
  Transfer* transfer = nullptr;  // the running thread only
  Worker* worker = nullptr;      // set once, before the transfer is submitted
  bool onMainLoop = false;       // likewise: the main run loop runs it

 private:
  std::atomic<bool> cancelled_{false};
};

// Easy handles of finished transfers, kept for the next ones: curl_easy_reset clears their
// options and keeps their buffers, so a transfer does not allocate them anew. One thread.
class HandlePool {
 public:
  CURL* take() {
    if (spare_.empty()) return curl_easy_init();
    CURL* easy = spare_.back();
    spare_.pop_back();
    return easy;
  }
  void recycle(Transfer& t) {
    if (t.easy && spare_.size() < kSpareHandles) {
      curl_easy_reset(t.easy);
      spare_.push_back(t.easy);
      t.easy = nullptr;
    }
  }

 private:
  static constexpr std::size_t kSpareHandles = 16;
  std::vector<CURL*> spare_;
};

// The most bytes a reply may have, on the wire and once decompressed.
std::size_t replyBound(const HttpClientOptions& o) {
  return o.decoding == ReplyDecoding::raw ? o.maxReplyBytes : std::min(o.maxReplyBytes, o.maxJsonReplyBytes);
}

// Makes room in the body for `n` more bytes, within `bound`; false when the reply is
// announced longer than the bound. At the first bytes the announced length is reserved
// whole, so that a reply of known length is read into one buffer and never copied; a reply
// of unknown length grows by half at a time (libstdc++'s reserve would double), so that
// its buffer is at most half as large again as the reply and never passes the bound.
bool makeRoom(Transfer& t, std::size_t n, std::size_t bound) {
  std::string& body = t.response.body;
  const std::size_t need = body.size() + n;
  if (need <= body.capacity()) return true;
  if (body.empty()) {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0) {
      if (static_cast<std::uint64_t>(announced) > bound) return false;
      body.reserve(std::max(need, static_cast<std::size_t>(announced)));
      return true;
    }
  }
  std::string grown;
  grown.reserve(std::min(bound, std::max(need, body.capacity() + body.capacity() / 2)));
  grown.append(body);
  body.swap(grown);
  return true;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  const std::size_t bound = replyBound(*t->options);
  if (t->response.body.size() + n > bound || !makeRoom(*t, n, bound)) {
    t->tooLarge = true;
    return 0;
  }
  t->response.body.append(data, n);
  return n;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();  // a new reply (after a redirect or 100 Continue)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->response.headers.emplace(lowerCase(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
  }
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (t->token->isCancelled()) return 1;
  if (ulnow > t->lastUploaded && t->request.uploadProgress && !t->deliverOnWorker) {
    std::int64_t step = ulnow - t->lastUploaded;
    t->lastUploaded = ulnow;
    auto token = t->token;
    auto progress = t->request.uploadProgress;
    std::int64_t sent = ulnow, expected = ultotal;
    // Always posted: curl is running here, and the callback may send or cancel.
    foundation::mainQueue().async([token, progress, step, sent, expected] {
      if (!token->isCancelled()) progress(step, sent, expected);
    });
  }
  return 0;
}

constexpr int kMaxRedirects = 5;

// "scheme://host:port" of an absolute URL in lower case, with the scheme's default port
// written out; empty when the URL does not parse.
std::string originOf(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return {};
  std::string origin;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    origin = lowerCase(scheme) + "://" + lowerCase(host) + ":" + port;
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(u);
  return origin;
}

// Builds the easy handle (or sets up the transfer's own again for its next hop); an error
// means nothing is sent.
std::optional<HttpError> configure(Transfer& t, HandlePool& handles) {
  const HttpRequest& r = t.request;
  const HttpClientOptions& o = *t.options;
  if (r.json) {
    if (auto error = HttpClient::encodeJson(*r.json, &t.requestBody)) return error;
  } else {
    t.requestBody = r.body;
  }
  const long timeoutMs = r.timeoutMs.value_or(o.timeoutMs);
  if (t.redirects == 0) {
    t.origin = originOf(r.url);
    if (timeoutMs > 0) t.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  }
  long hopTimeoutMs = 0;
  if (t.deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*t.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return localError(HttpErrorKind::timeout, "timeout: the request's " + std::to_string(timeoutMs) +
                                                    " ms ran out after " + std::to_string(t.redirects) + " redirects");
    }
    hopTimeoutMs = static_cast<long>(left.count());
  }
  if (!t.easy) t.easy = handles.take();
  if (!t.easy) return localError(HttpErrorKind::unknown, "could not create a transfer");
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, hopTimeoutMs);
  // Compressed bodies are read as they come and decompressed after, within the bound,
  // where the reply is decoded (off the main loop for any but a small plain reply).
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, o.userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  if (r.uploadProgress) {
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  }

  // Headers: the client's defaults, replaced by the request's own of the same name.
  std::vector<std::pair<std::string, std::string>> merged;
  auto put = [&merged](const std::string& name, const std::string& value) {
    auto lower = lowerCase(name);
    auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& h) { return lowerCase(h.first) == lower; });
    if (it != merged.end()) it->second = value;
    else merged.emplace_back(name, value);
  };
  bool hasBody = r.json ? !t.requestBody.empty() : !r.body.empty();
  if (!t.offOrigin) {
    for (const auto& [n, v] : o.defaultHeaders) put(n, v);
    if (r.json && hasBody) put("Content-Type", "application/json");
    else if (!r.contentType.empty()) put("Content-Type", r.contentType);
    for (const auto& [n, v] : r.headers) put(n, v);
  }
  for (const auto& [n, v] : merged) {
    if (n.find_first_of(":\r\n") != std::string::npos || v.find_first_of("\r\n") != std::string::npos) {
      return localError(HttpErrorKind::encoding, "a header name or value holds a line break or colon");
    }
    std::string line = v.empty() ? n + ";" : n + ": " + v;
    t.headerList = curl_slist_append(t.headerList, line.c_str());
  }
  t.headerList = curl_slist_append(t.headerList, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

  if (r.multipart) {
    t.mime = curl_mime_init(e);
    for (const auto& [name, value] : r.multipart->fields) {
      curl_mimepart* part = curl_mime_addpart(t.mime);
      curl_mime_name(part, name.c_str());
      curl_mime_data(part, value.data(), value.size());
    }
    for (const auto& file : r.multipart->files) {
      curl_mimepart* part = curl_mime_addpart(t.mime);
      curl_mime_name(part, file.name.c_str());
      if (!file.path.empty()) {
        if (::access(file.path.c_str(), R_OK) != 0) {
          return localError(HttpErrorKind::encoding, "the file of part \"" + file.name + "\" cannot be read");
        }
        curl_mime_filedata(part, file.path.c_str());
      } else {
        curl_mime_data(part, file.data.data(), file.data.size());
      }
      curl_mime_filename(part, file.fileName.c_str());
      if (!file.contentType.empty()) curl_mime_type(part, file.contentType.c_str());
    }
    curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
  } else if (r.method == HttpMethod::post || r.method == HttpMethod::put || hasBody) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.requestBody.c_str());
  }
  switch (r.method) {
    case HttpMethod::get:
    case HttpMethod::unknown:
      if (hasBody) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");
      break;
    case HttpMethod::post: break;
    case HttpMethod::put: curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT"); break;
    case HttpMethod::del: curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    case HttpMethod::head: curl_easy_setopt(e, CURLOPT_NOBODY, 1L); break;
  }
  return std::nullopt;
}

HttpErrorKind kindOf(CURLcode code, const Transfer& t) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::timeout;
    case CURLE_WRITE_ERROR: return t.tooLarge ? HttpErrorKind::tooLarge : HttpErrorKind::unknown;
    case CURLE_READ_ERROR: return HttpErrorKind::encoding;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return HttpErrorKind::tls;
    default: return HttpErrorKind::connection;
  }
}

bool accepted(const HttpClientOptions& o, const std::string& contentType) {
  static const std::vector<std::string> defaults = {"application/json", "text/json", "text/javascript"};
  const auto& list = o.acceptedContentTypes.empty() ? defaults : o.acceptedContentTypes;
  if (o.decoding == ReplyDecoding::raw && o.acceptedContentTypes.empty()) return true;
  auto type = mediaType(contentType);
  return std::any_of(list.begin(), list.end(), [&](const std::string& a) { return mediaType(a) == type; });
}

// The body without its content coding (gzip or deflate), at most `limit` bytes once
// decompressed; an error for a coding it does not know, a broken stream or a body past the
// limit (decompression stops there).
std::optional<HttpError> decodeContent(HttpResponse& response, std::size_t limit) {
  const auto coding = response.headers.find("content-encoding");
  if (coding == response.headers.end()) return std::nullopt;
  const std::string name = lowerCase(trim(coding->second));
  if (name.empty() || name == "identity") return std::nullopt;
  if (name != "gzip" && name != "x-gzip" && name != "deflate") {
    return localError(HttpErrorKind::parse, "parse: the reply's content coding \"" + name.substr(0, 32) + "\" is unknown");
  }
  std::string out;
  const std::string& in = response.body;
  bool raw = false;  // "deflate" without its zlib wrapper, as some servers send it
  for (;;) {
    z_stream z{};
    if (inflateInit2(&z, raw ? -MAX_WBITS : MAX_WBITS + 32) != Z_OK) {
      return localError(HttpErrorKind::unknown, "the reply could not be decompressed");
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    out.clear();
    char chunk[64 * 1024];
    int status = Z_OK;
    bool tooLarge = false;
    while (status == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      status = inflate(&z, Z_NO_FLUSH);
      const std::size_t produced = sizeof chunk - z.avail_out;
      if (out.size() + produced > limit) {
        tooLarge = true;
        break;
      }
      out.append(chunk, produced);
      // Another gzip member after the first: decoded as part of the same body.
      if (status == Z_STREAM_END && z.avail_in > 0 && !raw) status = inflateReset(&z);
      if (status == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (tooLarge) {
      return localError(HttpErrorKind::tooLarge,
                        std::string(toString(HttpErrorKind::tooLarge)) + ": the reply is larger than " +
                            std::to_string(limit) + " bytes once decompressed");
    }
    if (status == Z_DATA_ERROR && name == "deflate" && !raw && out.empty()) {
      raw = true;
      continue;
    }
    if (status != Z_STREAM_END) return localError(HttpErrorKind::parse, "parse: the reply's compressed body is broken");
    break;
  }
  response.body = std::move(out);
  response.headers.erase("content-encoding");
  return std::nullopt;
}

// The most values (each scalar, list and dictionary) a JSON reply may hold: a page of a list
// holds a few thousand.
constexpr std::size_t kMaxJsonValues = 250000;

bool holdsAtMost(const nlohmann::json& value, std::size_t limit) {
  std::size_t count = 0;
  std::vector<const nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    const nlohmann::json* v = pending.back();
    pending.pop_back();
    if (++count > limit) return false;
    if (v->is_structured()) {
      for (const auto& item : *v) pending.push_back(&item);
    }
  }
  return true;
}

// A finished transfer's reply as its completion gets it: decompressed, its status and
// content type checked and, in JSON mode, parsed. Any thread.
HttpResult decodeReply(HttpResponse response, const HttpClientOptions& o) {
  if (auto error = decodeContent(response, replyBound(o))) {
    error->status = response.status;
    error->contentType = response.contentType;
    return HttpResult(std::move(*error));
  }
  auto replyError = [&response](HttpErrorKind kind, std::string message) {
    HttpError e;
    e.kind = kind;
    e.status = response.status;
    e.body = response.body;
    e.contentType = response.contentType;
    e.message = std::move(message);
    return HttpResult(std::move(e));
  };
  const int status = response.status;
  if (status < 200 || status > 299) return replyError(HttpErrorKind::status, "status " + std::to_string(status));
  bool emptyBody = trim(response.body).empty();
  if (!emptyBody && !accepted(o, response.contentType)) {
    return replyError(HttpErrorKind::contentType, "unacceptable content type \"" + response.contentType + "\"");
  }
  HttpReply reply;
  if (o.decoding != ReplyDecoding::raw) {
    nlohmann::json parsed;  // null for an empty body
    if (!emptyBody) {
      auto bounded = foundation::parseJsonBounded(response.body);
      if (!bounded) return replyError(HttpErrorKind::parse, "the reply is not JSON within bounds: " + bounded.error().message);
      parsed = std::move(bounded).value();
      // Every value is a node the completion reads and lets go of on the main thread.
      if (!holdsAtMost(parsed, kMaxJsonValues)) {
        return replyError(HttpErrorKind::parse, "the reply is not JSON within bounds: it holds more than " +
                                                    std::to_string(kMaxJsonValues) + " values");
      }
    }
    reply.json = std::make_shared<const nlohmann::json>(std::move(parsed));
  }
  reply.response = std::move(response);
  return HttpResult(std::move(reply));
}

// What curl says of a finished transfer: the transport's error, or nothing with the
// response's status, type and address filled in (its body still as it came).
std::optional<HttpResult> transportResult(Transfer& t, CURLcode code) {
  if (code != CURLE_OK) {
    std::string detail = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
    HttpErrorKind kind = kindOf(code, t);
    return HttpResult(localError(kind, std::string(toString(kind)) + ": " + detail));
  }
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  const char* type = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &type);
  char* effective = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
  t.response.status = static_cast<int>(status);
  t.response.contentType = type ? type : "";
  t.response.url = effective ? effective : t.request.url;
  return std::nullopt;
}

// What a finished transfer gives its completion, decoded on the calling thread.
HttpResult resultOf(Transfer& t, CURLcode code) {
  if (auto failed = transportResult(t, code)) return std::move(*failed);
  return decodeReply(std::move(t.response), *t.options);
}

enum class Hop : int { unknown = 0, answer, follow, refused };

// After a hop that ended without a transport error: whether its reply is the answer, or a
// redirect that `t` is now set up to follow (with a new easy handle configuration), or one
// it refuses (`refusal`). 303, and 301 or 302 after a POST, go on as a GET without the
// body; 307 and 308 keep the method and the body. A hop to another origin carries none of
// the request's headers, and a redirect that would carry the body there is refused.
Hop nextHop(Transfer& t, HandlePool& handles, std::optional<HttpError>* refusal) {
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return Hop::answer;
  char* location = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
  if (!location || !*location) return Hop::answer;
  const std::string next = location;
  const std::string scheme = lowerCase(next.substr(0, next.find(':')));
  if (scheme != "http" && scheme != "https") {
    *refusal = localError(HttpErrorKind::redirect, "redirect: a redirect to a scheme other than http or https");
    return Hop::refused;
  }
  if (t.redirects >= kMaxRedirects) {
    *refusal = localError(HttpErrorKind::redirect, "redirect: more than " + std::to_string(kMaxRedirects) + " redirects");
    return Hop::refused;
  }
  HttpRequest& r = t.request;
  const bool toGet = (status == 303 && r.method != HttpMethod::head) ||
                     ((status == 301 || status == 302) && r.method == HttpMethod::post);
  if (toGet) {
    r.method = HttpMethod::get;
    r.json.reset();
    r.body.clear();
    r.contentType.clear();
    r.multipart.reset();
  }
  const bool hasBody = (r.json && !r.json->is_null()) || !r.body.empty() || r.multipart.has_value();
  const bool offOrigin = t.origin.empty() || originOf(next) != t.origin;
  if (offOrigin && hasBody) {
    *refusal = localError(HttpErrorKind::redirect,
                          "redirect: a redirect to another origin would send the request's body there");
    return Hop::refused;
  }
  ++t.redirects;
  t.offOrigin = offOrigin;
  r.url = next;
  curl_easy_reset(t.easy);
  if (t.headerList) curl_slist_free_all(std::exchange(t.headerList, nullptr));
  if (t.mime) curl_mime_free(std::exchange(t.mime, nullptr));
  t.response = HttpResponse();
  t.tooLarge = false;
  t.lastUploaded = 0;
  t.errorText[0] = 0;
  if (auto error = configure(t, handles)) {
    *refusal = std::move(*error);
    return Hop::refused;
  }
  return Hop::follow;
}

void logFailure(HttpMethod method, const HttpResult& result) {
  if (!result.ok()) {
    foundation::log(foundation::LogLevel::Debug, kComponent, std::string(toString(method)) + " failed: " + result.error().message);
  }
}

// The thread that decodes the main loop's larger replies, and lets go of parsed replies the
// completions did not keep. Never joined.
foundation::SerialQueue& decodingQueue() {
  static auto* queue = new foundation::SerialQueue("net.decode");
  return *queue;
}

// A completion waiting to run on the main queue.
struct Ready {
  std::shared_ptr<Token> token;
  HttpClient::Completion completion;
  HttpResult result;

  void run() {
    // A parsed reply of many values takes a while to free: when the completion kept none of
    // it, the decoding thread lets go of it.
    std::shared_ptr<const nlohmann::json> parsed = result.ok() ? result.reply().json : nullptr;
    if (!token->isCancelled() && completion) completion(std::move(result));
    result = HttpResult(HttpError{});
    if (parsed && parsed.use_count() == 1 && parsed->is_structured() && parsed->size() > 16) {
      decodingQueue().async([parsed = std::move(parsed)]() mutable { parsed.reset(); });
    }
  }
};

// A multi handle keeping up to 64 idle connections; sets libcurl up the first time.
CURLM* newMultiHandle() {
  [[maybe_unused]] static const CURLcode setUp = curl_global_init(CURL_GLOBAL_DEFAULT);
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 64L);
  return multi;
}

// The transfers one thread runs through its multi handle, and the easy handles it keeps
// for the next ones. That thread only, except inFlight().
class TransferSet {
 public:
  explicit TransferSet(CURLM* multi) : multi_(multi) {}

  CURLM* multi() const { return multi_; }

  // Builds and adds the transfer; on an error nothing is sent and `t` stays the caller's.
  std::optional<HttpError> add(std::unique_ptr<Transfer>& t) {
    if (auto error = configure(*t, handles_)) return error;
    t->token->transfer = t.get();
    CURL* easy = t->easy;
    active_[easy] = std::move(t);
    inFlight_.fetch_add(1);
    curl_multi_add_handle(multi_, easy);
    return std::nullopt;
  }

  // Ends the transfer of a cancelled token, if it still runs; whether it did.
  bool drop(Token& token) {
    Transfer* t = std::exchange(token.transfer, nullptr);
    if (!t) return false;
    curl_multi_remove_handle(multi_, t->easy);
    auto it = active_.find(t->easy);
    std::unique_ptr<Transfer> owned = std::move(it->second);
    active_.erase(it);
    inFlight_.fetch_sub(1);
    handles_.recycle(*owned);
    return true;
  }

  // Takes out each finished transfer and hands it to `finished(transfer, code, refusal)`
  // (`refusal`: a redirect it would not follow); a transfer whose hop was a redirect it
  // follows goes on with its next hop instead.
  template <typename Finished>
  void takeFinished(Finished&& finished) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = active_.find(msg->easy_handle);
      if (it == active_.end()) continue;
      const CURLcode code = msg->data.result;
      std::unique_ptr<Transfer> t = std::move(it->second);
      active_.erase(it);
      inFlight_.fetch_sub(1);
      curl_multi_remove_handle(multi_, t->easy);
      std::optional<HttpError> refusal;
      if (code == CURLE_OK && nextHop(*t, handles_, &refusal) == Hop::follow) {
        CURL* easy = t->easy;
        active_[easy] = std::move(t);
        inFlight_.fetch_add(1);
        curl_multi_add_handle(multi_, easy);
        continue;
      }
      t->token->transfer = nullptr;
      finished(*t, code, std::move(refusal));
      handles_.recycle(*t);
    }
  }

  std::size_t inFlight() const { return inFlight_.load(); }

 private:
  CURLM* const multi_;
  std::map<CURL*, std::unique_ptr<Transfer>> active_;
  HandlePool handles_;
  std::atomic<std::size_t> inFlight_{0};
};

// One thread driving its transfers through a curl multi handle of its own (and so its
// own pool of kept-alive connections). Lives for the process (never destroyed, so late
// completions and static destruction cannot race it).
class Worker {
 public:
  Worker() : multi_(newMultiHandle()), transfers_(multi_) {
    thread_ = std::thread([this] { run(); });
    thread_.detach();
  }

  void submit(std::unique_ptr<Transfer> t) {
    load_.fetch_add(1);
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      incoming_.push_back(std::move(t));
      wake = std::exchange(waiting_, false);  // one wake-up is enough
    }
    if (wake) curl_multi_wakeup(multi_);
  }
  void cancel(std::shared_ptr<Token> token) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancels_.push_back(std::move(token));
      wake = std::exchange(waiting_, false);
    }
    if (wake) curl_multi_wakeup(multi_);
  }
  // Transfers submitted and not yet finished (queued or running).
  std::size_t load() const { return load_.load(); }
  std::size_t inFlight() const { return transfers_.inFlight(); }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "net.http");
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<std::shared_ptr<Token>> cancels;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        incoming.swap(incoming_);
        cancels.swap(cancels_);
      }
      for (auto& t : incoming) start(std::move(t));
      incoming.clear();
      postReady();  // requests that could not be built
      for (auto& token : cancels) {
        if (transfers_.drop(*token)) load_.fetch_sub(1);
      }
      cancels.clear();
      int running = 0;
      curl_multi_perform(multi_, &running);
      transfers_.takeFinished([this](Transfer& t, CURLcode code, std::optional<HttpError> refusal) {
        load_.fetch_sub(1);  // before the completion can submit the next request
        deliver(t, refusal ? HttpResult(std::move(*refusal)) : resultOf(t, code));
      });
      postReady();
      // Submitters wake the multi handle only while this thread waits in it, which saves
      // a wake-up (two system calls on each side) for work that arrives while it is busy.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!incoming_.empty() || !cancels_.empty()) continue;
        waiting_ = true;
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_ = false;
    }
  }

  void start(std::unique_ptr<Transfer> t) {
    if (t->token->isCancelled()) {
      load_.fetch_sub(1);
      return;
    }
    if (auto error = transfers_.add(t)) {
      load_.fetch_sub(1);
      deliver(*t, HttpResult(std::move(*error)));
    }
  }

  // Queues the completion for the main queue (sendSync's runs here and now); the
  // completions of one pass of the loop go to the main queue together (postReady).
  void deliver(Transfer& t, HttpResult result) {
    logFailure(t.request.method, result);
    if (t.deliverOnWorker) {
      if (t.completion) t.completion(std::move(result));
      return;
    }
    ready_.push_back({t.token, std::move(t.completion), std::move(result)});
  }

  // One main-queue task for every completion that is ready: one wake-up of the main
  // thread for a burst of replies instead of one each.
  void postReady() {
    if (ready_.empty()) return;
    foundation::mainQueue().async([ready = std::move(ready_)]() mutable {
      for (auto& r : ready) r.run();
    });
    ready_.clear();
  }

  std::vector<Ready> ready_;  // worker thread only

  std::mutex mutex_;
  std::vector<std::unique_ptr<Transfer>> incoming_;
  std::vector<std::shared_ptr<Token>> cancels_;
  CURLM* const multi_;
  TransferSet transfers_;  // worker thread only, but for inFlight()
  bool waiting_ = false;   // in curl_multi_poll; guarded by mutex_
  std::atomic<std::size_t> load_{0};
  std::thread thread_;
};

// The workers every client shares, for requests made off the main thread, synchronous
// ones and uploads of files. A transfer goes to the first worker with fewer than
// kTransfersPerWorker transfers (so requests made one after another stay on the first
// worker and reuse its connections), else to a new worker while there are fewer than one
// per core (at most kMaxWorkers), else to the least loaded. Never destroyed.
class Engine {
 public:
  static constexpr std::size_t kTransfersPerWorker = 4;
  static constexpr std::size_t kMaxWorkers = 8;

  static Engine& shared() {
    static Engine* engine = new Engine();
    return *engine;
  }

  void submit(std::unique_ptr<Transfer> t) {
    Worker* worker = pick();
    t->token->worker = worker;
    worker->submit(std::move(t));
  }
  std::size_t inFlight() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count_.load(); ++i) total += workers_[i]->inFlight();
    return total;
  }

 private:
  Engine() : limit_(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers)) {
    workers_[0] = new Worker();
    count_.store(1);
  }

  Worker* pick() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t count = count_.load();
    Worker* best = workers_[0];
    for (std::size_t i = 0; i < count; ++i) {
      if (workers_[i]->load() < kTransfersPerWorker) return workers_[i];
      if (workers_[i]->load() < best->load()) best = workers_[i];
    }
    if (count < limit_) {
      workers_[count] = new Worker();
      count_.store(count + 1);
      return workers_[count];
    }
    return best;
  }

  const std::size_t limit_;
  std::mutex mutex_;  // guards adding workers
  Worker* workers_[kMaxWorkers] = {};
  std::atomic<std::size_t> count_{0};
};

// Requests made on the main thread run on the main run loop itself: curl's socket
// interface names the sockets to watch (run-loop sources) and when to call it back (a
// timerfd, so in real time whatever clock the loop's timers read), and completions run
// straight from the loop. A reply costs no hand-over between threads: on loopback the
// two wake-ups of a worker hand-over cost more than a small JSON exchange itself.
// Main thread only; never destroyed.
class MainLoopDriver {
 public:
  static MainLoopDriver& shared() {
    static MainLoopDriver* driver = new MainLoopDriver();
    return *driver;
  }

  void submit(std::unique_ptr<Transfer> t) {
    t->token->onMainLoop = true;
    if (t->token->isCancelled()) return;
    if (auto error = transfers_.add(t)) {
      logFailure(t->request.method, HttpResult(*error));
      // Never within send(): the completion runs later, as for every request.
      foundation::mainQueue().async(
          [ready = std::make_shared<Ready>(Ready{t->token, std::move(t->completion), HttpResult(std::move(*error))})] {
            ready->run();
          });
    }
    // Adding asked curl (through onTimer) for a call at once.
  }

  void cancel(Token& token) { transfers_.drop(token); }

  std::size_t inFlight() const { return transfers_.inFlight(); }

 private:
  MainLoopDriver() : multi_(newMultiHandle()), transfers_(multi_) {
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &MainLoopDriver::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &MainLoopDriver::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0) foundation::logError(kComponent, "timerfd_create failed: time-outs rest on the socket events");
  }

  static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<MainLoopDriver*>(self)->watch(socket, what);
    return 0;
  }
  static int onTimer(CURLM*, long timeoutMs, void* self) {
    static_cast<MainLoopDriver*>(self)->arm(timeoutMs);
    return 0;
  }

  void watch(curl_socket_t socket, int what) {
    auto& loop = foundation::RunLoop::main();
    auto it = sockets_.find(socket);
    if (what == CURL_POLL_REMOVE) {
      if (it != sockets_.end()) {
        loop.removeFd(it->second);
        sockets_.erase(it);
      }
      return;
    }
    const short events = static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
    if (it != sockets_.end()) {
      loop.setFdEvents(it->second, events);
      return;
    }
    sockets_[socket] = loop.addFd(socket, events, [this, socket](short revents) {
      int flags = 0;
      if (revents & (POLLIN | POLLHUP)) flags |= CURL_CSELECT_IN;
      if (revents & POLLOUT) flags |= CURL_CSELECT_OUT;
      if (revents & (POLLERR | POLLNVAL)) flags |= CURL_CSELECT_ERR;
      act(socket, flags);
    });
  }

  // curl's one timer: < 0 stops it, 0 asks for a call as soon as possible. While set, the
  // timerfd is set again only for an earlier time: waking early costs one call that finds
  // nothing due (curl then asks again), setting it for each change costs a system call
  // several times per request. Stopped when curl has nothing to time, so an idle loop
  // watches nothing of ours.
  void arm(long timeoutMs) {
    if (timeoutMs < 0) {
      if (timerArmed_) {
        itimerspec off{};
        timerfd_settime(timerFd_, 0, &off, nullptr);
        timerArmed_ = false;
        foundation::RunLoop::main().removeFd(std::exchange(timerSource_, 0));
      }
      return;
    }
    if (timeoutMs == 0) {
      if (!kickPosted_) {
        // Posted rather than called: curl is running here.
        kickPosted_ = true;
        foundation::mainQueue().async([this] {
          kickPosted_ = false;
          act(CURL_SOCKET_TIMEOUT, 0);
        });
      }
      return;
    }
    if (timerFd_ < 0) return;
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (timerArmed_ && due >= timerDue_) return;
    itimerspec when{};
    when.it_value.tv_sec = timeoutMs / 1000;
    when.it_value.tv_nsec = (timeoutMs % 1000) * 1000000L;
    timerfd_settime(timerFd_, 0, &when, nullptr);
    timerArmed_ = true;
    timerDue_ = due;
    if (!timerSource_) {
      timerSource_ = foundation::RunLoop::main().addFd(timerFd_, POLLIN, [this](short) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] auto n = ::read(timerFd_, &expirations, sizeof expirations);
        timerArmed_ = false;
        foundation::RunLoop::main().removeFd(std::exchange(timerSource_, 0));
        act(CURL_SOCKET_TIMEOUT, 0);
      });
    }
  }

  void act(curl_socket_t socket, int flags) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, flags, &running);
    // Finished transfers are taken out first and their completions run after, outside
    // curl: a completion may send, cancel or run the loop again.
    std::vector<Ready> done;
    transfers_.takeFinished([&done](Transfer& t, CURLcode code, std::optional<HttpError> refusal) {
      std::optional<HttpResult> result;
      if (refusal) result.emplace(std::move(*refusal));
      else result = transportResult(t, code);
      if (!result && !cheapToDecode(t)) {
        decodeOffTheLoop(t);
        return;
      }
      if (!result) result.emplace(decodeReply(std::move(t.response), *t.options));
      logFailure(t.request.method, *result);
      done.push_back({t.token, std::move(t.completion), std::move(*result)});
    });
    for (auto& r : done) r.run();
  }

  // A plain reply in raw mode, or a plain JSON reply of a few pages, decodes in well under a
  // millisecond; a larger JSON or a compressed one is decoded on the decoding thread and
  // completes from there.
  static bool cheapToDecode(const Transfer& t) {
    if (t.response.headers.contains("content-encoding")) return false;
    return t.options->decoding == ReplyDecoding::raw || t.response.body.size() <= kDecodedOnTheLoopBytes;
  }
  static constexpr std::size_t kDecodedOnTheLoopBytes = 64 * 1024;

  static void decodeOffTheLoop(Transfer& t) {
    auto* queue = &decodingQueue();
    auto ready = std::make_shared<Ready>(Ready{t.token, std::move(t.completion), HttpResult(HttpError{})});
    queue->async([ready, response = std::make_shared<HttpResponse>(std::move(t.response)), options = t.options,
                  method = t.request.method] {
      if (ready->token->isCancelled()) return;
      ready->result = decodeReply(std::move(*response), *options);
      logFailure(method, ready->result);
      foundation::mainQueue().async([ready] { ready->run(); });
    });
  }

  CURLM* const multi_;
  TransferSet transfers_;
  int timerFd_ = -1;
  foundation::RunLoop::SourceId timerSource_ = 0;
  bool timerArmed_ = false;
  std::chrono::steady_clock::time_point timerDue_;
  bool kickPosted_ = false;
  std::map<curl_socket_t, foundation::RunLoop::SourceId> sockets_;
};

// Whether the main loop runs the request: made on the main thread, and no file to read
// (an upload of a file reads it on a worker).
bool runsOnMainLoop(const HttpRequest& request) {
  if (!foundation::RunLoop::isMainThread()) return false;
  if (request.multipart) {
    for (const auto& file : request.multipart->files) {
      if (!file.path.empty()) return false;
    }
  }
  return true;
}

void Token::cancel() {
  if (!markCancelled()) return;
  // The token's worker finds its transfer (if it started) and drops it; a token not yet
  // submitted has its transfer dropped when the worker takes it. The main loop's transfers
  // are dropped on the main thread.
  if (worker) {
    worker->cancel(shared_from_this());
  } else if (onMainLoop) {
    if (foundation::RunLoop::isMainThread()) {
      MainLoopDriver::shared().cancel(*this);
    } else {
      foundation::mainQueue().async([self = shared_from_this()] { MainLoopDriver::shared().cancel(*self); });
    }
  }
}

}  // namespace

// Checks that every value has a JSON form; nlohmann would write binary data and non-finite
// numbers in forms the server cannot read.
static bool hasJsonForm(const nlohmann::json& v, std::string* why) {
  switch (v.type()) {
    case nlohmann::json::value_t::binary: *why = "binary data has no JSON form"; return false;
    case nlohmann::json::value_t::number_float:
      if (!std::isfinite(v.get<double>())) {
        *why = "an infinite or NaN number has no JSON form";
        return false;
      }
      return true;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      for (const auto& item : v) {
        if (!hasJsonForm(item, why)) return false;
      }
      return true;
    default: return true;
  }
}

std::optional<HttpError> HttpClient::encodeJson(const nlohmann::json& parameters, std::string* text) {
  text->clear();
  if (parameters.is_null() || parameters.is_discarded()) return std::nullopt;
  std::string why;
  if (!hasJsonForm(parameters, &why)) return localError(HttpErrorKind::encoding, why);
  try {
    *text = parameters.dump();
  } catch (const nlohmann::json::exception& e) {
    return localError(HttpErrorKind::encoding, std::string("the parameters have no JSON form: ") + e.what());
  }
  return std::nullopt;
}

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::make_shared<const HttpClientOptions>(std::move(options))) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<Cancellable> HttpClient::send(HttpRequest request, Completion completion) {
  auto token = std::make_shared<Token>();
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->options = options_;
  t->completion = std::move(completion);
  t->token = token;
  if (runsOnMainLoop(t->request)) {
    MainLoopDriver::shared().submit(std::move(t));
  } else {
    Engine::shared().submit(std::move(t));
  }
  return token;
}

std::shared_ptr<Cancellable> HttpClient::postJson(const std::string& url, const nlohmann::json& parameters,
                                                  Completion completion, HttpHeaders headers) {
  return send(HttpRequest::postJson(url, parameters, std::move(headers)), std::move(completion));
}

std::shared_ptr<Cancellable> HttpClient::get(const std::string& url, HttpHeaders headers, Completion completion) {
  return send(HttpRequest::get(url, std::move(headers)), std::move(completion));
}

std::shared_ptr<Cancellable> HttpClient::postMultipart(const std::string& url, MultipartForm form,
                                                       UploadProgress progress, Completion completion) {
  return send(HttpRequest::postMultipart(url, std::move(form), std::move(progress)), std::move(completion));
}

HttpResult HttpClient::sendSync(HttpRequest request) {
  struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<HttpResult> result;
  };
  auto waiter = std::make_shared<Waiter>();
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->options = options_;
  t->deliverOnWorker = true;
  t->token = std::make_shared<Token>();
  t->completion = [waiter](HttpResult r) {
    std::lock_guard<std::mutex> lock(waiter->mutex);
    waiter->result.emplace(std::move(r));
    waiter->cv.notify_all();
  };
  Engine::shared().submit(std::move(t));
  std::unique_lock<std::mutex> lock(waiter->mutex);
  waiter->cv.wait(lock, [&] { return waiter->result.has_value(); });
  return std::move(*waiter->result);
}

std::size_t HttpClient::transfersInFlight() {
  return Engine::shared().inFlight() + MainLoopDriver::shared().inFlight();
}

}  // namespace net
