/*
 * Sends requests to the social networks' web endpoints, joining a configured origin, a path and
 * percent-encoded parameters. The JSON calls share one client and pass their results through one
 * function to the completion, while picture downloads use a second client that leaves the body
 * undecoded and blocks the caller. A network without a usable origin fails before a request is
 * made.
 */
#include "sharing/KWLShareWebAPI.h"

#include "platform/foundation/Json.h"

#include <cctype>
#include <memory>

#include "app/core/KWLConfigurationFile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace {
constexpr long kTimeoutMs = 10000;

net::HttpClient& jsonClient() {
  static auto* client = [] {
    net::HttpClientOptions options;
    options.timeoutMs = kTimeoutMs;
    // 1 MiB, ample for token and user replies; pictures go through rawClient, which allows 8 MiB.
    options.maxReplyBytes = 1u << 20;
    // WeChat answers its OAuth calls as text/plain.
    options.acceptedContentTypes = {"application/json", "text/json", "text/plain", "text/javascript"};
    return new net::HttpClient(options);
  }();
  return *client;
}

net::HttpClient& rawClient() {
  static auto* client = [] {
    net::HttpClientOptions options;
    options.timeoutMs = kTimeoutMs;
    options.decoding = net::ReplyDecoding::raw;
    options.maxReplyBytes = 8u << 20;
    return new net::HttpClient(options);
  }();
  return *client;
}

// Keeps letters, digits and the four marks below, and writes any other byte as % and two hex
// digits: a space becomes %20, and é, two bytes in UTF-8, becomes %C3%A9. The loop variable must
// stay unsigned, as a negative char would break both isalnum and the hex index.
std::string percentEncoded(const std::string& text) {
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

void finish(const KWLShareWebAPI::Completion& completion, net::HttpResult result) {
  if (!completion) return;
  if (!result) {
    completion(result.error().toError());
    return;
  }
  // A reply without JSON is passed on as a default Value and not as an error, so callers must
  // check the shape before reading fields.
  const auto& json = result.reply().json;
  completion(json ? foundation::Value(*json) : foundation::Value());
}

foundation::Error noOrigin(services::SocialSite site) {
  return {"sharing.web", 1, std::string("no web origin is configured for ") + services::socialSiteName(site)};
}
}  // namespace

std::optional<std::string> KWLShareWebAPI::origin(services::SocialSite site) {
  auto social = KWLConfigurationFile::shared().section("social");
  if (!social) return std::nullopt;
  const auto* entry = foundation::find(*social, services::socialSiteName(site));
  if (!entry) return std::nullopt;
  auto text = foundation::textAt(*entry, "web_origin");
  if (!text || text->empty()) return std::nullopt;
  // rfind with position 0 matches only at the start, so this is a prefix test for the scheme.
  // Trailing slashes are then dropped because callers append paths that begin with one.
  if (text->rfind("http://", 0) != 0 && text->rfind("https://", 0) != 0) return std::nullopt;
  while (!text->empty() && text->back() == '/') text->pop_back();
  return text;
}

std::string KWLShareWebAPI::formEncoded(const foundation::Value& parameters) {
  std::string out;
  if (!parameters.is_object()) return out;
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    std::string value;
    // Text is taken as it is, since dump() would put quotes around it. Numbers and booleans have
    // no quotes to lose: true gives "true". Null, lists and nested objects are skipped together
    // with their key.
    if (it->is_string()) {
      value = it->get<std::string>();
    } else if (it->is_number() || it->is_boolean()) {
      value = it->dump();
    } else {
      continue;
    }
    if (!out.empty()) out += '&';
    out += percentEncoded(it.key()) + "=" + percentEncoded(value);
  }
  return out;
}

void KWLShareWebAPI::get(services::SocialSite site, const std::string& path, const foundation::Value& query,
                         Completion completion) {
  auto base = origin(site);
  if (!base) {
    // Queued even though the error is already known, so the completion does not run before get()
    // has returned.
    foundation::mainQueue().async([completion, error = noOrigin(site)] {
      if (completion) completion(error);
    });
    return;
  }
  std::string url = *base + path;
  const std::string encoded = formEncoded(query);
  // The question mark is added only when at least one parameter was encoded.
  if (!encoded.empty()) url += "?" + encoded;
  jsonClient().get(url, {}, [completion](net::HttpResult result) { finish(completion, std::move(result)); });
}

void KWLShareWebAPI::postForm(services::SocialSite site, const std::string& path, const foundation::Value& form,
                              Completion completion, net::HttpHeaders headers) {
  auto base = origin(site);
  if (!base) {
    foundation::mainQueue().async([completion, error = noOrigin(site)] {
      if (completion) completion(error);
    });
    return;
  }
  net::HttpRequest request;
  request.method = net::HttpMethod::post;
  request.url = *base + path;
  request.body = formEncoded(form);
  request.contentType = "application/x-www-form-urlencoded";
  request.headers = std::move(headers);
  jsonClient().send(std::move(request), [completion](net::HttpResult result) { finish(completion, std::move(result)); });
}

std::optional<std::string> KWLShareWebAPI::bytes(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return std::nullopt;
  auto result = rawClient().sendSync(net::HttpRequest::get(url));
  // Transport and status failures both end as nullopt, so the caller cannot tell them apart.
  if (!result) return std::nullopt;
  return result.reply().response.body;
}
