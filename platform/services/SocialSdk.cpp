#include "platform/services/SocialSdk.h"

#include <array>
#include <mutex>

#include "platform/foundation/Json.h"

#include "platform/foundation/DispatchQueue.h"

#include "platform/services/LocalSocialSdk.h"

namespace services {

const char* socialSiteName(SocialSite site) {
  switch (site) {
    case SocialSite::WeChat: return "wechat";
    case SocialSite::Weibo: return "weibo";
    case SocialSite::Facebook: return "facebook";
    case SocialSite::Twitter: return "twitter";
    case SocialSite::Unknown: break;
  }
  return "";
}

SocialSite socialSiteFromName(const std::string& name) {
  for (SocialSite s : {SocialSite::WeChat, SocialSite::Weibo, SocialSite::Facebook, SocialSite::Twitter}) {
    if (name == socialSiteName(s)) return s;
  }
  return SocialSite::Unknown;
}

namespace {
struct Registry {
  std::mutex mutex;
  std::array<std::shared_ptr<SocialSdk>, 5> sdks;
  std::function<void(const std::string&)> receiver;
};
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}
}  // namespace

std::shared_ptr<SocialSdk> SocialSdk::shared(SocialSite site) {
  if (site == SocialSite::Unknown) return nullptr;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto& slot = r.sdks[static_cast<std::size_t>(site)];
  if (!slot) slot = std::make_shared<LocalSocialSdk>(site, foundation::Value::object());
  return slot;
}

void SocialSdk::setShared(SocialSite site, std::shared_ptr<SocialSdk> sdk) {
  if (site == SocialSite::Unknown) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.sdks[static_cast<std::size_t>(site)] = std::move(sdk);
}

foundation::Result<std::string> SocialSdk::signedRequestAuthorization(const std::string&, const std::string&,
                                                                      const foundation::Value&) {
  return foundation::Error{kSocialErrorDomain, static_cast<int>(SocialErrorCode::Failed), "this network signs no requests"};
}

void SocialSdk::presentShareDialog(const SocialShareMessage&,
                                   std::function<void(const foundation::Result<foundation::Value>&)> completion) {
  if (!completion) return;
  foundation::mainQueue().async([completion = std::move(completion)] {
    completion(foundation::Error{kSocialErrorDomain, static_cast<int>(SocialErrorCode::NotInstalled),
                                 "no share dialog on this device"});
  });
}

void SocialSdk::setURLReceiver(std::function<void(const std::string& url)> receiver) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.receiver = std::move(receiver);
}

void SocialSdk::openURL(const std::string& url) {
  foundation::mainQueue().async([url] {
    std::function<void(const std::string&)> receiver;
    {
      auto& r = registry();
      std::lock_guard lock(r.mutex);
      receiver = r.receiver;
    }
    if (receiver) receiver(url);
  });
}

void SocialSdk::resetShared() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& s : r.sdks) s.reset();
}

}  // namespace services
