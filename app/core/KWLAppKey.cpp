/*
 * Finds the running variant's service keys and tells which variant is running. The named getters
 * go through keyDictForKey, which consults the configuration at each call, and both the lookup and
 * the variant tests rest on appBundleID, so the identifier must be set in DataRoot before they are
 * used.
 */
#include "app/core/KWLAppKey.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLConfigurationFile.h"
#include "platform/foundation/DataRoot.h"

std::string KWLAppKey::appBundleID() { return foundation::DataRoot::shared().bundleIdentifier(); }

std::optional<std::string> KWLAppKey::keyDictForKey(std::optional<std::string_view> key) {
  if (!key) return std::nullopt;
  auto variants = KWLConfigurationFile::shared().section("variants");
  if (!variants) return std::nullopt;
  const foundation::Value* entry = foundation::find(*variants, appBundleID());
  if (!entry) return std::nullopt;
  const foundation::Value* value = foundation::find(*entry, *key);
  // Only text passes: a number 123 in the file gives nullopt, not "123". An empty text is returned
  // as it is, so it differs from a missing key.
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> KWLAppKey::itunesID() { return keyDictForKey(ItunesIDKey); }
std::optional<std::string> KWLAppKey::analyticsAppKey() { return keyDictForKey(AnalyticsKey); }
std::optional<std::string> KWLAppKey::adTrackingKey() { return keyDictForKey(AdTrackingKey); }
std::optional<std::string> KWLAppKey::wechatAppKey() { return keyDictForKey(WechatAppKey); }
std::optional<std::string> KWLAppKey::wechatAppSecret() { return keyDictForKey(WechatAppSecretKey); }
std::optional<std::string> KWLAppKey::apiSecret() { return keyDictForKey(APISecretKey); }
std::optional<std::string> KWLAppKey::alipayAppKey() { return keyDictForKey(AlipayAppKey); }

// This text must stay equal to KWLDefaultBundleIdentifier, or a start without a chosen identifier
// would no longer count as primary. An identifier not listed here makes all six tests false.
bool KWLAppKey::isPrimary() { return appBundleID() == "com.qtx.qtx"; }
bool KWLAppKey::isSecondary() { return appBundleID() == "me.tindle.tindle"; }
bool KWLAppKey::isThird() { return appBundleID() == "com.wennick.wennick"; }
bool KWLAppKey::isFourth() { return appBundleID() == "com.marvesk.marvesk"; }
bool KWLAppKey::isFifth() { return appBundleID() == "tv.zaruderadav"; }
bool KWLAppKey::isSixth() { return appBundleID() == "com.pellmoor.quoren"; }
