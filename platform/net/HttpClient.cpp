#include "platform/net/HttpClient.h"

#include <curl/curl.h>
#include "platform/foundation/Json.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <pthread.h>
#include <unistd.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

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

// One request in flight; owned by the engine, touched only on the worker thread.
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
  char errorText[CURL_ERROR_SIZE] = {0};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
    if (mime) curl_mime_free(mime);
  }
};

class Worker;

class Token final : public Cancellable, public std::enable_shared_from_this<Token> {
 public:
  void cancel() override;
  bool isCancelled() const override { return cancelled_.load(); }
  bool markCancelled() { return !cancelled_.exchange(true); }
  Transfer* transfer = nullptr;  // its worker's thread only
  Worker* worker = nullptr;      // set once, before the transfer is submitted

 private:
  std::atomic<bool> cancelled_{false};
};

// One thread driving its transfers through a curl multi handle of its own (and so its
// own pool of kept-alive connections). Lives for the process (never destroyed, so late
// completions and static destruction cannot race it).
class Worker {
 public:
  Worker() {
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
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
  std::size_t inFlight() const { return inFlight_.load(); }

 private:
  static constexpr std::size_t kSpareHandles = 16;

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
        if (Transfer* t = token->transfer) {
          curl_multi_remove_handle(multi_, t->easy);
          token->transfer = nullptr;
          auto it = active_.find(t->easy);
          std::unique_ptr<Transfer> owned = std::move(it->second);
          active_.erase(it);
          --inFlight_;
          load_.fetch_sub(1);
          recycle(std::move(owned));
        }
      }
      cancels.clear();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = active_.find(msg->easy_handle);
        if (it == active_.end()) continue;
        std::unique_ptr<Transfer> t = std::move(it->second);
        active_.erase(it);
        --inFlight_;
        curl_multi_remove_handle(multi_, t->easy);
        t->token->transfer = nullptr;
        load_.fetch_sub(1);  // before the completion can submit the next request
        finish(*t, msg->data.result);
        recycle(std::move(t));
      }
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

  // Keeps the easy handle of a finished transfer for the next one: curl_easy_reset clears
  // its options and keeps its buffers, so a transfer does not allocate them anew.
  void recycle(std::unique_ptr<Transfer> t) {
    if (t && t->easy && spare_.size() < kSpareHandles) {
      curl_easy_reset(t->easy);
      spare_.push_back(t->easy);
      t->easy = nullptr;
    }
  }
  CURL* takeHandle() {
    if (spare_.empty()) return curl_easy_init();
    CURL* easy = spare_.back();
    spare_.pop_back();
    return easy;
  }

  void start(std::unique_ptr<Transfer> t) {
    if (t->token->isCancelled()) {
      load_.fetch_sub(1);
      return;
    }
    if (auto error = configure(*t)) {
      load_.fetch_sub(1);
      deliver(*t, HttpResult(std::move(*error)));
      return;
    }
    t->token->transfer = t.get();
    CURL* easy = t->easy;
    active_[easy] = std::move(t);
    ++inFlight_;
    curl_multi_add_handle(multi_, easy);
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t->response.body.size() + n > t->options->maxReplyBytes) {
      t->tooLarge = true;
      return 0;
    }
    t->response.body.append(data, n);
    return n;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      t->response.headers.clear();  // a new reply (after a redirect or 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      t->response.headers.emplace(lowerCase(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }
    return size * count;
  }

  static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->token->isCancelled()) return 1;
    if (ulnow > t->lastUploaded && t->request.uploadProgress && !t->deliverOnWorker) {
      std::int64_t step = ulnow - t->lastUploaded;
      t->lastUploaded = ulnow;
      auto token = t->token;
      auto progress = t->request.uploadProgress;
      std::int64_t sent = ulnow, expected = ultotal;
      foundation::mainQueue().async([token, progress, step, sent, expected] {
        if (!token->isCancelled()) progress(step, sent, expected);
      });
    }
    return 0;
  }

  // Builds the easy handle; an error means nothing is sent.
  std::optional<HttpError> configure(Transfer& t) {
    const HttpRequest& r = t.request;
    const HttpClientOptions& o = *t.options;
    if (r.json) {
      if (auto error = HttpClient::encodeJson(*r.json, &t.requestBody)) return error;
    } else {
      t.requestBody = r.body;
    }
    t.easy = takeHandle();
    if (!t.easy) return localError(HttpErrorKind::unknown, "could not create a transfer");
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, r.timeoutMs.value_or(o.timeoutMs));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, o.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Worker::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    if (r.uploadProgress) {
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Worker::onProgress);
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
    for (const auto& [n, v] : o.defaultHeaders) put(n, v);
    bool hasBody = r.json ? !t.requestBody.empty() : !r.body.empty();
    if (r.json && hasBody) put("Content-Type", "application/json");
    else if (!r.contentType.empty()) put("Content-Type", r.contentType);
    for (const auto& [n, v] : r.headers) put(n, v);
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

  static HttpErrorKind kindOf(CURLcode code, const Transfer& t) {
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

  static bool accepted(const HttpClientOptions& o, const std::string& contentType) {
    std::vector<std::string> defaults = {"application/json", "text/json", "text/javascript"};
    const auto& list = o.acceptedContentTypes.empty() ? defaults : o.acceptedContentTypes;
    if (o.decoding == ReplyDecoding::raw && o.acceptedContentTypes.empty()) return true;
    auto type = mediaType(contentType);
    return std::any_of(list.begin(), list.end(), [&](const std::string& a) { return mediaType(a) == type; });
  }

  void finish(Transfer& t, CURLcode code) {
    if (code != CURLE_OK) {
      std::string detail = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
      HttpErrorKind kind = kindOf(code, t);
      deliver(t, HttpResult(localError(kind, std::string(toString(kind)) + ": " + detail)));
      return;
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

    auto replyError = [&t](HttpErrorKind kind, std::string message) {
      HttpError e;
      e.kind = kind;
      e.status = t.response.status;
      e.body = t.response.body;
      e.contentType = t.response.contentType;
      e.message = std::move(message);
      return HttpResult(std::move(e));
    };
    const HttpClientOptions& o = *t.options;
    if (status < 200 || status > 299) {
      deliver(t, replyError(HttpErrorKind::status, "status " + std::to_string(status)));
      return;
    }
    bool emptyBody = trim(t.response.body).empty();
    if (!emptyBody && !accepted(o, t.response.contentType)) {
      deliver(t, replyError(HttpErrorKind::contentType, "unacceptable content type \"" + t.response.contentType + "\""));
      return;
    }
    HttpReply reply;
    if (o.decoding != ReplyDecoding::raw) {
      nlohmann::json parsed;  // null for an empty body
      if (!emptyBody) {
        parsed = nlohmann::json::parse(t.response.body, nullptr, false);
        if (parsed.is_discarded()) {
          deliver(t, replyError(HttpErrorKind::parse, "the reply is not JSON"));
          return;
        }
      }
      reply.json = std::make_shared<const nlohmann::json>(std::move(parsed));
    }
    reply.response = std::move(t.response);
    deliver(t, HttpResult(std::move(reply)));
  }

  // Queues the completion for the main queue (sendSync's runs here and now); the
  // completions of one pass of the loop go to the main queue together (postReady).
  void deliver(Transfer& t, HttpResult result) {
    if (!result.ok()) {
      foundation::log(foundation::LogLevel::Debug, kComponent,
                      std::string(toString(t.request.method)) + " failed: " + result.error().message);
    }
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
      for (auto& r : ready) {
        if (r.token->isCancelled() || !r.completion) continue;
        r.completion(std::move(r.result));
      }
    });
    ready_.clear();
  }

  struct Ready {
    std::shared_ptr<Token> token;
    HttpClient::Completion completion;
    HttpResult result;
  };
  std::vector<Ready> ready_;  // worker thread only

  std::mutex mutex_;
  std::vector<std::unique_ptr<Transfer>> incoming_;
  std::vector<std::shared_ptr<Token>> cancels_;
  CURLM* multi_ = nullptr;
  bool waiting_ = false;  // in curl_multi_poll; guarded by mutex_
  std::map<CURL*, std::unique_ptr<Transfer>> active_;  // worker thread only
  std::vector<CURL*> spare_;                           // worker thread only
  std::atomic<std::size_t> inFlight_{0};
  std::atomic<std::size_t> load_{0};
  std::thread thread_;
};

// The workers every client shares. A transfer goes to the first worker with fewer than
// kTransfersPerWorker transfers (so requests made one after another stay on the first
// worker and reuse its connections), else to a new worker while there are fewer than one
// per core (at most kMaxWorkers), else to the least loaded. A worker handles a burst of
// replies and the requests that follow them in one wake-up of its thread and of the main
// thread, which matters where a context switch costs tens of microseconds (virtual
// machines); more workers let many concurrent transfers, their socket work and their
// reply decoding, use more cores. Never destroyed.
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
    curl_global_init(CURL_GLOBAL_DEFAULT);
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

void Token::cancel() {
  if (!markCancelled()) return;
  // The token's worker finds its transfer (if it started) and drops it; a token not yet
  // submitted has its transfer dropped when the worker takes it.
  if (worker) worker->cancel(shared_from_this());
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
  Engine::shared().submit(std::move(t));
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

std::size_t HttpClient::transfersInFlight() { return Engine::shared().inFlight(); }

}  // namespace net
