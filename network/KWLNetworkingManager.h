#pragma once
// The one gateway to the application's server. A feature gives a path under "/api/v4/"
// and a parameter dictionary; the client adds the stored session key, prefixes the origin
// of the running edition and mode, and POSTs JSON through one shared HTTP client whose
// requests carry six identifying headers and a signature (HttpClient+KWLAdditons.h). The
// caller gets the decoded reply in a success block, the error in a failure block, or a
// signal that carries either.
//
// An HTTP 401 signs the user out (unless the sign-in screen is showing): the stored
// session is removed, the social network used for sign-in is signed out and a new sign-in
// screen becomes the root, the last two through hooks that the application installs.
// Block operations then call no failure block; signals still fail.
//
// Origins come from the "servers" section of the configuration file:
//   "servers": { "domestic":      { "production": "https://…", "test": "https://…" },
//                "international": { "production": "https://…", "test": "https://…" } }
// An origin missing there defaults to the local back end: "http://127.0.0.1:8480" in
// production and "http://127.0.0.1:8481" in test mode. A trailing slash is dropped.
//
// Threads: main queue only. Every block, the 401 rule and the sign-out run on the main
// queue; signal events arrive there too. An absent block is not called.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/net/HttpError.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/rx/Signal.h"

namespace net {
class HttpClient;
class Cancellable;
}  // namespace net

// Stands in for the next page's path when a list has no further page.
inline constexpr const char* KWLNetworkNextURLServerEmpty = "KWLNetworkNextURLServerEmpty";

// Origins used when the configuration names none.
inline constexpr const char* KWLDefaultProductionOrigin = "http://127.0.0.1:8480";
inline constexpr const char* KWLDefaultTestOrigin = "http://127.0.0.1:8481";

// What the *WithOperation blocks learn about the request: its URL and, when there was a
// reply, the HTTP response.
struct KWLRequestOperation {
  std::string url;
  std::optional<net::HttpResponse> response;
};

// The image of an upload: JPEG bytes, or a file named by a file URL or a path.
struct KWLUploadFile {
  static KWLUploadFile withData(std::string bytes) { return {std::move(bytes), {}, false}; }
  static KWLUploadFile withFileURL(std::string url) { return {{}, std::move(url), true}; }
  std::string data;
  std::string fileURL;
  bool isFile = false;
};

// The parts of the sign-out that belong to the application shell.
struct KWLSignOutHooks {
  // Signs out of the social network of the stored sign-in type (KWLLoginTypeKey).
  std::function<void(std::int64_t loginType)> socialLogout;
  // Makes a new sign-in screen the window's root (that screen sets the sign-in flag).
  std::function<void()> showLoginScreen;
};

class KWLNetworkingManager {
 public:
  using Success = std::function<void(const foundation::Value& reply)>;
  using Failure = std::function<void(const net::HttpError& error)>;
  using SuccessWithOperation = std::function<void(const foundation::Value& reply, const KWLRequestOperation&)>;
  using FailureWithOperation = std::function<void(const net::HttpError& error, const KWLRequestOperation&)>;

  // The origin of the running edition and mode, chosen at every call.
  static std::string baseURLString();
  // The six default headers, built anew at each call.
  static net::HttpHeaders requestHeaders();
  // "ios:" and the bundle identifier.
  static std::string appIdentifier();
  // The shared client: JSON, 10 s, the default headers fixed at its creation.
  static std::shared_ptr<net::HttpClient> manager();

  // A signed POST. Parameters: a dictionary or JSON null; anything else, or values with
  // no JSON form, send nothing and call `failure` once, later. Returns the request in
  // flight (nullptr when nothing was sent); it may be ignored.
  static std::shared_ptr<net::Cancellable> postRequestWithPath(std::string_view path,
                                                               const foundation::Value& parameters, Success success,
                                                               Failure failure);
  static std::shared_ptr<net::Cancellable> postRequestWithPathWithOperation(std::string_view path,
                                                                            const foundation::Value& parameters,
                                                                            SuccessWithOperation success,
                                                                            FailureWithOperation failure);
  // An unsigned multipart upload of one JPEG image ("file"), on a client of its own with
  // none of the default headers and a 60 s time-out; the 401 rule does not apply.
  static std::shared_ptr<net::Cancellable> postMultiRequestWithPath(std::string_view path,
                                                                    const foundation::Value& parameters,
                                                                    const KWLUploadFile& file, Success success,
                                                                    Failure failure, net::UploadProgress progress);

  // Signals of signed POSTs: one value (the decoded reply with its HTTP response), then
  // completion; or the error (after the 401 rule), replaced by `error` when one is given.
  static rx::Signal<net::HttpReply> kwl_POST(std::string_view path, const foundation::Value& parameters);
  static rx::Signal<net::HttpReply> kwl_POST(std::string_view path, const foundation::Value& parameters,
                                             std::optional<rx::Error> error);
  // A signed multipart POST: the parameters become text fields, the block adds parts.
  static rx::Signal<net::HttpReply> kwl_POST(std::string_view path, const foundation::Value& parameters,
                                             std::function<void(net::MultipartForm&)> constructingBodyWithBlock);

  // Unsigned requests without the 401 rule (nothing in the program uses them).
  static std::shared_ptr<net::Cancellable> getRequestWithPath(std::string_view path,
                                                              const foundation::Value& parameters, Success success,
                                                              Failure failure);
  static std::shared_ptr<net::Cancellable> putRequestWithPath(std::string_view path,
                                                              const foundation::Value& parameters, Success success,
                                                              Failure failure);
  static std::shared_ptr<net::Cancellable> deleteRequestWithPath(std::string_view path,
                                                                 const foundation::Value& parameters, Success success,
                                                                 Failure failure);

  // The text to show for a failure: meta.error_message of the failed reply when it is
  // present and not null; for a request that was never sent because it could not be built
  // (kind `encoding`, as the guarded calls report a missing argument) the localised
  // "此操作暂不可用"; else the localised "请检查网络连接".
  static std::string errorMessage(const net::HttpError* error);
  static std::string errorMessage(const net::HttpError& error) { return errorMessage(&error); }
  static std::string errorMessage(const rx::Error& error);
  // The HTTP status of the failed reply, 0 when there was none.
  static int statusCodeForError(const net::HttpError& error);
  static int statusCodeForError(const rx::Error& error);
  // meta.next_url of a reply; the end sentinel when it is absent or null (or not a text).
  static std::string suitableNextURLPath(const foundation::Value& reply);
  static bool requestUnauthorized(int status) { return status == 401; }
  // The path a list call asks for: the next URL when it is a non-empty text, else `path`.
  static std::string pathWithNextURL(std::string_view path, const std::optional<std::string>& nextURL);
  // The URL of a path: the origin followed by a path that begins with "/" (but not "//"),
  // or the text itself when it is the current origin followed by "/" or by nothing.
  // Anything else (another host, "@host", ".host", "\\host", white space) is nullopt, and
  // the calls that take a path then fail with kind encoding without sending anything.
  static std::optional<std::string> URLStringWithPath(std::string_view path);

  // The sign-out after an HTTP 401: the stored session, the social network, the root.
  static void logoutForUnauthorized();
  static void setSignOutHooks(KWLSignOutHooks hooks);
  // Forgets the shared client and the hooks (tests).
  static void resetForTesting();
};
