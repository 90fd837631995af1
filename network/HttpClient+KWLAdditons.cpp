#include "network/HttpClient+KWLAdditons.h"

#include "platform/foundation/Json.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "app/core/KWLAppKey.h"
#include "app/core/NSString+KWLAddition.h"
#include "network/KWLSignaureUtil.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpSignal.h"

namespace {

constexpr const char* kComponent = "KWLAdditons";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string apiSecret() {
  auto secret = KWLAppKey::apiSecret();
  if (!secret) {
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true)) {
      foundation::logWarning(kComponent, "no API secret is configured for this variant; requests are signed with an empty key");
    }
    return {};
  }
  return *secret;
}

std::string timestampText() {
  const double seconds = foundation::toUnixSeconds(foundation::Clock::current().wallNow());
  return std::to_string(static_cast<std::int64_t>(std::trunc(seconds)));
}

net::HttpError encodingError(std::string message) {
  net::HttpError e;
  e.kind = net::HttpErrorKind::encoding;
  e.message = std::move(message);
  return e;
}

void appendField(net::MultipartForm& form, const std::string& key, const foundation::Value& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) appendField(form, key + "[" + it.key() + "]", *it);
  } else if (value.is_array()) {
    for (const auto& element : value) appendField(form, key + "[]", element);
  } else if (value.is_string()) {
    form.addField(key, value.get<std::string>());
  } else if (value.is_boolean()) {
    form.addField(key, value.get<bool>() ? "1" : "0");
  } else if (value.is_null()) {
    form.addField(key, "");
  } else {
    form.addField(key, value.dump());
  }
}

}  // namespace

std::string kwl_signaturePath(std::string_view url) {
  std::string_view rest = url;
  const auto scheme = rest.find("://");
  if (scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    const auto slash = rest.find_first_of("/?#");
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  return percentDecoded(rest);
}

std::string signatureMessage(std::string_view secret, std::string_view message) {
  return foundation::base64Encode(KWLSignaureUtil::hmacWithKey(secret, message));
}

std::string kwl_signatureMessageText(std::string_view path, std::string_view body, std::string_view timestamp) {
  std::string message;
  message.reserve(path.size() + body.size() + timestamp.size());
  message.append(path).append(body).append(timestamp);
  return message;
}

net::HttpRequest signatureRequestWithSecret(net::HttpRequest request, std::string_view url, std::string_view secret) {
  // A multipart body is streamed, so it has no body text here: it signs as empty.
  const std::string body = request.multipart ? std::string() : kwl_trim(request.body);
  const std::string timestamp = timestampText();
  const std::string signature =
      signatureMessage(secret, kwl_signatureMessageText(kwl_signaturePath(url), body, timestamp));
  auto set = [&request](const char* name, const std::string& value) {
    for (auto& header : request.headers) {
      if (header.first == name) {
        header.second = value;
        return;
      }
    }
    request.headers.emplace_back(name, value);
  };
  set(KWLAuthSignatureHeader, signature);
  set(KWLAuthTimestampHeader, timestamp);
  return request;
}

net::HttpRequest signatureRequest(net::HttpRequest request, std::string_view url, bool signatureEnabled) {
  if (!signatureEnabled) return request;
  return signatureRequestWithSecret(std::move(request), url, apiSecret());
}

std::optional<net::HttpRequest> kwl_jsonRequest(std::string_view url, const foundation::Value& parameters,
                                                net::HttpMethod method, net::HttpError* error) {
  net::HttpRequest request;
  request.method = method;
  request.url = std::string(url);
  const bool inQuery = method == net::HttpMethod::get || method == net::HttpMethod::head || method == net::HttpMethod::del;
  if (parameters.is_null() || parameters.is_discarded()) return request;
  std::string text;
  if (auto failed = net::HttpClient::encodeJson(parameters, &text)) {
    if (error) *error = *failed;
    return std::nullopt;
  }
  if (inQuery) {
    if (!parameters.is_object()) {
      if (error) *error = encodingError("query parameters must be a dictionary");
      return std::nullopt;
    }
    request.url = net::appendQuery(request.url, parameters);
  } else {
    request.body = std::move(text);
    request.contentType = "application/json";
  }
  return request;
}

void kwl_appendFormFields(net::MultipartForm& form, const foundation::Value& parameters) {
  if (!parameters.is_object()) return;
  for (auto it = parameters.begin(); it != parameters.end(); ++it) appendField(form, it.key(), *it);
}

std::shared_ptr<net::Cancellable> kwl_POST(const std::shared_ptr<net::HttpClient>& client, std::string_view url,
                                           const foundation::Value& parameters,
                                           std::function<void(const net::HttpReply&)> success,
                                           std::function<void(const net::HttpError&)> failure) {
  net::HttpError error;
  auto request = kwl_jsonRequest(url, parameters, net::HttpMethod::post, &error);
  if (!request) {
    if (failure) foundation::mainQueue().async([failure, error] { failure(error); });
    return nullptr;
  }
  return client->send(signatureRequest(std::move(*request), url, true),
                      [success = std::move(success), failure = std::move(failure)](net::HttpResult result) {
                        if (result.ok()) {
                          if (success) success(result.reply());
                        } else if (failure) {
                          failure(result.error());
                        }
                      });
}

namespace {

// A signal that builds its request at each subscription, so each one is signed afresh.
rx::Signal<net::HttpReply> requestSignalBuilding(std::shared_ptr<net::HttpClient> client,
                                                 std::function<std::optional<net::HttpRequest>(net::HttpError*)> build) {
  return rx::Signal<net::HttpReply>::create(
      [client, build](const std::shared_ptr<rx::Observer<net::HttpReply>>& o) -> rx::DisposablePtr {
        net::HttpError error;
        auto request = build(&error);
        if (!request) {
          foundation::mainQueue().async([o, error] { o->sendError(net::toRxError(error)); });
          return rx::DisposablePtr();
        }
        return net::requestSignal(client, std::move(*request)).forwardTo(o);
      });
}

}  // namespace

rx::Signal<net::HttpReply> kwl_requestPath(const std::shared_ptr<net::HttpClient>& client, std::string_view url,
                                           const foundation::Value& parameters, net::HttpMethod method,
                                           bool signaureEnabled) {
  auto parametersCopy = std::make_shared<const foundation::Value>(parameters);
  return requestSignalBuilding(client, [url = std::string(url), parametersCopy, method,
                                        signaureEnabled](net::HttpError* error) -> std::optional<net::HttpRequest> {
    auto request = kwl_jsonRequest(url, *parametersCopy, method, error);
    if (!request) return std::nullopt;
    return signatureRequest(std::move(*request), url, signaureEnabled);
  });
}

rx::Signal<net::HttpReply> kwl_POST(const std::shared_ptr<net::HttpClient>& client, std::string_view url,
                                    const foundation::Value& parameters) {
  return kwl_requestPath(client, url, parameters, net::HttpMethod::post, true);
}

rx::Signal<net::HttpReply> kwl_POST(const std::shared_ptr<net::HttpClient>& client, std::string_view url,
                                    const foundation::Value& parameters,
                                    std::function<void(net::MultipartForm&)> constructingBody) {
  auto parametersCopy = std::make_shared<const foundation::Value>(parameters);
  return requestSignalBuilding(
      client, [url = std::string(url), parametersCopy, constructingBody](net::HttpError*) -> std::optional<net::HttpRequest> {
        net::MultipartForm form;
        kwl_appendFormFields(form, *parametersCopy);
        if (constructingBody) constructingBody(form);
        return signatureRequest(net::HttpRequest::postMultipart(url, std::move(form)), url, true);
      });
}
