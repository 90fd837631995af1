#include "network/KWLCDNManager.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLConfigurationFile.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TextCompare.h"

KWLCDNManager& KWLCDNManager::sharedInstance() {
  static KWLCDNManager* manager = new KWLCDNManager;
  return *manager;
}

std::vector<std::string> KWLCDNManager::pushHostNamesFromConfiguration(const KWLConfigurationFile& configuration) {
  std::vector<std::string> names;
  auto add = [&](const std::optional<foundation::Value>& section, const char* key) {
    if (!section) return;
    if (auto name = foundation::textAt(*section, key); name && !name->empty()) names.push_back(*name);
  };
  add(configuration.section("chinanetcenter"), "push_host");
  const auto others = configuration.section("cdn_push_hosts");
  for (const char* provider : {"chinacache", "ucloud", "ksyun", "dnion"}) add(others, provider);
  return names;
}

std::vector<std::string> KWLCDNManager::pushHostNames() const {
  if (pushHostNames_) return *pushHostNames_;
  return pushHostNamesFromConfiguration(KWLConfigurationFile::shared());
}

void KWLCDNManager::updatePushURLString(const std::string& pushURLString) {
  pushURLString_ = pushURLString;
  for (const auto& host : pushHostNames()) {
    if (!host.empty() && foundation::containsCaseInsensitive(pushURLString, host)) {
      cdnName_ = host;
      return;
    }
  }
}

std::string KWLCDNManager::lastTime() const {
  static const foundation::DateFormatter formatter(kTimeFormat, foundation::DateFormatter::kLocalTimeZone);
  return formatter.format(foundation::Clock::current().wallNow());
}

nlohmann::json KWLCDNManager::cdnKeyValues() const {
  nlohmann::json report = nlohmann::json::object();
  if (!cdnName_) return report;
  report[kLastBroadcastCDNNameKey] = *cdnName_;
  report[kLastBroadcastCreatedOnKey] = lastTime();
  report[kLastBroadcastDroppedFrameKey] = totalDropFrameCount_;
  return report;
}

void KWLCDNManager::reset() {
  cdnName_.reset();
  pushURLString_.clear();
  totalDropFrameCount_ = 0;
}
