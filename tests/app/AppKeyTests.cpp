/*
 * Checks how the running variant and the configuration file together decide which service keys the
 * app sees. A test picks a variant by bundle identifier and, where needed, loads another
 * configuration; the key lookups then read that shared state, so both have to be set before a
 * value is asked for. The remaining tests cover where the configuration path and the bundle
 * identifier come from. Those change the process environment and put it back themselves, since the
 * fixture does not.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "app/core/KWLAppKey.h"
#include "app/core/KWLBundleIdentifier.h"
#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLINTLVersion.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLSelectImageManager.h"
#include "platform/foundation/DataRoot.h"
#include "tests/app/AppTestSupport.h"

namespace {
class AppKeyTest : public kwltest::AppTest {
 protected:
  // Each call overwrites the same file. The stream is a temporary that closes at the end of its
  // statement, so the text is completely written before the path is returned.
  std::string writeConfig(const std::string& text) {
    std::string path = dataRoot().path() + "/config.json";
    std::ofstream(path) << text;
    return path;
  }
};

struct VariantRow {
  const char* bundleId;
  int trueTest;  // 1..6, 0 for none
  // The image name expected when "logo-v" is asked for.
  const char* logo;
};

// The last two rows are near misses, one with an added suffix and one in capitals: an identifier
// must match as a whole and in its exact case. The fifth variant passes its own test but, like the
// first, uses the plain image name.
TEST_F(AppKeyTest, EachVariantHasExactlyItsTestAndImageSuffix) {
  const VariantRow rows[] = {
      {"com.qtx.qtx", 1, "logo-v"},         {"me.tindle.tindle", 2, "logo-v_kwl2"},
      {"com.wennick.wennick", 3, "logo-v_kwl3"}, {"com.marvesk.marvesk", 4, "logo-v_kwl4"},
      {"tv.zaruderadav", 5, "logo-v"},      {"com.pellmoor.quoren", 6, "logo-v_kwl6"},
      {"com.qtx.qtx.beta", 0, "logo-v"},    {"COM.QTX.QTX", 0, "logo-v"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bundleId);
    useVariant(row.bundleId);
    // The order is the numbering used by `trueTest`: for the value 3 only `tests[2]` may be true.
    const bool tests[] = {KWLAppKey::isPrimary(), KWLAppKey::isSecondary(), KWLAppKey::isThird(),
                          KWLAppKey::isFourth(),  KWLAppKey::isFifth(),     KWLAppKey::isSixth()};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tests[i], row.trueTest == i + 1) << "test " << i + 1;
    EXPECT_EQ(KWLINTLVersion::isINTLVersion(), row.trueTest == 5);
    EXPECT_EQ(KWLSelectImageManager::selectImageWithImage("logo-v"), row.logo);
  }
}

// The getters return optionals, so a key that is not in the table (nullopt) stays distinct from
// one that is there, whatever text it holds.
TEST_F(AppKeyTest, KeyTableGivesEmptyTextsAndMissingKeysApart) {
  useVariant("tv.zaruderadav");
  EXPECT_EQ(KWLAppKey::wechatAppKey(), std::nullopt);
  EXPECT_EQ(KWLAppKey::wechatAppSecret(), std::nullopt);
  EXPECT_EQ(KWLAppKey::alipayAppKey(), std::nullopt);
  EXPECT_EQ(KWLAppKey::analyticsAppKey(), std::optional<std::string>(""));
  EXPECT_EQ(KWLAppKey::adTrackingKey(), std::optional<std::string>(""));
  ASSERT_TRUE(KWLAppKey::apiSecret());

  useVariant("com.marvesk.marvesk");
  EXPECT_EQ(KWLAppKey::adTrackingKey(), std::optional<std::string>(""));
  EXPECT_TRUE(KWLAppKey::wechatAppKey());

  EXPECT_EQ(KWLAppKey::keyDictForKey(std::nullopt), std::nullopt);
  EXPECT_EQ(KWLAppKey::keyDictForKey("NoSuchKey"), std::nullopt);

  // A variant that the configuration does not list gets no keys; it does not fall back to the
  // default variant's.
  useVariant("org.example.other");
  EXPECT_EQ(KWLAppKey::apiSecret(), std::nullopt);
  EXPECT_EQ(KWLAppKey::itunesID(), std::nullopt);
}

// The example configuration carries values of the forms the services expect.
TEST_F(AppKeyTest, ExampleConfigurationHasTheRightFormsForEveryVariant) {
  // `regex_match` has to cover the whole text, so these patterns check the length as well as the
  // characters.
  const std::regex hexUpper32("[0-9A-F]{32}"), hexLower32("[0-9a-f]{32}"), wechat("wx[0-9a-f]{16}"),
      api("ios:[0-9a-f]{32}"), alipay("alipay[0-9]{16}"), nine("[0-9]{9}"), ten("[0-9]{10}");
  const char* firstThree[] = {"com.qtx.qtx", "me.tindle.tindle", "com.wennick.wennick"};
  const char* all[] = {"com.qtx.qtx", "me.tindle.tindle", "com.wennick.wennick",
                       "tv.zaruderadav", "com.marvesk.marvesk", "com.pellmoor.quoren"};
  std::optional<std::string> sharedAlipay;
  for (const char* id : all) {
    SCOPED_TRACE(id);
    useVariant(id);
    // Converting to `std::string` compares the characters; two `const char*` would be compared by
    // address.
    const bool early = std::find(std::begin(firstThree), std::end(firstThree), std::string(id)) != std::end(firstThree);
    const bool intl = std::string(id) == "tv.zaruderadav";
    EXPECT_TRUE(std::regex_match(*KWLAppKey::itunesID(), early ? nine : ten));
    EXPECT_TRUE(std::regex_match(*KWLAppKey::apiSecret(), api));
    // Must stay ahead of the checks below: this variant has no WeChat or Alipay key, and they
    // dereference the optionals.
    if (intl) continue;
    EXPECT_TRUE(std::regex_match(*KWLAppKey::analyticsAppKey(), hexUpper32));
    if (early) {
      EXPECT_TRUE(std::regex_match(*KWLAppKey::adTrackingKey(), hexLower32));
    }
    EXPECT_TRUE(std::regex_match(*KWLAppKey::wechatAppKey(), wechat));
    EXPECT_TRUE(std::regex_match(*KWLAppKey::wechatAppSecret(), hexLower32));
    EXPECT_TRUE(std::regex_match(*KWLAppKey::alipayAppKey(), alipay));
    // This variant has an Alipay key of its own and is compared after the loop. Among the others
    // the first one visited sets the shared value and the later ones must equal it.
    if (std::string(id) == "com.wennick.wennick") continue;
    if (!sharedAlipay) sharedAlipay = KWLAppKey::alipayAppKey();
    EXPECT_EQ(KWLAppKey::alipayAppKey(), sharedAlipay);
  }
  useVariant("com.wennick.wennick");
  EXPECT_NE(KWLAppKey::alipayAppKey(), sharedAlipay);
}

// A missing file is a normal case and logs nothing. A file that is there but unusable gives one
// line with its path and none of its content.
TEST_F(AppKeyTest, MissingOrMalformedConfigurationMeansNoKeysAndOneLineWithoutValues) {
  useConfiguration(dataRoot().path() + "/absent.json");
  EXPECT_EQ(KWLAppKey::apiSecret(), std::nullopt);
  EXPECT_EQ(KWLInfoPlistManager::sharedInstance().weiboAppKey(), std::nullopt);
  EXPECT_TRUE(logs.empty());

  const std::string secret = "ios:0123456789abcdef0123456789abcdef";
  // The first text stops right after the value's closing quote with its objects still open, the
  // second is valid JSON of the wrong kind, and the third has no content at all.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"truncated", R"({"variants": {"com.qtx.qtx": {"APISecretKey": ")" + secret + "\""},
      {"not an object", R"(["APISecretKey", ")" + secret + "\"]"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log also holds the lines of the previous case, and the count below is meant for this one
    // alone.
    logs.clear();
    std::string path = writeConfig(c.text);
    useConfiguration(path);
    EXPECT_EQ(KWLAppKey::apiSecret(), std::nullopt);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find(path), std::string::npos);
    // The searched run of characters occurs twice in the value, so a message quoting just half of
    // it is caught too.
    EXPECT_EQ(logs[0].find("0123456789abcdef"), std::string::npos);
  }
}

// Relies on the example configuration that the fixture loads. Only the presence of the values is
// checked, so the example can change without touching this test.
TEST_F(AppKeyTest, PropertyListKeysComeFromTheConfiguration) {
  auto& plist = KWLInfoPlistManager::sharedInstance();
  EXPECT_TRUE(plist.weiboAppKey());
  EXPECT_TRUE(plist.pushAppKey());
  EXPECT_TRUE(plist.chatAppKey());
  EXPECT_TRUE(plist.chatAPNSCertNameForDistribution());
  EXPECT_TRUE(plist.chatCustomerServiceID());
  EXPECT_EQ(plist.text("NoSuchKey"), std::nullopt);
}

TEST_F(AppKeyTest, ConfigurationPathFollowsTheEnvironment) {
  const char* savedConfig = std::getenv("KWL_CONFIG");
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because changing the environment may invalidate what `getenv` returned.
  // Afterwards the old pointers only tell whether a variable was set.
  std::string keepConfig = savedConfig ? savedConfig : "", keepXdg = savedXdg ? savedXdg : "";
  // KWL_CONFIG wins over XDG_CONFIG_HOME, so it has to be gone for the first check. It is taken as
  // the complete path, while the other is a directory to which kwl/config.json is added.
  unsetenv("KWL_CONFIG");
  setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  EXPECT_EQ(KWLConfigurationFile::defaultPath(), "/x/conf/kwl/config.json");
  setenv("KWL_CONFIG", "/y/my.json", 1);
  EXPECT_EQ(KWLConfigurationFile::defaultPath(), "/y/my.json");
  if (savedConfig) setenv("KWL_CONFIG", keepConfig.c_str(), 1); else unsetenv("KWL_CONFIG");
  if (savedXdg) setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

// Both spellings of the option beat the environment, and the environment beats the default.
TEST_F(AppKeyTest, BundleIdentifierFromCommandLineThenEnvironmentThenDefault) {
  const char* saved = std::getenv("KWL_BUNDLE_ID");
  std::string keep = saved ? saved : "";
  unsetenv("KWL_BUNDLE_ID");
  const char* none[] = {"kwl"};
  EXPECT_EQ(KWLBundleIdentifierFromArguments(1, none), "com.qtx.qtx");
  setenv("KWL_BUNDLE_ID", "tv.zaruderadav", 1);
  EXPECT_EQ(KWLBundleIdentifierFromArguments(1, none), "tv.zaruderadav");
  const char* spaced[] = {"kwl", "--bundle-id", "me.tindle.tindle"};
  EXPECT_EQ(KWLBundleIdentifierFromArguments(3, spaced), "me.tindle.tindle");
  const char* joined[] = {"kwl", "--other", "--bundle-id=com.pellmoor.quoren"};
  // Besides returning the identifier, this call stores it in the shared data root, which is why
  // the variant test below already answers for it.
  EXPECT_EQ(KWLApplyBundleIdentifier(3, joined), "com.pellmoor.quoren");
  EXPECT_EQ(foundation::DataRoot::shared().bundleIdentifier(), "com.pellmoor.quoren");
  EXPECT_TRUE(KWLAppKey::isSixth());
  const char* dangling[] = {"kwl", "--bundle-id"};
  // The option has no value after it, so it counts as not given and the environment, still set
  // from above, decides.
  EXPECT_EQ(KWLBundleIdentifierFromArguments(2, dangling), "tv.zaruderadav");
  if (saved) setenv("KWL_BUNDLE_ID", keep.c_str(), 1); else unsetenv("KWL_BUNDLE_ID");
}
}  // namespace
