/*
 * Checks the builders of image addresses, the sorted and grouped list of country calling codes,
 * the table of pinyin initials and the digit filter. A country list is read from the file for the
 * app language, given Latin sort keys, sorted, then split into groups by first letter with a
 * matching index. The fixture selects the language through the user defaults, so it must be set
 * before the list is read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Json.h"

#include "app/core/KWLPinyinInitial.h"
#include "app/core/KWLResourceBundle.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSLocale+KWLAdditions.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/AppTestSupport.h"

using foundation::Value;

namespace {
class CallingCodeTest : public kwltest::AppTest {
 protected:
  void setLanguage(const char* code) { foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, code); }
  // Builds a list in the same shape as the one read from file, so it serves both as input and as
  // expected result.
  static Value entries(std::initializer_list<std::pair<const char*, const char*>> rows) {
    Value list = Value::array();
    for (const auto& [country, code] : rows) list.push_back(Value{{"country", country}, {"code", code}});
    return list;
  }
  static std::vector<std::string> spells(const std::vector<ChineseString>& sorted) {
    std::vector<std::string> out;
    for (const auto& s : sorted) out.push_back(s.spell);
    return out;
  }
};

TEST(ImageURLTest, ImageServiceForms) {
  const std::string a = "http://img.example/p/1.jpg";
  const struct {
    int mode, w, h;
    // A missing format and one made only of white space both leave out the format part; any other
    // text goes in untrimmed.
    std::optional<std::string_view> format;
    const char* suffix;
  } rows[] = {
      {1, 100, 100, "jpg", "?imageView2/1/w/100/h/100/format/jpg"},
      {1, 0, 100, "jpg", "?imageView2/1/h/100/format/jpg"},
      {2, -3, -4, std::nullopt, "?imageView2/2/h/-4"},
      {1, 100, 0, std::nullopt, "?imageView2/1/w/100"},
      {1, 100, 100, " ", "?imageView2/1/w/100/h/100"},
      {1, 100, 100, "\n\t\u3000", "?imageView2/1/w/100/h/100"},
      {1, 100, 100, " png", "?imageView2/1/w/100/h/100/format/ png"},
  };
  for (const auto& row : rows) {
    auto url = KWLUtility::imageURL(a, row.mode, row.w, row.h, row.format);
    // " png" keeps its space, which no URL may hold.
    if (row.format && *row.format == " png") {
      EXPECT_EQ(url, std::nullopt);
      continue;
    }
    EXPECT_EQ(url, a + row.suffix) << row.suffix;
  }
  EXPECT_EQ(KWLUtility::imageURL(a, 1, 10, 10), a + "?imageView2/1/w/10/h/10");
  EXPECT_EQ(KWLUtility::imageURL("http://img.example/空格 x.jpg", 1, 10, 10), std::nullopt);
  // An address that isn't valid as given yields nothing: here the escape %zz isn't hexadecimal,
  // above it is the raw space and ideographs. Valid escapes pass unchanged and aren't encoded a
  // second time.
  EXPECT_EQ(KWLUtility::imageURL("http://img.example/%zz.jpg", 1, 10, 10), std::nullopt);
  EXPECT_EQ(KWLUtility::imageURL("http://img.example/%E4%B8%AD.jpg", 1, 10, 10),
            "http://img.example/%E4%B8%AD.jpg?imageView2/1/w/10/h/10");

  // A negative side becomes 0 and is still written, so -5 by 200 gives 0x200. The other form
  // leaves a zero side out.
  EXPECT_EQ(KWLUtility::blurImageURL(a, -5, 200, 30, 20), a + "/imageMogr2/thumbnail/0x200/blur/30x20");
  EXPECT_EQ(KWLUtility::blurImageURL(a, 100, 0, 1, 2), a + "/imageMogr2/thumbnail/100x0/blur/1x2");
}

TEST_F(CallingCodeTest, MixedListSortsByLatinInitials) {
  auto sorted = KWLUtility::getSortChineseArrar(entries({{"China", "86"}, {"中国", "86"}, {"United States", "1"}}));
  // Plain character order of the keys, so the index runs alphabetically.
  EXPECT_EQ(spells(sorted), (std::vector<std::string>{"China", "UNITED STATES", "ZG"}));
  EXPECT_EQ(KWLUtility::indexArray(sorted), (std::vector<std::string>{"C", "U", "Z"}));

  sorted = KWLUtility::getSortChineseArrar(entries({{"香港", "852"}, {"北京", "86"}, {"Åland Islands", "358"},
                                                    {"Côte d’Ivoire", "225"}, {"台灣", "886"}, {"bahamas", "1"},
                                                    {"澳门", "853"}, {"Brazil", "55"}}));
  // Capitals sort before small letters, so BJ comes before Bahamas, and that before Brazil.
  // Accents are dropped from the keys, and Chinese names are reduced to their initials, 台灣 to TW.
  EXPECT_EQ(spells(sorted), (std::vector<std::string>{"ALAND ISLANDS", "AM", "BJ", "Bahamas", "Brazil",
                                                      "COTE DIVOIRE", "TW", "XG"}));
  auto groups = KWLUtility::groupingWithSortedArray(sorted);
  // Eight entries fall under five letters: two under A, three under B and one each under C, T and
  // X. The groups hold the original names, not the sort keys.
  ASSERT_EQ(groups.size(), 5u);
  EXPECT_EQ(groups[0], (Value{{{"country", "Åland Islands"}, {"code", "358"}}, {{"country", "澳门"}, {"code", "853"}}}));
  EXPECT_EQ(groups[1].size(), 3u);
  EXPECT_EQ(KWLUtility::indexArray(sorted), (std::vector<std::string>{"A", "B", "C", "T", "X"}));
  EXPECT_TRUE(KWLUtility::getSortChineseArrar(Value(nullptr)).empty());
}

TEST_F(CallingCodeTest, FileOfTheAppLanguageIsReadAndSorted) {
  // The last row shows the fallback: a language without a list of its own gets the English names.
  const std::tuple<const char*, const char*, const char*> rows[] = {
      {"zh-Hans", "中国", "Z"}, {"zh-Hant", "台灣", "T"}, {"en", "China", "C"}, {"ja", "China", "C"}};
  for (const auto& [language, name, letter] : rows) {
    SCOPED_TRACE(language);
    setLanguage(language);
    Value codes = KWLUtility::getCountryCodes();
    EXPECT_EQ(codes.size(), 238u);
    bool found = false;
    for (const auto& e : codes) found = found || e.at("country") == name;
    EXPECT_TRUE(found);
    std::vector<std::string> index;
    Value groups;
    // The results are checked straight after this call, so the callback has to run before it
    // returns.
    KWLUtility::getSortedCountryCode([&](const Value& g, const std::vector<std::string>& i) {
      groups = g;
      index = i;
    });
    // Groups and index run in parallel, one letter for each group; a list screen that pairs them
    // by position depends on this.
    ASSERT_EQ(groups.size(), index.size());
    EXPECT_TRUE(std::is_sorted(index.begin(), index.end()));
    EXPECT_NE(std::find(index.begin(), index.end(), letter), index.end());
    for (const auto& letterName : index) EXPECT_EQ(letterName.size(), 1u) << letterName;
  }
  KWLUtility::getSortedCountryCode(nullptr);  // nothing to call
}

TEST_F(CallingCodeTest, LinesWithoutSeparatorAreSkipped) {
  std::string dir = dataRoot().path() + "/res";
  std::filesystem::create_directories(dir + "/data");
  // Only the two lines with a separator survive. The blank line and the broken one are passed over
  // without ending the read.
  std::ofstream(dir + "/data/CountryCallingCodeEN") << "Chile : 56\n\nbroken line\nPeru : 51\n";
  KWLResourceBundle::setResourcesDirectory(dir);
  setLanguage("en");
  EXPECT_EQ(KWLUtility::getCountryCodes(), entries({{"Chile", "56"}, {"Peru", "51"}}));
  std::filesystem::remove(dir + "/data/CountryCallingCodeEN");
  // A missing file gives an empty list, not an error. The same call had just returned two entries,
  // so the result isn't kept between calls.
  EXPECT_EQ(KWLUtility::getCountryCodes(), Value::array());
}

TEST_F(CallingCodeTest, RegionTableUsesTheE164Codes) {
  const auto& codes = KWLUtility::getCodesDictionary();
  EXPECT_EQ(codes.size(), 238u);
  const std::pair<const char*, const char*> rows[] = {
      {"CY", "357"}, {"KZ", "7"}, {"GY", "592"}, {"PN", "64"}, {"PY", "595"}, {"CN", "86"}, {"IL", "972"}, {"US", "1"}};
  for (const auto& [region, code] : rows) EXPECT_EQ(codes.at(region), code) << region;
  EXPECT_EQ(codes.count("AN"), 0u);

  setLanguage("zh-Hans");
  kwl_setRegionCode("CN");
  // The region gives the code, 86, and the list for the app language gives the name to go with it.
  // With no region there is nothing to look up.
  EXPECT_EQ(KWLUtility::getLocaleCountryCode(), (Value{{"country", "中国"}, {"code", "86"}}));
  kwl_setRegionCode("");
  EXPECT_EQ(KWLUtility::getLocaleCountryCode(), std::nullopt);
}

TEST(PinyinTest, InitialsOfIdeographsAndLowBytesOfEverythingElse) {
  // 0x957F has two common readings and the table settles on z. Past the last ideograph 0x9FA6
  // still gives 0, while from 0x9FA7 on the low byte comes back, as it does below 0x4E00.
  const std::pair<char16_t, char> rows[] = {
      {0x4E00, 'y'}, {0x4E0A, 's'}, {0x4E2D, 'z'}, {0x4EAC, 'j'}, {0x4EBA, 'r'}, {0x5317, 'b'}, {0x56FD, 'g'},
      {0x6D77, 'h'}, {0x957F, 'z'}, {0x884C, 'x'}, {0x9FA6, 0},   {0x9FA7, static_cast<char>(0xA7)},
      {u'A', 'A'},   {u'z', 'z'},   {u'7', '7'},   {0x4DFF, static_cast<char>(0xFF)}};
  for (const auto& [c, initial] : rows) EXPECT_EQ(KWLPinyinInitial(c), initial) << std::hex << int(c);
  for (char16_t c = 0x4E00; c <= 0x9FA5; ++c) {
    char i = KWLPinyinInitial(c);
    // No pinyin syllable begins with i, u or v, so one of these letters would point to a damaged
    // or shifted table.
    ASSERT_TRUE(i >= 'a' && i <= 'z' && i != 'i' && i != 'u' && i != 'v') << std::hex << int(c);
  }
}

TEST(FilterNumberTest, KeepsDigitsInOrder) {
  EXPECT_EQ(KWLUtility::filterNumber("+86 138-0013-8000"), "8613800138000");
  // Full-width digits aren't kept; only the ASCII ones are.
  EXPECT_EQ(KWLUtility::filterNumber("(010) 1234 ５６"), "0101234");
  EXPECT_EQ(KWLUtility::filterNumber(""), "");
}
}  // namespace
