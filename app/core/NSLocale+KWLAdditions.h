#pragma once
// The device's languages and region, and how they map onto the app's languages.
// The device is read from the process locale ($LANGUAGE, $LC_ALL, $LC_MESSAGES, $LANG)
// with the script filled in ("zh_TW" is "zh-Hant-TW"); tests may set it. Any thread.
#include <optional>
#include <string>
#include <vector>

// The device's preferred languages as language tags, most preferred first ("zh-Hant-TW").
std::vector<std::string> kwl_preferredLanguages();
// Replaces the device's languages and region (tests, the window host); nullopt reads the
// process locale again.
void kwl_setPreferredLanguages(std::optional<std::vector<std::string>> languages);
void kwl_setRegionCode(std::optional<std::string> region);
// The device region as an ISO 3166-1 alpha-2 code ("TW"), or "" when the locale has none.
std::string kwl_currentRegionCode();

// The first preferred language, "" when there is none.
std::string kwl_mostPreferredLanguage();
// The first of "zh-Hans", "zh-Hant", "en" that the most preferred language contains
// (ignoring case); "zh-Hans" when none does.
std::string kwl_deviceLanguageToAppLanguage();
// "zh_CN", "zh_TW" or "en" for the app language of the device language.
std::string kwl_appLanguageToWeChatLanguage();
