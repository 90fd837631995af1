// Pure parts of the settings subsystem as tables: the WGS-84 to GCJ-02 transform against
// published reference points and its China box, the location record's archive, the row
// model read from its dictionary, addresses built with query items, links resolved against
// a page, and the scripts found in a page.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "models/settings/KWLLocation.h"
#include "models/settings/KWLSettingsModel.h"
#include "platform/ui/HtmlView.h"
#include "settings/KWLLocationManager.h"
#include "settings/KWLWebViewController.h"

using foundation::Value;

namespace {

// Each row is pushed through the transform and compared with its expected pair. The outside rows
// expect their own input back, which shows that the box check comes before any shift.
TEST(GcjTransform, MatchesPublishedReferencePointsAndLeavesTheOutsideAlone) {
  struct Case {
    double lat, lon, gcjLat, gcjLon;
  };
  // The expected shifts are small: Beijing moves by about +0.0014 degrees of latitude and +0.0062
  // of longitude, so a result returned unshifted would still look plausible on a map. Each of the
  // four rows beside the box leaves it on one axis only.
  const Case cases[] = {
      // The coordtransform library's documented example (Beijing).
      {39.915, 116.404, 39.91640428150164, 116.41024449916938},
      // The eviltransform test suite's point (Shanghai).
      {31.1774276, 121.5272106, 31.17530398364597, 121.531541859215},
      // Just outside the box on each side: unchanged.
      {30.0, 72.0, 30.0, 72.0},
      {30.0, 137.84, 30.0, 137.84},
      {0.8, 110.0, 0.8, 110.0},
      {55.83, 110.0, 55.83, 110.0},
      // Elsewhere in the world.
      {48.8566, 2.3522, 48.8566, 2.3522},
  };
  for (const auto& c : cases) {
    const auto out = KWLLocationManager::transformFromWGSToGCJ({c.lat, c.lon});
    // A tolerance of 1e-9 degrees is about a tenth of a millimetre on the ground, so it absorbs
    // floating-point rounding but not a changed constant in the formula.
    EXPECT_NEAR(out.latitude, c.gcjLat, 1e-9) << c.lat << "," << c.lon;
    EXPECT_NEAR(out.longitude, c.gcjLon, 1e-9) << c.lat << "," << c.lon;
  }
  // On the box's edges the coordinate counts as inside and moves.
  EXPECT_FALSE(KWLLocationManager::isLocationOutOfChina({0.8293, 72.004}));
  // Longitude 100 is well within the box, so latitude alone decides here: one axis out of range is
  // enough.
  EXPECT_TRUE(KWLLocationManager::isLocationOutOfChina({55.8272, 100}));
}

TEST(LocationRecord, ArchivesEveryPropertyUnderItsNameAndRefusesOtherArchives) {
  KWLLocation place(31.25, 121.5);
  place.country = "中国";
  place.state = "上海市";
  place.city = "上海市";
  place.countryCode = "CN";
  // The round trip goes through the archive value itself, so a key renamed in only one of the two
  // methods makes the decode fail or lose the field.
  const auto back = KWLLocation::initWithCoder(place.encodeWithCoder());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->latitude, 31.25);
  EXPECT_EQ(back->countryCode, std::optional<std::string>("CN"));
  EXPECT_EQ(back->city, std::optional<std::string>("上海市"));
  EXPECT_FALSE(back->isEmpty());
  EXPECT_TRUE(KWLLocation().isEmpty());
  // A valid longitude does not rescue a latitude of the wrong type: the whole archive is refused
  // instead of yielding a half-filled record.
  EXPECT_FALSE(KWLLocation::initWithCoder(Value{{"latitude", "x"}, {"longitude", 1}}));
  EXPECT_FALSE(KWLLocation::initWithCoder(Value::array()));
}

TEST(SettingsRowModel, ReadsItsDictionaryAndTreatsWrongTypesAsAbsent) {
  // The number 1 for switchIsOn must read as on, although it is not a JSON boolean.
  const auto row = KWLSettingsModel::modelWithDictionary(Value{{"titleLabelString", "黑名单"},
                                                               {"detailLabelString", "3"},
                                                               {"cellIdentifier", "KWLSettingsCell"},
                                                               {"status", "invited"},
                                                               {"switchIsOn", 1},
                                                               {"uiSwitchFunction", "control_no_disturb"},
                                                               {"selector", "showBlackList"}});
  EXPECT_EQ(row->titleLabelString(), "黑名单");
  EXPECT_EQ(row->detailLabelString(), std::optional<std::string>("3"));
  EXPECT_EQ(row->status(), std::optional<std::string>("invited"));
  EXPECT_TRUE(row->uiSwitchOn());
  EXPECT_EQ(row->selector(), std::optional<std::string>("showBlackList"));
  // Wrong types fall back per field: a numeric title becomes empty text, an empty selector counts
  // as no selector, and the text "yes" does not switch the row on.
  const auto odd = KWLSettingsModel::modelWithDictionary(Value{{"titleLabelString", 5}, {"selector", ""}, {"switchIsOn", "yes"}});
  EXPECT_EQ(odd->titleLabelString(), "");
  EXPECT_FALSE(odd->selector());
  EXPECT_FALSE(odd->uiSwitchOn());
}

TEST(QueryBuilding, AddsEscapedItemsWhereverTheAddressAlreadyHasAQueryOrFragment) {
  struct Case {
    const char* url;
    const char* name;
    const char* value;
    const char* expect;
  };
  // The item has to go in front of a fragment, because whatever follows # is not sent to the
  // server. A bare trailing ? takes no extra &. In values, & and = are escaped so they cannot
  // split the item, a space becomes %20 and not +, and 中 is written as its three UTF-8 bytes.
  const Case cases[] = {
      {"https://h.example/pay", "bar_product_id", "12", "https://h.example/pay?bar_product_id=12"},
      {"https://h.example/pay?a=1", "bar_product_id", "12", "https://h.example/pay?a=1&bar_product_id=12"},
      {"https://h.example/pay?", "x", "1", "https://h.example/pay?x=1"},
      {"https://h.example/help#top", "preferred_language", "zh-Hans",
       "https://h.example/help?preferred_language=zh-Hans#top"},
      {"https://h.example/p", "v", "a&b=c d", "https://h.example/p?v=a%26b%3Dc%20d"},
      {"https://h.example/p", "v", "中", "https://h.example/p?v=%E4%B8%AD"},
  };
  for (const auto& c : cases) EXPECT_EQ(KWLWebViewController::urlByAddingQueryItem(c.url, c.name, c.value), c.expect);
}

TEST(LinkResolution, ResolvesRelativeLinksAsABrowserDoes) {
  // The base carries a directory, a query and a fragment, so each row shows which of them a link
  // keeps or drops.
  const std::string base = "http://127.0.0.1:8480/docs/help?preferred_language=en#faq";
  struct Case {
    const char* href;
    const char* expect;
  };
  // A relative path replaces the last segment, so "terms" lands in /docs/ in place of help. "#top"
  // keeps path and query, "?q=2" keeps only the path, and "//other.example/x" borrows nothing but
  // the scheme. An address with its own scheme, such as kwl, passes through untouched.
  const Case cases[] = {
      {"/terms", "http://127.0.0.1:8480/terms"},
      {"terms", "http://127.0.0.1:8480/docs/terms"},
      {"../about?x=1", "http://127.0.0.1:8480/about?x=1"},
      {"./a/./b/../c", "http://127.0.0.1:8480/docs/a/c"},
      {"#top", "http://127.0.0.1:8480/docs/help?preferred_language=en#top"},
      {"?q=2", "http://127.0.0.1:8480/docs/help?q=2"},
      {"//other.example/x", "http://other.example/x"},
      {"kwl://broadcasts/12", "kwl://broadcasts/12"},
      {"  https://a.example/  ", "https://a.example/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::resolveURL(base, c.href), c.expect) << c.href;
}

TEST(PageScripts, FindsInlineScriptsOnlyInOrder) {
  // The tag name matches in either case, a script with src gives no entry at all, not even an
  // empty one, and a script without a closing tag runs to the end of the text.
  const auto scripts = ui::htmlInlineScripts(
      "<html><head><SCRIPT>var a = 1;</SCRIPT><script src=\"x.js\"></script></head>"
      "<body><script type=\"text/javascript\">KwlApp.shareWechat({});</script><script>unterminated");
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], "var a = 1;");
  EXPECT_EQ(scripts[1], "KwlApp.shareWechat({});");
  EXPECT_EQ(scripts[2], "unterminated");
}

}  // namespace
