#pragma once
// Rewrites RTMP push and HTTP-FLV play URLs of one CDN so that the connection goes
// straight to an edge address from the CDN's HTTP-DNS service, with the CDN's host name in
// the query. Only URLs whose host contains "chinanetcenter" are rewritten, and only while
// the device has no routable IPv6 address; every other URL passes through unchanged, and
// so does every URL when a look-up fails, times out (1.0 s) or answers anything but an IPv4
// address on its first line.
//
// A look-up is a GET of the service's base URL with the headers "WS_URL" (the URL to
// resolve), "WS_URL_TYPE" and "WS_RETIP_NUM" (number of addresses); the reply holds one
// address per line.
//
// The service's base URL and the CDN's push and pull host names come from the
// "chinanetcenter" section of the configuration file:
//   "chinanetcenter": { "http_dns_url": "http://…", "push_host": "…", "pull_host": "…",
//                       "refresh_addresses": false }
// Without a base URL every look-up fails, so nothing is rewritten. With "refresh_addresses"
// true the manager starts the address refresh (fetchURLs) when it is made, so that the
// stall switch finds the CDN's edges in pullIPs(); by default nothing starts it.
//
// Threads: main thread only; completions run there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace foundation {
class Timer;
}
namespace net {
class HttpClient;
class Cancellable;
}  // namespace net

struct KWLChinaNetCenterConfiguration {
  std::string httpDNSBaseURL;  // the HTTP-DNS service
  std::string pushHost;        // the CDN's RTMP ingest host name
  std::string pullHost;        // the CDN's HTTP-FLV play host name
  bool refreshAddresses = false;  // start the address refresh when the manager is made

  // The "chinanetcenter" section of the configuration file (empty texts where it has none).
  static KWLChinaNetCenterConfiguration fromConfigurationFile();
};

class KWLChinaNetCenterManager {
 public:
  static constexpr const char* kCDNHostWord = "chinanetcenter";
  static constexpr long kLookupTimeoutMs = 1000;
  static constexpr double kRefreshIntervalSeconds = 300.0;

  // The process's manager, configured from the configuration file at first use.
  static KWLChinaNetCenterManager& sharedInstance();

  explicit KWLChinaNetCenterManager(KWLChinaNetCenterConfiguration configuration);
  ~KWLChinaNetCenterManager();
  KWLChinaNetCenterManager(const KWLChinaNetCenterManager&) = delete;
  KWLChinaNetCenterManager& operator=(const KWLChinaNetCenterManager&) = delete;

  const KWLChinaNetCenterConfiguration& configuration() const { return configuration_; }
  // The client of the look-ups: raw replies, 1.0 s time-out.
  const std::shared_ptr<net::HttpClient>& requestManager() const { return requestManager_; }

  // Completes with the URL to publish to: at once (before returning) for a URL on another
  // CDN or on an IPv6 network, else after one look-up.
  void selectBestPushURL(const std::string& pushURL, std::function<void(const std::string&)> completion);
  // The same for a play URL; `token` (the viewer passes the broadcast identifier) comes back
  // with the answer so that a late answer for another broadcast can be told apart.
  void selectBestPlayURL(const std::string& playURL, const foundation::Value& token,
                         std::function<void(const foundation::Value& token, const std::string&)> completion);
  // Without a look-up: the play form built from pullIPs()[(changeNO - 1) mod count] for a URL
  // on this CDN; the URL unchanged for changeNO <= 0, no addresses or an unusable address.
  std::string generateBestPlayURLWithOriginPlayURL(const std::string& playURL, std::int64_t changeNO) const;
  // Whether the text contains "chinanetcenter" anywhere.
  static bool urlStringIsChinaNetCDN(std::string_view urlString);

  // Addresses kept by the refresh (empty until it answers). Nothing starts the refresh by
  // default.
  const std::vector<std::string>& pushIPs() const { return pushIPs_; }
  const std::vector<std::string>& pullIPs() const { return pullIPs_; }
  // fetchPushURLsWithCount(3, 1, 3, 1).
  void fetchURLs();
  // Stops a running refresh, stores the counts and types, and asks now and every 300 s.
  void fetchPushURLsWithCount(std::int64_t pushCount, std::uint64_t pushType, std::int64_t pullCount,
                              std::uint64_t pullType);
  void stopFetchURLs();
  void triggerFetchURLsRequest();

  // The pieces as pure functions.
  // The lines of a reply body, split at every line break.
  static std::vector<std::string> addressLines(std::string_view body);
  // "<scheme>://<address><path>?wsiphost=ipdbm&wsHost=<host>"; nullopt unless `address` is
  // a dotted IPv4 address, optionally with its port ("1.2.3.4:8080"; a bare IPv6 address
  // cannot stand in a URL's authority).
  static std::optional<std::string> rewrittenURL(std::string_view scheme, std::string_view address,
                                                 std::string_view originalURL, std::string_view host);
  // The host and the path of a URL ("" when it has none).
  static std::string hostOfURL(std::string_view url);
  static std::string pathOfURL(std::string_view url);

 private:
  using LookupCompletion = std::function<void(std::optional<std::string> body)>;
  void lookup(const std::string& url, std::uint64_t type, std::int64_t count, LookupCompletion completion);
  // Whether a URL goes through the look-up at all.
  bool wantsLookup(const std::string& url) const;

  KWLChinaNetCenterConfiguration configuration_;
  std::shared_ptr<net::HttpClient> requestManager_;
  std::vector<std::string> pushIPs_;
  std::vector<std::string> pullIPs_;
  std::int64_t pushURLCount_ = 0;
  std::int64_t pullURLCount_ = 0;
  std::uint64_t pushURLType_ = 0;
  std::uint64_t pullURLType_ = 0;
  std::shared_ptr<foundation::Timer> fetchURLsTimer_;
  // Cleared on destruction so that answers after it do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
