#pragma once
// The per-variant key table: service keys, the request-signing secret and the store
// identifier of each application variant, chosen by the running bundle identifier.
// The values come from the "variants" section of the configuration file
// (KWLConfigurationFile), never from the source; a variant without an entry, or a key
// missing from its entry, gives nullopt. Any thread.
#include <optional>
#include <string>
#include <string_view>

// Keys inside one variant's entry.
inline constexpr const char* ItunesIDKey = "ItunesIDKey";
inline constexpr const char* AnalyticsKey = "AnalyticsKey";
inline constexpr const char* AdTrackingKey = "AdTrackingKey";
inline constexpr const char* WechatAppKey = "WechatAppKey";
inline constexpr const char* WechatAppSecretKey = "WechatAppSecretKey";
inline constexpr const char* APISecretKey = "APISecretKey";
inline constexpr const char* AlipayAppKey = "AlipayAppKey";

class KWLAppKey {
 public:
  // The running variant's bundle identifier (foundation::DataRoot).
  static std::string appBundleID();

  // The text under `key` in the running variant's entry; nullopt for a missing key,
  // a variant without an entry, or a value that is not text.
  static std::optional<std::string> keyDictForKey(std::optional<std::string_view> key);

  static std::optional<std::string> itunesID();
  static std::optional<std::string> analyticsAppKey();
  static std::optional<std::string> adTrackingKey();
  static std::optional<std::string> wechatAppKey();
  static std::optional<std::string> wechatAppSecret();
  static std::optional<std::string> apiSecret();
  static std::optional<std::string> alipayAppKey();

  // Exact comparisons of the bundle identifier; at most one is true.
  static bool isPrimary();    // "com.qtx.qtx"
  static bool isSecondary();  // "me.tindle.tindle"
  static bool isThird();      // "com.wennick.wennick"
  static bool isFourth();     // "com.marvesk.marvesk"
  static bool isFifth();      // "tv.zaruderadav", the international edition
  static bool isSixth();      // "com.pellmoor.quoren"
};
