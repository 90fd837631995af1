#include "network/KWLCDNManager.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TextCompare.h"

KWLCDNManager& KWLCDNManager::sharedInstance() {
  static KWLCDNManager* manager = new KWLCDNManager;
  return *manager;
}

void KWLCDNManager::updatePushURLString(const std::string& pushURLString) {
  pushURLString_ = pushURLString;
  for (const auto& host : pushHostNames_) {
    if (foundation::containsCaseInsensitive(pushURLString, host)) {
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
