/*
 * Builds requests from a path and a dictionary of parameters, merges in the stored session key,
 * and returns the outcome through blocks or an rx signal. The POST calls check the path against
 * the configured origin, go through one shared client and end in the 401 rule, which may sign the
 * user out. GET, PUT and DELETE share that client but hand a 401 to the failure block like any
 * other error, and the file upload uses a client of its own. The shared client is created on first
 * use under a mutex. The sign-out hooks live beside it and have to be set before a 401 arrives for
 * the login screen to be shown.
 */
#include "network/KWLNetworkingManager.h"

#include "platform/foundation/Json.h"
#include <sys/utsname.h>

#include <mutex>

#include "app/core/KWLAppKey.h"
#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLINTLVersion.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "app/core/UIDevice+KWLAdditions.h"
#include "network/HttpClient+KWLAdditons.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpSignal.h"

namespace {

constexpr const char* kComponent = "KWLNetworkingManager";
constexpr long kTimeoutMs = 10000;
// Uploads get a minute, six times the limit of the shared client.
constexpr long kUploadTimeoutMs = 60000;
constexpr const char* kSessionKey = "session_key";

struct SharedState {
  // Guards `client` alone; `hooks` is kept consistent by being touched on the main queue only.
  std::mutex mutex;
  std::shared_ptr<net::HttpClient> client;
  KWLSignOutHooks hooks;  // main queue only
};

SharedState& shared() {
  // Allocated once and never freed, so code that still runs while the process exits cannot meet a
  // destroyed mutex or client. The static initialisation itself is thread-safe.
  static SharedState* state = new SharedState();
  return *state;
}

// The two flags select one entry of the "servers" section: international with test mode reads
// "international.test", neither flag reads "domestic.production". If the section, the entry or its
// text is missing, the default is chosen by `testMode` alone.
std::string configuredOrigin(bool international, bool testMode) {
  if (auto servers = KWLConfigurationFile::shared().section("servers")) {
    if (auto origin = foundation::textAt(*servers, std::string(international ? "international" : "domestic") +
                                                       (testMode ? ".test" : ".production"))) {
      // Trailing slashes are cut because paths bring their own leading "/" and are appended
      // directly. A value made only of slashes becomes empty and falls through to the default.
      std::string text = *origin;
      while (!text.empty() && text.back() == '/') text.pop_back();
      if (!text.empty()) return text;
    }
  }
  return testMode ? KWLDefaultTestOrigin : KWLDefaultProductionOrigin;
}

std::string osVersion() {
  utsname name{};
  if (uname(&name) != 0) return "unknown";
  return name.release;
}

net::HttpError localError(net::HttpErrorKind kind, std::string message) {
  net::HttpError e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

// The session key (when stored) and the caller's entries; nullopt when the caller's
// parameters are not a dictionary.
std::optional<foundation::Value> parametersWithSession(const foundation::Value& parameters, bool onlyNonEmptyKey) {
  // Null and discarded values mean "no parameters" and are accepted; an array, text or number
  // gives nullopt, which the callers turn into a local error.
  if (!parameters.is_null() && !parameters.is_discarded() && !parameters.is_object()) return std::nullopt;
  foundation::Value all = foundation::Value::object();
  // The flag matters only for a key stored as an empty text: the block calls pass false and send
  // it as "", the signal calls pass true and leave the field out.
  if (auto key = KWLUtility::sessionKey(); key && !(onlyNonEmptyKey && key->empty())) all[kSessionKey] = *key;
  if (parameters.is_object()) {
    // Copied after the session key, so a "session_key" given by the caller replaces the stored
    // one. Swapping the two steps would reverse that.
    for (auto it = parameters.begin(); it != parameters.end(); ++it) all[it.key()] = *it;
  }
  return all;
}

// While getLoginViewState() is true, a 401 does not sign out again and is reported as an ordinary
// error. This keeps several requests that fail together from repeating the sign-out once that
// state is set.
bool unauthorizedSignsOut(const net::HttpError& error) {
  return error.hasResponse() && KWLNetworkingManager::requestUnauthorized(error.statusCode()) &&
         !KWLUtility::getLoginViewState();
}

// A path that is not on the current origin: nothing is sent.
net::HttpError notOnTheOrigin() {
  return localError(net::HttpErrorKind::encoding, "the path is not on the server's origin");
}

KWLRequestOperation operationFor(const std::string& url, const net::HttpError& error) {
  KWLRequestOperation operation{url, std::nullopt};
  // An error without a server response leaves `response` empty, which lets a failure block tell a
  // refused or broken request from an answer with an error status.
  if (error.hasResponse()) {
    net::HttpResponse response;
    response.status = error.statusCode();
    response.url = url;
    response.contentType = error.contentType;
    response.body = error.body;
    operation.response = std::move(response);
  }
  return operation;
}

// "file:///a%20b.jpg" -> "/a b.jpg"; a plain path stays as it is.
std::string pathOfFileURL(const std::string& url) {
  constexpr std::string_view scheme = "file://";
  // compare() clamps the length to the text, so a string shorter than the scheme is simply unequal
  // and is returned as it stands.
  if (url.compare(0, scheme.size(), scheme) != 0) return url;
  return kwl_signaturePath(url);
}

// The common body of GET, PUT and DELETE. The 401 rule is not applied here: such a reply reaches
// `failure` and nobody is signed out.
std::shared_ptr<net::Cancellable> unsignedRequest(std::string_view path, const foundation::Value& parameters,
                                                  net::HttpMethod method, KWLNetworkingManager::Success success,
                                                  KWLNetworkingManager::Failure failure) {
  auto all = parametersWithSession(parameters, false);
  const std::string url = KWLNetworkingManager::baseURLString() + std::string(path);
  // Prepared in advance so that one branch below serves both failures: it keeps this message when
  // the parameters are no dictionary, and kwl_jsonRequest gets a pointer to it to report why it
  // could not build the request.
  net::HttpError error = localError(net::HttpErrorKind::encoding, "parameters are not a dictionary");
  std::optional<net::HttpRequest> request;
  if (all) request = kwl_jsonRequest(url, *all, method, &error);
  if (!request) {
    if (failure) foundation::mainQueue().async([failure, error] { failure(error); });
    return nullptr;
  }
  return KWLNetworkingManager::manager()->send(std::move(*request), [success, failure](net::HttpResult result) {
    if (result.ok()) {
      if (success) success(*result.reply().json);
    } else if (failure) {
      failure(result.error());
    }
  });
}

}  // namespace

// Worked out anew on each call, so a change of test mode applies from the next request on,
// although the shared client stays the same.
std::string KWLNetworkingManager::baseURLString() {
  return configuredOrigin(KWLINTLVersion::isINTLVersion(), KWLPreferences::sharedInstance().isTestModeEnabled());
}

// manager() reads these once, when it creates the shared client; a value that changes later is not
// picked up until the client is created again.
net::HttpHeaders KWLNetworkingManager::requestHeaders() {
  return {
      {"X-KWL-APP-VERSION", KWLInfoPlistManager::sharedInstance().text("CFBundleShortVersionString").value_or("0.1.0")},
      {"X-KWL-OS-VERSION", osVersion()},
      {"X-KWL-DEVICE-PLATFORM", "ios"},
      {"X-KWL-DIST-CHANNEL", "appstore"},
      {"X-KWL-DEVICE-IDENTIFIER", kwl_uniqueIdentifier()},
      {"X-KWL-APP-IDENTIFIER", appIdentifier()},
  };
}

std::string KWLNetworkingManager::appIdentifier() { return "ios:" + KWLAppKey::appBundleID(); }

std::shared_ptr<net::HttpClient> KWLNetworkingManager::manager() {
  auto& state = shared();
  // Without the lock, two threads making the first call together could each create a client.
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.client) {
    net::HttpClientOptions options;
    // Runs with the mutex held. std::mutex is not recursive, so nothing called from
    // requestHeaders() may call manager(), or the thread would deadlock.
    options.defaultHeaders = requestHeaders();
    options.timeoutMs = kTimeoutMs;
    options.decoding = net::ReplyDecoding::json;
    state.client = std::make_shared<net::HttpClient>(std::move(options));
  }
  return state.client;
}

namespace {
// A path on the origin: "/" then anything but a second "/" or "\\" at its start (a
// network-path reference names a host), a backslash (some readers take it for "/"),
// white space or control characters.
bool isOriginPath(std::string_view path) {
  // Empty is valid because URLStringWithPath passes what remains after the origin, and the bare
  // origin leaves nothing.
  if (path.empty()) return true;
  if (path.front() != '/') return false;
  if (path.size() > 1 && (path[1] == '/' || path[1] == '\\')) return false;
  // Read as unsigned char so that bytes from 0x80 up, as in UTF-8 text, are not negative and do
  // not fall under the `<= 0x20` test.
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
  }
  return true;
}
}  // namespace

// Accepts both forms a next-page URL can take: "/api/x" gets the origin put in front, and a full
// URL on the origin is returned unchanged. "api/x", without the slash, gives nullopt, and so does
// an empty path.
std::optional<std::string> KWLNetworkingManager::URLStringWithPath(std::string_view path) {
  const std::string origin = baseURLString();
  // A path beginning with "/" is put after the origin; the origin itself is taken only
  // when the end of the text or "/" follows it. Everything else is refused: text put
  // after the origin could make another host of it ("@attacker.net/…" makes the origin
  // user information, ".attacker.net/…" extends its host), and that host must never
  // receive the session key or a signature.
  if (!path.empty() && path.front() == '/') {
    if (!isOriginPath(path)) return std::nullopt;
    return origin + std::string(path);
  }
  // The prefix test must come first: once it holds, the path is at least as long as the origin and
  // substr() cannot throw.
  if (path.compare(0, origin.size(), origin) == 0 && isOriginPath(path.substr(origin.size()))) {
    return std::string(path);
  }
  return std::nullopt;
}

std::shared_ptr<net::Cancellable> KWLNetworkingManager::postRequestWithPath(std::string_view path,
                                                                            const foundation::Value& parameters,
                                                                            Success success, Failure failure) {
  // An empty block is passed on as an empty std::function, not wrapped. A wrapper would look
  // callable to the `if (failure)` tests further on and would throw when run.
  return postRequestWithPathWithOperation(
      path, parameters,
      success ? SuccessWithOperation([success](const foundation::Value& reply, const KWLRequestOperation&) {
        success(reply);
      })
              : SuccessWithOperation(),
      failure ? FailureWithOperation([failure](const net::HttpError& error, const KWLRequestOperation&) {
        failure(error);
      })
              : FailureWithOperation());
}

std::shared_ptr<net::Cancellable> KWLNetworkingManager::postRequestWithPathWithOperation(
    std::string_view path, const foundation::Value& parameters, SuccessWithOperation success,
    FailureWithOperation failure) {
  const auto onOrigin = URLStringWithPath(path);
  if (!onOrigin) {
    if (failure) {
      // The path is copied into a string because the view may point at text that is gone by the
      // time the main queue runs this.
      foundation::mainQueue().async([failure, path = std::string(path)] {
        const auto error = notOnTheOrigin();
        // No URL was built, so the operation carries the path as the caller gave it.
        failure(error, operationFor(path, error));
      });
    }
    return nullptr;
  }
  const std::string url = *onOrigin;
  auto all = parametersWithSession(parameters, false);
  if (!all) {
    if (failure) {
      foundation::mainQueue().async([failure, url] {
        const auto error = localError(net::HttpErrorKind::encoding, "parameters are not a dictionary");
        failure(error, operationFor(url, error));
      });
    }
    return nullptr;
  }
  // The leading :: selects the free function; without it the name would resolve to this class's
  // own kwl_POST overloads.
  return ::kwl_POST(
      manager(), url, *all,
      [success, url](const net::HttpReply& reply) {
        if (success) success(*reply.json, KWLRequestOperation{url, reply.response});
      },
      [failure, url](const net::HttpError& error) {
        // Tested before the failure block: when the rule applies, the user is signed out and
        // neither block runs, so callers must not count on a callback to end a waiting state. With
        // the login view already up, the 401 goes to `failure` instead.
        if (unauthorizedSignsOut(error)) {
          logoutForUnauthorized();
          return;
        }
        if (failure) failure(error, operationFor(url, error));
      });
}

std::shared_ptr<net::Cancellable> KWLNetworkingManager::postMultiRequestWithPath(std::string_view path,
                                                                                 const foundation::Value& parameters,
                                                                                 const KWLUploadFile& file,
                                                                                 Success success, Failure failure,
                                                                                 net::UploadProgress progress) {
  const std::string url = baseURLString() + std::string(path);
  auto all = parametersWithSession(parameters, false);
  if (!all) {
    if (failure) {
      foundation::mainQueue().async(
          [failure] { failure(localError(net::HttpErrorKind::encoding, "parameters are not a dictionary")); });
    }
    return nullptr;
  }
  net::MultipartForm form;
  kwl_appendFormFields(form, *all);
  // `isFile` decides the source: true reads the file behind `fileURL`, false sends the bytes held
  // in `data`. Both go under the field name "file" and are declared as JPEG whatever they contain.
  if (file.isFile) {
    form.addFileFromPath("file", "file.jpeg", "image/jpeg", pathOfFileURL(file.fileURL));
  } else {
    form.addFileData("file", "image.jpeg", "image/jpeg", file.data);
  }
  // A plain client for this upload alone: no default headers, no signature.
  net::HttpClientOptions options;
  options.timeoutMs = kUploadTimeoutMs;
  options.decoding = net::ReplyDecoding::json;
  auto client = std::make_shared<net::HttpClient>(std::move(options));
  return client->postMultipart(url, std::move(form), std::move(progress),
                               [client, success, failure](net::HttpResult result) {
                                 if (result.ok()) {
                                   if (success) success(*result.reply().json);
                                 } else if (failure) {
                                   failure(result.error());
                                 }
                               });
}

namespace {

// Wraps a POST signal so that a 401 signs out. Unlike the block calls, the error is still sent on,
// because a subscriber needs an end to its signal.
rx::Signal<net::HttpReply> withUnauthorizedRule(rx::Signal<net::HttpReply> inner, std::optional<rx::Error> replacement) {
  return rx::Signal<net::HttpReply>::create(
      [inner, replacement](const std::shared_ptr<rx::Observer<net::HttpReply>>& o) {
        return inner.subscribe([o](const net::HttpReply& reply) { o->sendNext(reply); },
                               [o, replacement](const rx::Error& error) {
                                 const auto* http = net::httpErrorOf(error);
                                 // Judged on the original error, before `replacement` is applied,
                                 // so a caller's own error cannot hide a 401. The sign-out comes
                                 // first, so subscribers receive the error with the user already
                                 // signed out.
                                 if (http && unauthorizedSignsOut(*http)) KWLNetworkingManager::logoutForUnauthorized();
                                 o->sendError(replacement ? *replacement : error);
                               },
                               [o] { o->sendCompleted(); });
      });
}

rx::Signal<net::HttpReply> refusedPath() {
  return rx::Signal<net::HttpReply>::create([](const std::shared_ptr<rx::Observer<net::HttpReply>>& o) {
    // Sent from the main queue later, so the error does not arrive while subscribe() is still
    // running.
    foundation::mainQueue().async([o] { o->sendError(net::toRxError(notOnTheOrigin())); });
    return rx::DisposablePtr();
  });
}

rx::Signal<net::HttpReply> notADictionary() {
  return rx::Signal<net::HttpReply>::create([](const std::shared_ptr<rx::Observer<net::HttpReply>>& o) {
    foundation::mainQueue().async([o] {
      o->sendError(net::toRxError(localError(net::HttpErrorKind::encoding, "parameters are not a dictionary")));
    });
    return rx::DisposablePtr();
  });
}

}  // namespace

rx::Signal<net::HttpReply> KWLNetworkingManager::kwl_POST(std::string_view path, const foundation::Value& parameters) {
  return kwl_POST(path, parameters, std::optional<rx::Error>());
}

// The session key, the origin and the body are fixed when this is called, not on subscription: a
// signal that is kept and subscribed to later, or twice, sends the key read here.
rx::Signal<net::HttpReply> KWLNetworkingManager::kwl_POST(std::string_view path, const foundation::Value& parameters,
                                                          std::optional<rx::Error> error) {
  auto all = parametersWithSession(parameters, true);
  // Refusals go through the same wrapper so that the caller's replacement error covers them too.
  // They carry no response, so they cannot trigger a sign-out.
  if (!all) return withUnauthorizedRule(notADictionary(), std::move(error));
  const auto url = URLStringWithPath(path);
  if (!url) return withUnauthorizedRule(refusedPath(), std::move(error));
  return withUnauthorizedRule(::kwl_POST(manager(), *url, *all), std::move(error));
}

// The same steps for a multipart body: the block adds its parts to the form, and the request goes
// through the shared client. No replacement error can be given, so subscribers see the client's
// own.
rx::Signal<net::HttpReply> KWLNetworkingManager::kwl_POST(
    std::string_view path, const foundation::Value& parameters,
    std::function<void(net::MultipartForm&)> constructingBodyWithBlock) {
  auto all = parametersWithSession(parameters, true);
  if (!all) return withUnauthorizedRule(notADictionary(), std::nullopt);
  const auto url = URLStringWithPath(path);
  if (!url) return withUnauthorizedRule(refusedPath(), std::nullopt);
  return withUnauthorizedRule(::kwl_POST(manager(), *url, *all, std::move(constructingBodyWithBlock)), std::nullopt);
}

std::shared_ptr<net::Cancellable> KWLNetworkingManager::getRequestWithPath(std::string_view path,
                                                                           const foundation::Value& parameters,
                                                                           Success success, Failure failure) {
  return unsignedRequest(path, parameters, net::HttpMethod::get, std::move(success), std::move(failure));
}

std::shared_ptr<net::Cancellable> KWLNetworkingManager::putRequestWithPath(std::string_view path,
                                                                           const foundation::Value& parameters,
                                                                           Success success, Failure failure) {
  return unsignedRequest(path, parameters, net::HttpMethod::put, std::move(success), std::move(failure));
}

std::shared_ptr<net::Cancellable> KWLNetworkingManager::deleteRequestWithPath(std::string_view path,
                                                                              const foundation::Value& parameters,
                                                                              Success success, Failure failure) {
  // `del` stands for DELETE because `delete` is a C++ keyword.
  return unsignedRequest(path, parameters, net::HttpMethod::del, std::move(success), std::move(failure));
}

// Picks the text to show in order of precision: the server's own message, then "unavailable" for a
// request refused locally, then the advice to check the network. A null error, or a reply whose
// body is not JSON, such as an HTML error page, ends at the last one.
std::string KWLNetworkingManager::errorMessage(const net::HttpError* error) {
  if (error && error->hasResponse() && !error->body.empty()) {
    if (auto body = foundation::parseJson(error->body)) {
      const foundation::Value* message = foundation::findPath(*body, "meta.error_message");
      if (message && !foundation::isNull(*message)) {
        // A message that is not text is shown as its JSON form, so 42 gives "42";
        // get<std::string>() would throw on it.
        return message->is_string() ? message->get<std::string>() : message->dump();
      }
    }
  }
  // Nothing went over the network: telling the user to check it would be false.
  if (error && !error->hasResponse() && error->kind == net::HttpErrorKind::encoding) {
    return KWLLocalizedString("此操作暂不可用");
  }
  return KWLLocalizedString("请检查网络连接");
}

std::string KWLNetworkingManager::errorMessage(const rx::Error& error) { return errorMessage(net::httpErrorOf(error)); }

int KWLNetworkingManager::statusCodeForError(const net::HttpError& error) { return error.statusCode(); }

// An error that did not come from HTTP gives 0, which is no valid HTTP status.
int KWLNetworkingManager::statusCodeForError(const rx::Error& error) {
  const auto* http = net::httpErrorOf(error);
  return http ? http->statusCode() : 0;
}

std::string KWLNetworkingManager::suitableNextURLPath(const foundation::Value& reply) {
  // Only a text can be a path; any other value ends the list like a missing one.
  if (auto next = foundation::textAt(reply, "meta.next_url")) return *next;
  return KWLNetworkNextURLServerEmpty;
}

// A non-empty next URL replaces the path entirely. The end sentinel is not looked for here, so a
// caller has to stop on it before asking for another page.
std::string KWLNetworkingManager::pathWithNextURL(std::string_view path, const std::optional<std::string>& nextURL) {
  if (nextURL && !nextURL->empty()) return *nextURL;
  return std::string(path);
}

void KWLNetworkingManager::logoutForUnauthorized() {
  foundation::logInfo(kComponent, "the server refused the session (HTTP 401); signing out");
  KWLUtility::logoutSuccess();
  // Works on a copy, so a hook that installs other hooks does not destroy the function that is
  // running.
  const KWLSignOutHooks hooks = shared().hooks;
  // The login type is read after logoutSuccess(), so the hook gets the right value only if that
  // call leaves KWLLoginTypeKey in place. The login screen comes last, once both sign-outs have
  // been started.
  if (hooks.socialLogout) hooks.socialLogout(foundation::UserDefaults::standard().integer(KWLLoginTypeKey));
  if (hooks.showLoginScreen) hooks.showLoginScreen();
}

// Replaces the whole set: a hook left empty in the new value is no longer called.
void KWLNetworkingManager::setSignOutHooks(KWLSignOutHooks hooks) { shared().hooks = std::move(hooks); }

void KWLNetworkingManager::resetForTesting() {
  KWLNetworkingManagerBroadcast::resetForTesting();
  auto& state = shared();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // The next manager() call builds a new client and so reads the headers again. The hooks are
    // cleared outside the lock because the mutex does not cover them.
    state.client.reset();
  }
  state.hooks = {};
}
