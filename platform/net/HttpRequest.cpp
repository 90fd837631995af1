/*
 * Gives names to methods and failure kinds, looks up reply headers, and builds ready-made request
 * values. The builders only fill in an HttpRequest; JSON bodies are kept as a value and not yet
 * turned into text. The exception is del, which passes its parameters through appendQuery and so
 * writes them into the URL at once. putJson is built on postJson, so a change to how that stores
 * the body reaches both.
 */
#include "platform/net/HttpRequest.h"

#include "platform/foundation/Json.h"

#include <cctype>

#include "platform/net/HttpError.h"
#include "platform/net/HttpResponse.h"

namespace net {

const char* toString(HttpMethod method) {
  switch (method) {
    case HttpMethod::get: return "GET";
    case HttpMethod::post: return "POST";
    case HttpMethod::put: return "PUT";
    case HttpMethod::del: return "DELETE";
    case HttpMethod::head: return "HEAD";
    // With no default label, a compiler that warns about unhandled enumerators points here when
    // one is added. An unknown method is sent out as "GET".
    case HttpMethod::unknown: break;
  }
  return "GET";
}

const char* toString(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::connection: return "connection";
    case HttpErrorKind::timeout: return "timeout";
    case HttpErrorKind::encoding: return "encoding";
    case HttpErrorKind::status: return "status";
    case HttpErrorKind::contentType: return "contentType";
    case HttpErrorKind::parse: return "parse";
    case HttpErrorKind::cancelled: return "cancelled";
    case HttpErrorKind::tls: return "tls";
    case HttpErrorKind::tooLarge: return "tooLarge";
    case HttpErrorKind::redirect: return "redirect";
    case HttpErrorKind::unknown: break;
  }
  return "unknown";
}

std::optional<std::string> HttpResponse::header(const std::string& name) const {
  std::string lower;
  // std::tolower is undefined for negative values other than EOF, hence the cast for bytes above
  // 127.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // For a repeated header, find on a multimap may give any one of the values; a caller that needs
  // them all must walk headers itself.
  auto it = headers.find(lower);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

HttpRequest HttpRequest::get(std::string url, HttpHeaders headers) {
  HttpRequest r;
  r.method = HttpMethod::get;
  r.url = std::move(url);
  r.headers = std::move(headers);
  return r;
}

HttpRequest HttpRequest::postJson(std::string url, const nlohmann::json& parameters, HttpHeaders headers) {
  HttpRequest r;
  r.method = HttpMethod::post;
  r.url = std::move(url);
  r.headers = std::move(headers);
  // The tree is copied once into a shared constant, so later changes by the caller don't reach the
  // request, and copies of the request share it.
  r.json = std::make_shared<const nlohmann::json>(parameters);
  return r;
}

HttpRequest HttpRequest::putJson(std::string url, const nlohmann::json& parameters) {
  HttpRequest r = postJson(std::move(url), parameters);
  r.method = HttpMethod::put;
  return r;
}

HttpRequest HttpRequest::del(std::string url, const nlohmann::json& parameters) {
  HttpRequest r;
  r.method = HttpMethod::del;
  r.url = appendQuery(url, parameters);
  return r;
}

HttpRequest HttpRequest::postMultipart(std::string url, MultipartForm form, UploadProgress progress) {
  HttpRequest r;
  r.method = HttpMethod::post;
  r.url = std::move(url);
  r.multipart = std::move(form);
  r.uploadProgress = std::move(progress);
  return r;
}

namespace {

// Works byte by byte, so each byte of a UTF-8 character gets its own escape. A space becomes %20,
// not '+', and '/' (0x2F) becomes %2F from its high and low four bits.
std::string percentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string appendQuery(const std::string& url, const nlohmann::json& parameters) {
  // Anything but a filled object leaves the URL as it was, without a trailing '?'.
  if (!parameters.is_object() || parameters.empty()) return url;
  std::string query;
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    if (!query.empty()) query += '&';
    std::string value;
    // Strings bypass dump, which would add quotes. In other values, replace puts U+FFFD for
    // invalid UTF-8 where the default handler would throw.
    if (it.value().is_string()) value = it.value().get<std::string>();
    else value = it.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    query += percentEncode(it.key()) + "=" + percentEncode(value);
  }
  std::string base = url;
  std::string fragment;
  // The query must come before the fragment, so that is cut off and put back last: "/p?x=1#top"
  // with a = 2 gives "/p?x=1&a=2#top".
  if (auto hash = base.find('#'); hash != std::string::npos) {
    fragment = base.substr(hash);
    base.resize(hash);
  }
  base += base.find('?') == std::string::npos ? '?' : '&';
  return base + query + fragment;
}

}  // namespace net
