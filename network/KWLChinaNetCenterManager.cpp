#include "network/KWLChinaNetCenterManager.h"

#include <algorithm>

#include "platform/foundation/Json.h"

#include "app/core/KWLConfigurationFile.h"
#include "network/KWLNetworkUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HttpClient.h"
#include "platform/net/IpAddress.h"

namespace {

constexpr const char* kComponent = "KWLChinaNetCenterManager";

std::string trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// Where the authority of a URL begins and ends ("scheme://authority/path?query#fragment").
std::pair<std::size_t, std::size_t> authorityRange(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {std::string_view::npos, std::string_view::npos};
  const auto begin = scheme + 3;
  const auto end = url.find_first_of("/?#", begin);
  return {begin, end == std::string_view::npos ? url.size() : end};
}

}  // namespace

KWLChinaNetCenterConfiguration KWLChinaNetCenterConfiguration::fromConfigurationFile() {
  KWLChinaNetCenterConfiguration configuration;
  if (auto section = KWLConfigurationFile::shared().section("chinanetcenter")) {
    configuration.httpDNSBaseURL = foundation::textAt(*section, "http_dns_url").value_or("");
    configuration.pushHost = foundation::textAt(*section, "push_host").value_or("");
    configuration.pullHost = foundation::textAt(*section, "pull_host").value_or("");
    configuration.refreshAddresses = foundation::boolAt(*section, "refresh_addresses").value_or(false);
  }
  return configuration;
}

KWLChinaNetCenterManager& KWLChinaNetCenterManager::sharedInstance() {
  static KWLChinaNetCenterManager* manager =
      new KWLChinaNetCenterManager(KWLChinaNetCenterConfiguration::fromConfigurationFile());
  return *manager;
}

KWLChinaNetCenterManager::KWLChinaNetCenterManager(KWLChinaNetCenterConfiguration configuration)
    : configuration_(std::move(configuration)) {
  net::HttpClientOptions options;
  options.timeoutMs = kLookupTimeoutMs;
  options.decoding = net::ReplyDecoding::raw;
  options.maxReplyBytes = 64 * 1024;  // a few lines of addresses
  requestManager_ = std::make_shared<net::HttpClient>(std::move(options));
  if (configuration_.refreshAddresses) fetchURLs();
}

KWLChinaNetCenterManager::~KWLChinaNetCenterManager() {
  *alive_ = false;
  stopFetchURLs();
}

bool KWLChinaNetCenterManager::urlStringIsChinaNetCDN(std::string_view urlString) {
  return urlString.find(kCDNHostWord) != std::string_view::npos;
}

std::string KWLChinaNetCenterManager::hostOfURL(std::string_view url) {
  auto [begin, end] = authorityRange(url);
  if (begin == std::string_view::npos) return {};
  std::string_view authority = url.substr(begin, end - begin);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    return std::string(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return std::string(authority.substr(0, authority.find(':')));
}

std::string KWLChinaNetCenterManager::pathOfURL(std::string_view url) {
  auto [begin, end] = authorityRange(url);
  if (begin == std::string_view::npos || end >= url.size() || url[end] != '/') return {};
  const auto stop = url.find_first_of("?#", end);
  return std::string(url.substr(end, stop == std::string_view::npos ? std::string_view::npos : stop - end));
}

std::vector<std::string> KWLChinaNetCenterManager::addressLines(std::string_view body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= body.size()) {
    const auto stop = body.find_first_of("\n\r\v\f", start);
    const auto piece = body.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
    lines.push_back(trimmed(piece));
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
  return lines;
}

std::optional<std::string> KWLChinaNetCenterManager::rewrittenURL(std::string_view scheme, std::string_view address,
                                                                  std::string_view originalURL,
                                                                  std::string_view host) {
  // An edge address may name its port ("1.2.3.4:8080").
  std::string text(address);
  std::string port;
  if (const auto colon = text.find(':'); colon != std::string::npos) {
    port = text.substr(colon + 1);
    text.resize(colon);
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535) return std::nullopt;
  }
  if (!net::isIPv4Literal(text)) return std::nullopt;
  return std::string(scheme) + "://" + text + (port.empty() ? "" : ":" + port) + pathOfURL(originalURL) +
         "?wsiphost=ipdbm&wsHost=" + std::string(host);
}

bool KWLChinaNetCenterManager::wantsLookup(const std::string& url) const {
  if (hostOfURL(url).find(kCDNHostWord) == std::string::npos) return false;
  return !KWLNetworkUtil::isIPV6Network();
}

void KWLChinaNetCenterManager::lookup(const std::string& url, std::uint64_t type, std::int64_t count,
                                      LookupCompletion completion) {
  if (configuration_.httpDNSBaseURL.empty()) {
    completion(std::nullopt);
    return;
  }
  net::HttpHeaders headers = {
      {"WS_URL", url}, {"WS_URL_TYPE", std::to_string(type)}, {"WS_RETIP_NUM", std::to_string(count)}};
  requestManager_->get(configuration_.httpDNSBaseURL, std::move(headers),
                       [completion = std::move(completion)](net::HttpResult result) {
                         if (!result.ok()) {
                           foundation::logInfo(kComponent, std::string("HTTP-DNS look-up failed: ") +
                                                               net::toString(result.error().kind));
                           completion(std::nullopt);
                           return;
                         }
                         completion(result.reply().response.body);
                       });
}

void KWLChinaNetCenterManager::selectBestPushURL(const std::string& pushURL,
                                                 std::function<void(const std::string&)> completion) {
  if (!completion) return;
  if (!wantsLookup(pushURL)) {
    completion(pushURL);
    return;
  }
  const std::string host = configuration_.pushHost;
  lookup(pushURL, 1, 1, [pushURL, host, completion](std::optional<std::string> body) {
    std::optional<std::string> best;
    if (body) best = rewrittenURL("rtmp", addressLines(*body).front(), pushURL, host);
    completion(best.value_or(pushURL));
  });
}

void KWLChinaNetCenterManager::selectBestPlayURL(
    const std::string& playURL, const foundation::Value& token,
    std::function<void(const foundation::Value&, const std::string&)> completion) {
  if (!completion) return;
  const foundation::Value tokenCopy = token;
  if (!wantsLookup(playURL)) {
    completion(tokenCopy, playURL);
    return;
  }
  const std::string host = configuration_.pullHost;
  lookup(playURL, 1, 1, [playURL, host, tokenCopy, completion](std::optional<std::string> body) {
    std::optional<std::string> best;
    if (body) best = rewrittenURL("http", addressLines(*body).front(), playURL, host);
    completion(tokenCopy, best.value_or(playURL));
  });
}

std::string KWLChinaNetCenterManager::generateBestPlayURLWithOriginPlayURL(const std::string& playURL,
                                                                           std::int64_t changeNO) const {
  if (hostOfURL(playURL).find(kCDNHostWord) == std::string::npos) return playURL;
  if (changeNO <= 0 || pullIPs_.empty()) return playURL;
  const auto index = static_cast<std::size_t>((changeNO - 1) % static_cast<std::int64_t>(pullIPs_.size()));
  return rewrittenURL("http", pullIPs_[index], playURL, configuration_.pullHost).value_or(playURL);
}

void KWLChinaNetCenterManager::fetchURLs() { fetchPushURLsWithCount(3, 1, 3, 1); }

void KWLChinaNetCenterManager::fetchPushURLsWithCount(std::int64_t pushCount, std::uint64_t pushType,
                                                      std::int64_t pullCount, std::uint64_t pullType) {
  stopFetchURLs();
  pushURLCount_ = pushCount;
  pushURLType_ = pushType;
  pullURLCount_ = pullCount;
  pullURLType_ = pullType;
  std::weak_ptr<bool> alive = alive_;
  fetchURLsTimer_ = foundation::Timer::scheduledSeconds(kRefreshIntervalSeconds, true, [this, alive](foundation::Timer&) {
    if (alive.lock()) triggerFetchURLsRequest();
  });
  fetchURLsTimer_->fire();
}

void KWLChinaNetCenterManager::stopFetchURLs() {
  if (fetchURLsTimer_) fetchURLsTimer_->invalidate();
  fetchURLsTimer_.reset();
}

void KWLChinaNetCenterManager::triggerFetchURLsRequest() {
  // Non-empty lines of an answer replace the list, in reply order; a failure changes nothing.
  auto store = [this, alive = std::weak_ptr<bool>(alive_)](std::vector<std::string> KWLChinaNetCenterManager::*list) {
    return [this, alive, list](std::optional<std::string> body) {
      auto guard = alive.lock();
      if (!guard || !*guard || !body) return;
      std::vector<std::string> addresses;
      for (auto& line : addressLines(*body)) {
        if (!line.empty()) addresses.push_back(std::move(line));
      }
      this->*list = std::move(addresses);
    };
  };
  lookup("rtmp://" + configuration_.pushHost + "/broadcast/push-test", pushURLType_, pushURLCount_,
         store(&KWLChinaNetCenterManager::pushIPs_));
  lookup("http://" + configuration_.pullHost + "/broadcast/hdl-test.flv", pullURLType_, pullURLCount_,
         store(&KWLChinaNetCenterManager::pullIPs_));
}
