// Image-service URL forms, the calling-code list and its sorting by Latin initials.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/foundation/Json.h"
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "app/core/KWLPinyinInitial.h"
#include "app/core/KWLResourceBundle.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSLocale+KWLAdditions.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Value;

namespace {
constexpr const char* kComponent = "KWLUtility";

// Whether the text can be a URL: only the characters RFC 3986 allows, and "%" only
// before two hexadecimal digits.
bool isValidURLText(std::string_view text) {
  static const std::string_view allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        return false;
      }
      i += 2;
      continue;
    }
    if (allowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::optional<std::string> url(std::string text) {
  if (!isValidURLText(text)) return std::nullopt;
  return text;
}

std::string printf1(const char* pattern, int a) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, pattern, a);
  return buffer;
}

// One code point folded to an ASCII letter or digit (accents dropped), or 0.
char foldToAscii(UChar32 c) {
  static std::mutex mutex;
  static icu::Transliterator* fold = [] {
    UErrorCode status = U_ZERO_ERROR;
    icu::Transliterator* t = icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status);
    if (U_FAILURE(status)) {
      foundation::logWarning(kComponent, "no Latin transliteration in ICU; accented names sort by their ASCII letters only");
      return static_cast<icu::Transliterator*>(nullptr);
    }
    return t;
  }();
  if (!fold) return 0;
  icu::UnicodeString s(c);
  {
    std::lock_guard lock(mutex);
    fold->transliterate(s);
  }
  for (int32_t i = 0; i < s.length(); ++i) {
    char16_t u = s.charAt(i);
    if (u < 0x80 && std::isalnum(u)) return static_cast<char>(u);
  }
  return 0;
}

// Whether the text holds nothing but white space and line breaks.
bool isBlankText(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

bool isLettersOnly(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sort key of a name: a single Latin word capitalised; otherwise the upper-case
// pinyin initial of each ideograph and every other character upper-cased, with accented
// and other non-ASCII letters folded to ASCII so that the key stays plain ASCII.
std::string spellOf(std::string_view name) {
  if (isLettersOnly(name)) {
    std::string spell(1, upper(name[0]));
    for (char c : name.substr(1)) spell.push_back(lower(c));
    return spell;
  }
  std::string spell;
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  int32_t length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    char initial = 0;
    if (c < 0) {
      initial = 0;  // invalid UTF-8 adds nothing
    } else if (c < 0x80 || (c >= 0x4E00 && c <= 0x9FA6)) {
      initial = KWLPinyinInitial(static_cast<char16_t>(c));
    } else {
      initial = foldToAscii(c);
    }
    if (initial != 0) spell.push_back(upper(initial));
  }
  return spell;
}

std::string firstLetter(const ChineseString& entry) { return entry.spell.substr(0, 1); }
}  // namespace

// ---- Image forms.

std::optional<std::string> KWLUtility::imageURL(std::string_view address, int mode, int width, int height,
                                                std::optional<std::string_view> format) {
  std::string text(address);
  text += "?imageView2/" + printf1("%d", mode);
  if (width >= 1 && height >= 1) {
    text += "/w/" + printf1("%d", width) + "/h/" + printf1("%d", height);
  } else if (width <= 0) {
    text += "/h/" + printf1("%d", height);
  } else {
    text += "/w/" + printf1("%d", width);
  }
  if (format) {
    // White space and line breaks do not count as a format.
    if (!isBlankText(*format)) text += "/format/" + std::string(*format);
  }
  return url(std::move(text));
}

std::optional<std::string> KWLUtility::imageURL(std::string_view address, int mode, int width, int height) {
  return imageURL(address, mode, width, height, std::nullopt);
}

std::optional<std::string> KWLUtility::blurImageURL(std::string_view address, int width, int height, int blurRadius,
                                                    int blurSigma) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "/imageMogr2/thumbnail/%dx%d/blur/%dx%d", std::max(width, 0),
                std::max(height, 0), blurRadius, blurSigma);
  return url(std::string(address) + buffer);
}

// ---- Calling codes.

Value KWLUtility::getCountryCodes() {
  auto language = foundation::UserDefaults::standard().string(KWLLanguageSettingsKey);
  const char* file = "CountryCallingCodeEN";
  if (language == "zh-Hans") file = "CountryCallingCodeHans";
  if (language == "zh-Hant") file = "CountryCallingCodeHant";
  Value entries = Value::array();
  auto bytes = foundation::readFile(KWLResourceBundle::pathForResource(std::string("data/") + file));
  if (!bytes) {
    foundation::logWarning(kComponent, "calling codes unreadable: " + bytes.error().message);
    return entries;
  }
  std::string_view text = *bytes;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line without the separator (an empty last line) has no code and is skipped.
    if (std::size_t sep = line.find(" : "); sep != std::string_view::npos) {
      std::string_view rest = line.substr(sep + 3);
      entries.push_back(Value{{"country", std::string(line.substr(0, sep))},
                              {"code", std::string(rest.substr(0, rest.find(" : ")))}});
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return entries;
}

std::vector<ChineseString> KWLUtility::getSortChineseArrar(const Value& entries) {
  std::vector<ChineseString> list;
  if (!entries.is_array()) return list;
  for (const Value& entry : entries) {
    ChineseString item;
    item.string = foundation::textAt(entry, "country").value_or("");
    item.code = foundation::textAt(entry, "code").value_or("");
    item.spell = spellOf(item.string);
    list.push_back(std::move(item));
  }
  std::stable_sort(list.begin(), list.end(), [](const ChineseString& a, const ChineseString& b) { return a.spell < b.spell; });
  return list;
}

Value KWLUtility::groupingWithSortedArray(const std::vector<ChineseString>& sorted) {
  Value groups = Value::array();
  std::string current;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    std::string letter = firstLetter(sorted[i]);
    if (i == 0 || letter != current) {
      groups.push_back(Value::array());
      current = letter;
    }
    groups.back().push_back(Value{{"country", sorted[i].string}, {"code", sorted[i].code}});
  }
  return groups;
}

std::vector<std::string> KWLUtility::indexArray(const std::vector<ChineseString>& sorted) {
  std::vector<std::string> index;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    std::string letter = firstLetter(sorted[i]);
    if (i == 0 || letter != firstLetter(sorted[i - 1])) index.push_back(letter);
  }
  return index;
}

void KWLUtility::getSortedCountryCode(
    const std::function<void(const Value& groups, const std::vector<std::string>& index)>& block) {
  if (!block) return;
  auto sorted = getSortChineseArrar(getCountryCodes());
  block(groupingWithSortedArray(sorted), indexArray(sorted));
}

const std::map<std::string, std::string>& KWLUtility::getCodesDictionary() {
  // ITU-T E.164 country codes by ISO 3166-1 alpha-2 region.
  static const std::map<std::string, std::string> codes{
      {"IL", "972"}, {"AF", "93"}, {"AL", "355"}, {"DZ", "213"}, {"AS", "1"}, {"AD", "376"}, {"AO", "244"},
      {"AI", "1"}, {"AG", "1"}, {"AR", "54"}, {"AM", "374"}, {"AW", "297"}, {"AU", "61"}, {"AT", "43"},
      {"AZ", "994"}, {"BS", "1"}, {"BH", "973"}, {"BD", "880"}, {"BB", "1"}, {"BY", "375"}, {"BE", "32"},
      {"BZ", "501"}, {"BJ", "229"}, {"BM", "1"}, {"BT", "975"}, {"BA", "387"}, {"BW", "267"}, {"BR", "55"},
      {"IO", "246"}, {"BG", "359"}, {"BF", "226"}, {"BI", "257"}, {"KH", "855"}, {"CM", "237"}, {"CA", "1"},
      {"CV", "238"}, {"KY", "345"}, {"CF", "236"}, {"TD", "235"}, {"CL", "56"}, {"CN", "86"}, {"CX", "61"},
      {"CO", "57"}, {"KM", "269"}, {"CG", "242"}, {"CK", "682"}, {"CR", "506"}, {"HR", "385"}, {"CU", "53"},
      {"CY", "357"}, {"CZ", "420"}, {"DK", "45"}, {"DJ", "253"}, {"DM", "1"}, {"DO", "1"}, {"EC", "593"},
      {"EG", "20"}, {"SV", "503"}, {"GQ", "240"}, {"ER", "291"}, {"EE", "372"}, {"ET", "251"}, {"FO", "298"},
      {"FJ", "679"}, {"FI", "358"}, {"FR", "33"}, {"GF", "594"}, {"PF", "689"}, {"GA", "241"}, {"GM", "220"},
      {"GE", "995"}, {"DE", "49"}, {"GH", "233"}, {"GI", "350"}, {"GR", "30"}, {"GL", "299"}, {"GD", "1"},
      {"GP", "590"}, {"GU", "1"}, {"GT", "502"}, {"GN", "224"}, {"GW", "245"}, {"GY", "592"}, {"HT", "509"},
      {"HN", "504"}, {"HU", "36"}, {"IS", "354"}, {"IN", "91"}, {"ID", "62"}, {"IQ", "964"}, {"IE", "353"},
      {"IT", "39"}, {"JM", "1"}, {"JP", "81"}, {"JO", "962"}, {"KZ", "7"}, {"KE", "254"}, {"KI", "686"},
      {"KW", "965"}, {"KG", "996"}, {"LV", "371"}, {"LB", "961"}, {"LS", "266"}, {"LR", "231"},
      {"LI", "423"}, {"LT", "370"}, {"LU", "352"}, {"MG", "261"}, {"MW", "265"}, {"MY", "60"}, {"MV", "960"},
      {"ML", "223"}, {"MT", "356"}, {"MH", "692"}, {"MQ", "596"}, {"MR", "222"}, {"MU", "230"},
      {"YT", "262"}, {"MX", "52"}, {"MC", "377"}, {"MN", "976"}, {"ME", "382"}, {"MS", "1"}, {"MA", "212"},
      {"MM", "95"}, {"NA", "264"}, {"NR", "674"}, {"NP", "977"}, {"NL", "31"}, {"NC", "687"}, {"NZ", "64"},
      {"NI", "505"}, {"NE", "227"}, {"NG", "234"}, {"NU", "683"}, {"NF", "672"}, {"MP", "1"}, {"NO", "47"},
      {"OM", "968"}, {"PK", "92"}, {"PW", "680"}, {"PA", "507"}, {"PG", "675"}, {"PY", "595"}, {"PE", "51"},
      {"PH", "63"}, {"PL", "48"}, {"PT", "351"}, {"PR", "1"}, {"QA", "974"}, {"RO", "40"}, {"RW", "250"},
      {"WS", "685"}, {"SM", "378"}, {"SA", "966"}, {"SN", "221"}, {"RS", "381"}, {"SC", "248"},
      {"SL", "232"}, {"SG", "65"}, {"SK", "421"}, {"SI", "386"}, {"SB", "677"}, {"ZA", "27"}, {"GS", "500"},
      {"ES", "34"}, {"LK", "94"}, {"SD", "249"}, {"SR", "597"}, {"SZ", "268"}, {"SE", "46"}, {"CH", "41"},
      {"TJ", "992"}, {"TH", "66"}, {"TG", "228"}, {"TK", "690"}, {"TO", "676"}, {"TT", "1"}, {"TN", "216"},
      {"TR", "90"}, {"TM", "993"}, {"TC", "1"}, {"TV", "688"}, {"UG", "256"}, {"UA", "380"}, {"AE", "971"},
      {"GB", "44"}, {"US", "1"}, {"UY", "598"}, {"UZ", "998"}, {"VU", "678"}, {"WF", "681"}, {"YE", "967"},
      {"ZM", "260"}, {"ZW", "263"}, {"BO", "591"}, {"BN", "673"}, {"CC", "61"}, {"CD", "243"}, {"CI", "225"},
      {"FK", "500"}, {"GG", "44"}, {"VA", "379"}, {"HK", "852"}, {"IR", "98"}, {"IM", "44"}, {"JE", "44"},
      {"KP", "850"}, {"KR", "82"}, {"LA", "856"}, {"LY", "218"}, {"MO", "853"}, {"MK", "389"}, {"FM", "691"},
      {"MD", "373"}, {"MZ", "258"}, {"PS", "970"}, {"PN", "64"}, {"RE", "262"}, {"RU", "7"}, {"BL", "590"},
      {"SH", "290"}, {"KN", "1"}, {"LC", "1"}, {"MF", "590"}, {"PM", "508"}, {"VC", "1"}, {"ST", "239"},
      {"SO", "252"}, {"SJ", "47"}, {"SY", "963"}, {"TW", "886"}, {"TZ", "255"}, {"TL", "670"}, {"VE", "58"},
      {"VN", "84"}, {"VG", "1"}, {"VI", "1"}};
  return codes;
}

std::optional<Value> KWLUtility::getLocaleCountryCode() {
  const auto& codes = getCodesDictionary();
  auto it = codes.find(kwl_currentRegionCode());
  if (it == codes.end()) return std::nullopt;
  for (const Value& entry : getCountryCodes()) {
    if (foundation::textAt(entry, "code") == it->second) return entry;
  }
  return std::nullopt;
}

std::string KWLUtility::filterNumber(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}
