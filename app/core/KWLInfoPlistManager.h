#pragma once
// The outside services' keys that are the same for every variant (the application's
// property list). They come from the "info_plist" section of the configuration file,
// read once for the process at the first sharedInstance(). Any thread.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

inline constexpr const char* WeiboAppKey = "WeiboAppKey";
inline constexpr const char* PushAppKey = "PushAppKey";
inline constexpr const char* ChatAppKey = "ChatAppKey";
inline constexpr const char* ChatAPNSCertNameDis = "ChatAPNSCertNameDis";
inline constexpr const char* ChatCustomerServiceID = "ChatCustomerServiceID";
// The bundle name, the keychain service of the device identifier.
inline constexpr const char* CFBundleName = "CFBundleName";
// The version and build number; without them in the configuration, those of the build.
inline constexpr const char* CFBundleShortVersionString = "CFBundleShortVersionString";
inline constexpr const char* CFBundleVersion = "CFBundleVersion";

class KWLInfoPlistManager {
 public:
  static KWLInfoPlistManager& sharedInstance();
  // Reads the dictionary again from the configuration (tests).
  static void reloadForTesting();

  const foundation::Value& infoPlistDict() const;

  std::optional<std::string> weiboAppKey() const { return text(WeiboAppKey); }
  std::optional<std::string> pushAppKey() const { return text(PushAppKey); }
  std::optional<std::string> chatAppKey() const { return text(ChatAppKey); }
  std::optional<std::string> chatAPNSCertNameForDistribution() const { return text(ChatAPNSCertNameDis); }
  std::optional<std::string> chatCustomerServiceID() const { return text(ChatCustomerServiceID); }
  // "kwl" when the configuration names none.
  std::string bundleName() const;

  // The text under `key`, nullopt when absent or not text (the two version keys always
  // answer: the build's version and build number stand in for absent or empty ones).
  std::optional<std::string> text(std::string_view key) const;

  KWLInfoPlistManager();
  ~KWLInfoPlistManager();

 private:
  struct Impl;
  Impl* impl_;
};
