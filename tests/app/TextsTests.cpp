#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include <array>

#include "app/core/KWLUtility.h"
#include "app/core/NSDate+KWLAddtions.h"
#include "app/core/NSLocale+KWLAdditions.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/core/NSString+KWLAddition.h"
#include "models/sharing/KWLShareContent.h"
#include "models/sharing/KWLShareKvs.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/AppTestSupport.h"

using foundation::UserDefaults;
using foundation::Value;

namespace {
class TextsTest : public kwltest::AppTest {
 protected:
  void setLanguage(const char* code) { UserDefaults::standard().setString(KWLLanguageSettingsKey, code); }
  foundation::WallTime ago(double s) { return clock().wallNow() - foundation::seconds(s); }
};

TEST_F(TextsTest, FirstLookupChoosesTheLanguageByEditionAndDevice) {
  struct Row {
    const char* variant;
    const char* device;
    const char* stored;
  } rows[] = {
      {"com.qtx.qtx", "zh-Hant-TW", "zh-Hant"}, {"com.qtx.qtx", "en-US", "zh-Hans"},
      {"com.qtx.qtx", "zh-Hans-CN", "zh-Hans"}, {"com.qtx.qtx", "ZH-HANT-HK", "zh-Hant"},
      {"tv.zaruderadav", "zh-Hant-TW", "en"},   {"tv.zaruderadav", "en-GB", "en"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.variant) + " " + row.device);
    UserDefaults::standard().remove(KWLLanguageSettingsKey);
    useVariant(row.variant);
    kwl_setPreferredLanguages(std::vector<std::string>{row.device});
    EXPECT_FALSE(KWLUtility::checkLanguageHans() || KWLUtility::checkLanguageHant() || KWLUtility::checkLanguageEN());
    KWLLocalizedString("刚刚");
    EXPECT_EQ(UserDefaults::standard().string(KWLLanguageSettingsKey), row.stored);
    // The choice stays when the device changes.
    kwl_setPreferredLanguages(std::vector<std::string>{"xx"});
    KWLLocalizedString("刚刚");
    EXPECT_EQ(UserDefaults::standard().string(KWLLanguageSettingsKey), row.stored);
  }
}

TEST_F(TextsTest, LookupUsesTheStoredLanguageAndFallsBackToTheWrittenText) {
  const std::string missing = "没有这句话";  // not in any table
  const struct {
    const char* language;
    const char* expected;
  } rows[] = {{"zh-Hans", "刚刚"}, {"zh-Hant", "剛剛"}, {"en", "Just now"}, {"fr", "刚刚"}, {"../texts/en", "刚刚"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.language);
    setLanguage(row.language);
    EXPECT_EQ(KWLLocalizedString("刚刚"), row.expected);
    EXPECT_EQ(KWLLocalizedString(missing), missing);
  }
  setLanguage("zh-Hant");
  EXPECT_TRUE(KWLUtility::checkLanguageHant());
  EXPECT_FALSE(KWLUtility::checkLanguageHans());
}

TEST_F(TextsTest, DeviceLanguageMapping) {
  const std::tuple<const char*, const char*, const char*> rows[] = {
      {"zh-Hant-HK", "zh-Hant", "zh_TW"}, {"zh-Hans-CN", "zh-Hans", "zh_CN"},
      {"en-US", "en", "en"},              {"ja-JP", "zh-Hans", "zh_CN"},
  };
  for (const auto& [device, app, wechat] : rows) {
    kwl_setPreferredLanguages(std::vector<std::string>{device, "en"});
    EXPECT_EQ(kwl_mostPreferredLanguage(), device);
    EXPECT_EQ(kwl_deviceLanguageToAppLanguage(), app) << device;
    EXPECT_EQ(kwl_appLanguageToWeChatLanguage(), wechat) << device;
  }
  EXPECT_EQ(KWLUtility::getLanguages().at("zh-Hant"), "正體中文");
  EXPECT_EQ(KWLUtility::getLanguages().size(), 6u);
}

TEST_F(TextsTest, ProcessLocaleBecomesALanguageTagWithItsScript) {
  kwl_setPreferredLanguages(std::nullopt);
  const char* saved[] = {getenv("LANGUAGE"), getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG")};
  std::string keep[4];
  for (int i = 0; i < 4; ++i) keep[i] = saved[i] ? saved[i] : "";
  unsetenv("LANGUAGE");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  const std::pair<const char*, const char*> rows[] = {
      {"zh_TW.UTF-8", "zh-Hant-TW"}, {"zh_CN.UTF-8", "zh-Hans-CN"}, {"zh_HK", "zh-Hant-HK"}, {"en_GB.UTF-8", "en-GB"}, {"C", "en-US"}};
  for (const auto& [posix, tag] : rows) {
    setenv("LC_ALL", posix, 1);
    EXPECT_EQ(kwl_mostPreferredLanguage(), tag) << posix;
  }
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  for (int i = 0; i < 4; ++i) {
    if (saved[i]) setenv(names[i], keep[i].c_str(), 1); else unsetenv(names[i]);
  }
}

TEST_F(TextsTest, NumberFormats) {
  const std::pair<std::int64_t, const char*> conversion[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234, "1,234"}, {1000000, "1,000,000"},
      {1234567, "1,234,567"}, {1234567890, "1,234,567,890"}, {-5, "-5"}};
  for (const auto& [n, text] : conversion) EXPECT_EQ(KWLUtility::numberConversion(n), text) << n;
  EXPECT_EQ(KWLUtility::numberConversion(Value("12345")), "12,345");
  EXPECT_EQ(KWLUtility::numberConversion(Value(nullptr)), "0");
  EXPECT_EQ(KWLUtility::numberConversion(Value::array()), "0");

  const std::pair<std::int64_t, const char*> counts[] = {
      {-5, "0"}, {0, "0"}, {1, "1"}, {999, "999"}, {1000, "1k"}, {1050, "1k"}, {1099, "1k"}, {1100, "1.1k"},
      {1250, "1.2k"}, {1999, "2k"}, {10500, "10.5k"}, {10999, "11k"}, {1000000, "1000k"}};
  for (const auto& [n, text] : counts) EXPECT_EQ(KWLUtility::humanReadableCount(n), text) << n;

  const std::pair<std::int64_t, const char*> wan[] = {
      {0, "0"}, {9999, "9999"}, {10000, "1万"}, {10400, "1万"}, {10500, "1.1万"}, {15000, "1.5万"},
      {19600, "2万"}, {99999, "10万"}, {100000, "10万"}, {123456, "12万"}};
  for (const auto& [n, text] : wan) EXPECT_EQ(KWLUtility::alterNumber(n), text) << n;
  EXPECT_EQ(KWLUtility::alterNumber(std::optional<std::int64_t>()), "0");
  EXPECT_EQ(KWLUtility::alterNumber(Value(nullptr)), "0");
  EXPECT_EQ(KWLUtility::alterNumber(Value("abc")), "0");

  EXPECT_EQ(kwl_formatStringWithComma(std::int64_t{1234567}), "1,234,567");
  EXPECT_EQ(kwl_formatStringWithComma(std::int64_t{999}), "999");
  EXPECT_EQ(kwl_formatStringWithCommaAndDecimalDigits(1234.561), "1,234.57");
  EXPECT_EQ(kwl_formatStringWithCommaAndDecimalDigits(1234.5), "1,234.5");
  EXPECT_EQ(kwl_formatStringWithCommaAndDecimalDigits(-0.001), "-0.01");

  const std::pair<double, const char*> sizes[] = {{0, "0M"}, {0.0099, "0M"}, {0.01, "0.01M"}, {1.5, "1.50M"}, {-3, "0M"}};
  for (const auto& [mb, text] : sizes) EXPECT_EQ(kwl_stringWithSize(mb), text) << mb;
}

TEST_F(TextsTest, DurationsInEachLanguage) {
  const struct {
    std::int64_t seconds;
    const char* hans;
    const char* en;
  } rows[] = {{0, "0分钟", "0 min"}, {3599, "59分钟", "59 min"}, {3600, "1小时", "1 h"},
              {86399, "23小时", "23 h"}, {86400, "1天", "1 d"}, {200000, "2天", "2 d"}};
  for (const auto& row : rows) {
    setLanguage("zh-Hans");
    EXPECT_EQ(KWLUtility::durationWithNumber(row.seconds), row.hans);
    setLanguage("en");
    EXPECT_EQ(KWLUtility::durationWithNumber(row.seconds), row.en);
  }
  EXPECT_EQ(KWLUtility::durationWithNumber(std::optional<std::int64_t>()), "");
  EXPECT_EQ(KWLUtility::durationWithNumber(Value(nullptr)), "");
  EXPECT_EQ(KWLUtility::durationWithNumber(Value("7200")), "2 h");
}

TEST_F(TextsTest, ShareContentTakesTheTextsOfTheSharesNetwork) {
  auto kvs = KWLBaseModel::objectWithKeyValues<KWLShareKvs>(Value::parse(R"({
      "weixin_url": "wu", "weixin_title": "wt", "weixin_image": "wi", "weixin_content": "wc",
      "facebook_url": "fu", "facebook_title": "ft", "facebook_image": "fi", "facebook_content": "fc",
      "twitter_url": "tu", "twitter_title": "tt", "twitter_image": "ti", "twitter_content": "tc",
      "weibo_image": "bi", "weibo_content": "bc", "qq_url": "qu"})"));
  using Texts = std::array<std::optional<std::string>, 4>;  // link, title, image, description
  const std::pair<long, Texts> rows[] = {
      {6, {"tu", "tt", "ti", "tc"}},
      {5, {"fu", "ft", "fi", "fc"}},
      {2, {std::nullopt, std::nullopt, "bi", "bc"}},
      {3, {"wu", "wt", "wi", "wc"}},
      {4, {"wu", "wt", "wi", "wc"}},
      {1, {"wu", "wt", "wi", "wc"}},
  };
  for (const auto& [type, texts] : rows) {
    const auto content = KWLUtility::getShareContentWithType(type, kvs);
    ASSERT_TRUE(content) << type;
    EXPECT_EQ((Texts{content->contentURLPath(), content->contentTitle(), content->imageURLPath(),
                     content->contentDescription()}),
              texts)
        << "type " << type;
  }
  const auto none = KWLUtility::getShareContentWithType(3, nullptr);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->contentURLPath());
}

TEST_F(TextsTest, RelativeTimes) {
  setLanguage("zh-Hans");
  const std::pair<double, std::optional<std::string>> intervals[] = {
      {30, "1分钟"},       {-30, "1分钟"},        {59, "1分钟"},   {60, "1分钟"},     {3599, "59分钟"},
      {3600, "1小时"},     {3630, "1小时"},       {3660, "1小时1分钟"}, {90000, "1天1小时"}, {86400 + 3599, "1天"},
      {2591999, "29天23小时"}, {2592000, std::nullopt}};
  for (const auto& [s, text] : intervals) EXPECT_EQ(KWLUtility::timeIntervalFromDate(ago(s)), text) << s;

  const std::pair<double, const char*> relative[] = {
      {10, "刚刚"},       {60, "1分钟前"},   {7200, "2小时前"},   {86400, "昨天"}, {172799, "昨天"},
      {172800, "2天前"}, {2592000, "1个月前"}, {946079999, "364个月前"}};
  for (const auto& [s, text] : relative) EXPECT_EQ(KWLUtility::relativeStringFromDate(ago(s)), text) << s;
  EXPECT_NE(KWLUtility::relativeStringFromDate(ago(946080000)).find("年"), std::string::npos);

  setLanguage("en");
  EXPECT_EQ(KWLUtility::timeIntervalFromDate(ago(90000)), "1 d 1 h");
  EXPECT_EQ(KWLUtility::relativeStringFromDate(ago(7200)), "2 h ago");

  setLanguage("zh-Hant");
  const std::pair<double, std::optional<std::string>> timeAgo[] = {
      {0, "1分鐘前"}, {-59, "1分鐘前"}, {-61, std::nullopt}, {150, "2分鐘前"}, {7300, "2小時前"}, {86400 + 120, "2分鐘前"}};
  for (const auto& [s, text] : timeAgo) EXPECT_EQ(kwl_timeAgo(ago(s)), text) << s;
}

TEST_F(TextsTest, HoursSinceAServerDate) {
  clock().setWallTime(foundation::fromUnixSeconds(1700000000));  // 2023-11-14T22:13:20Z
  const std::pair<std::optional<std::string>, const char*> rows[] = {
      {"2023-11-14T20:13:20.000+00:00", "2H"}, {"2023-11-15T04:13:20.000+08:00", "2H"},
      {"2023-11-14T22:03:20.000Z", "10m"},     {"2023-11-15T01:13:20.000+00:00", "-3H"},
      {"not a date", "0m"},                    {std::nullopt, "0m"}};
  for (const auto& [text, expected] : rows) {
    EXPECT_EQ(KWLUtility::hourWithDateString(text ? std::optional<std::string_view>(*text) : std::nullopt), expected)
        << text.value_or("nil");
  }
}

TEST_F(TextsTest, DatePatternsRoundTripInTheDeviceZone) {
  auto date = KWLUtility::dateFromString("2024-02-29 13:05:09");
  ASSERT_TRUE(date);
  EXPECT_EQ(KWLUtility::stringByDate(*date), "2024-02-29 13:05:09");
  EXPECT_EQ(KWLUtility::stringFromDate(*date), "2024年02月29日 13:05");
  EXPECT_FALSE(KWLUtility::dateFromString("2024-02-30 13:05:09"));
  EXPECT_FALSE(KWLUtility::dateFromString(""));
  EXPECT_FALSE(KWLUtility::relativeDateStringFromDate(*date).empty());
}

TEST_F(TextsTest, FormatFillsOnlyTheArgumentsItHas) {
  EXPECT_EQ(kwl_stringWithFormat("%d h %d min", {"1", "2"}), "1 h 2 min");
  EXPECT_EQ(kwl_stringWithFormat("%@ %ld %s 100%%", {"a", "b", "c"}), "a b c 100%");
  EXPECT_EQ(kwl_stringWithFormat("%d %d %d %n %x", {"1"}), "1   %n %x");
  EXPECT_EQ(kwl_stringWithFormat("trailing %", {"1"}), "trailing %");
}
}  // namespace
