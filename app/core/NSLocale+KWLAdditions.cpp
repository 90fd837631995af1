/*
 * Answers which languages and region the device has: values set beforehand win, otherwise the
 * process environment is read anew on each call. The set values live in one object behind a mutex.
 * POSIX names lose their encoding and modifier and are then turned into language tags with ICU's
 * help. The app language and the WeChat language both derive from the first tag, so replacing the
 * languages changes them at the next call.
 */
#include "app/core/NSLocale+KWLAdditions.h"

#include <cstdlib>
#include <mutex>

#include <unicode/locid.h>
#include <unicode/uloc.h>

#include "app/core/NSString+KWLAddition.h"

namespace {
struct DeviceLocale {
  std::mutex mutex;
  std::optional<std::vector<std::string>> languages;
  std::optional<std::string> region;
};
DeviceLocale& device() {
  // Never freed, so threads still running at process exit can go on using the mutex.
  static auto* d = new DeviceLocale;
  return *d;
}

// "zh_TW.UTF-8@x" -> "zh_TW"
std::string stripPosix(std::string s) {
  std::size_t cut = s.find_first_of(".@");
  if (cut != std::string::npos) s.resize(cut);
  return s;
}

// A POSIX locale name as a language tag with its likely script: "zh_TW" -> "zh-Hant-TW".
std::string toLanguageTag(const std::string& posix) {
  if (posix.empty() || posix == "C" || posix == "POSIX") return "en-US";
  icu::Locale locale(posix.c_str());
  if (locale.isBogus()) return "en-US";
  // The likely subtags go into a copy, so the original still tells what was really written. A
  // plain "zh" becomes "zh-Hans", without the region ICU would add.
  icu::Locale full = locale;
  UErrorCode status = U_ZERO_ERROR;
  full.addLikelySubtags(status);
  std::string tag = locale.getLanguage();
  // Only Chinese gets a likely script, since the app tells its two scripts apart; "en_US" stays
  // "en-US" and does not become "en-Latn-US".
  if (U_SUCCESS(status) && std::string(locale.getLanguage()) == "zh") {
    // A script that was written out wins over the likely one.
    const char* script = *locale.getScript() ? locale.getScript() : full.getScript();
    if (script && *script) tag += std::string("-") + script;
  } else if (*locale.getScript()) {
    tag += std::string("-") + locale.getScript();
  }
  if (*locale.getCountry()) tag += std::string("-") + locale.getCountry();
  return tag;
}

std::vector<std::string> processLanguages() {
  std::vector<std::string> out;
  // $LANGUAGE is a colon-separated priority list; the others name one locale.
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string all = list;
    std::size_t start = 0;
    // With a trailing colon, start equals the size, where substr still gives an empty item; that
    // is skipped and the loop ends. "zh_TW:en" gives "zh-Hant-TW" and "en".
    while (start <= all.size()) {
      std::size_t end = all.find(':', start);
      std::string item = stripPosix(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (!item.empty()) out.push_back(toLanguageTag(item));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value && *value) {
      std::string tag = toLanguageTag(stripPosix(value));
      // Only the first entry is compared, so a tag that stands further down the list can appear
      // twice.
      if (out.empty() || out.front() != tag) out.push_back(tag);
      // The first variable with a value decides, and the later ones are not consulted.
      break;
    }
  }
  if (out.empty()) out.push_back("en-US");
  return out;
}
}  // namespace

std::vector<std::string> kwl_preferredLanguages() {
  {
    std::lock_guard lock(device().mutex);
    // A list that was set is returned even when empty, which is why kwl_mostPreferredLanguage
    // checks for that; the environment path yields at least "en-US".
    if (device().languages) return *device().languages;
  }
  return processLanguages();
}

void kwl_setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
  std::lock_guard lock(device().mutex);
  device().languages = std::move(languages);
}

void kwl_setRegionCode(std::optional<std::string> region) {
  std::lock_guard lock(device().mutex);
  device().region = std::move(region);
}

std::string kwl_currentRegionCode() {
  {
    std::lock_guard lock(device().mutex);
    if (device().region) return *device().region;
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = std::getenv(name); value && *value) {
      icu::Locale locale(stripPosix(value).c_str());
      // The first variable with a value decides even without a country: LC_ALL=en gives ""
      // although LANG may be zh_TW.
      return locale.isBogus() ? std::string() : std::string(locale.getCountry());
    }
  }
  return {};
}

std::string kwl_mostPreferredLanguage() {
  auto languages = kwl_preferredLanguages();
  return languages.empty() ? std::string() : languages.front();
}

std::string kwl_deviceLanguageToAppLanguage() {
  std::string device = kwl_mostPreferredLanguage();
  // The order matters only for a tag holding several candidates. "ja-JP" holds none and falls to
  // "zh-Hans".
  for (const char* candidate : {"zh-Hans", "zh-Hant", "en"}) {
    if (kwl_containsString(device, candidate)) return candidate;
  }
  return "zh-Hans";
}

std::string kwl_appLanguageToWeChatLanguage() {
  // Follows the device language, not the language stored in the app's settings.
  std::string app = kwl_deviceLanguageToAppLanguage();
  if (app == "zh-Hant") return "zh_TW";
  if (app == "en") return "en";
  return "zh_CN";
}
