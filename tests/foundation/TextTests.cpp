/*
 * Pins down what the foundation text helpers return: Base64, HMAC-SHA256, UTF-16 indexing, case
 * folding, and number and date formatting. Many tests walk a table of inputs and expected results,
 * with SCOPED_TRACE naming the row when a check fails. Codecs and formatters are run in both
 * directions, and text that cannot be read is expected to give std::nullopt instead of a partial
 * value. For each formatter class one test shares a const object between threads through onThreads
 * and counts mismatches in an atomic, which is read once the threads have joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Hmac.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/TextCompare.h"
#include "platform/foundation/Utf16.h"

using namespace foundation;

namespace {

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// Takes ints so that values such as 0xff can stand in the braces without a narrowing error where
// char is signed. Appending byte by byte keeps a 0x00, which a C string would end at.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Counts from the 1970 epoch, and negative values are fine: atMs(-1) is the last millisecond of
// 1969.
WallTime atMs(std::int64_t ms) { return WallTime(std::chrono::milliseconds(ms)); }

// Runs `body(thread, iteration)` on several threads at once.
template <class Body>
void onThreads(int threads, int iterations, Body body) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    // Captures by copy because `t` changes while earlier threads are already running. The copied
    // body is const inside this lambda, so it has to be callable as const; whatever the body
    // itself captured by reference is still shared between the threads.
    pool.emplace_back([=] {
      for (int i = 0; i < iterations; ++i) body(t, i);
    });
  }
  // Joining before the return keeps the caller's captured locals alive for the workers and lets
  // the caller read its counter afterwards. Destroying a thread that is still joinable would end
  // the process.
  for (auto& th : pool) th.join();
}

}  // namespace

// ---- Base64 ----

TEST(Base64Test, EncodesAndDecodesTheRfc4648Vectors) {
  // The rows pass through the three padding cases twice: one leftover byte gives "==", two give
  // "=", none gives no padding. "fo" is 16 bits, so it needs three characters and one "=".
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : rows) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(base64Encode(plain), encoded);
    EXPECT_EQ(base64Decode(encoded), plain);
  }
}

TEST(Base64Test, RoundTripsEveryByteWithoutLineBreaksAndRejectsJunk) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // 512 bytes encode to 171 groups of four, 684 characters. That is well past the 64 or 76 columns
  // at which some encoders wrap, so an inserted line break would show up here.
  const std::string encoded = base64Encode(all + all);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(base64Decode(encoded), all + all);

  // In order: a character outside the alphabet after a complete group, data after the padding, a
  // lone character that carries just 6 bits, and a byte above ASCII. The whole text must be
  // refused, even where a valid prefix could be decoded.
  for (const char* junk : {"Zm9v!", "Zg==Zg", "Z", "Zm9v\x80"}) {
    SCOPED_TRACE(junk);
    EXPECT_EQ(base64Decode(junk), std::nullopt);
  }
}

// ---- HMAC-SHA256 ----

TEST(HmacTest, MatchesRfc4231TestCases) {
  struct Row {
    const char* name;
    std::string key;
    std::string message;
    const char* hex;
  };
  std::string key4;
  for (int i = 1; i <= 25; ++i) key4 += static_cast<char>(i);
  // SHA-256 works on 64-byte blocks, so the 131-byte keys of cases 6 and 7 have to be hashed down
  // to 32 bytes before use, while the shorter keys are padded with zeros. Case 5 of the RFC is
  // about a truncated MAC; the rows here compare the full one.
  const Row rows[] = {
      {"1", repeat('\x0b', 20), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", repeat('\xaa', 20), repeat('\xdd', 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", key4, repeat('\xcd', 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"6", repeat('\xaa', 131), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", repeat('\xaa', 131),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
       "to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("test case ") + row.name);
    const std::string mac = hmacSha256(row.key, row.message);
    // The MAC comes back as raw bytes. A hex string would have 64 characters, and hexEncode would
    // then encode it a second time.
    EXPECT_EQ(mac.size(), 32u);
    EXPECT_EQ(hexEncode(mac), row.hex);
  }
}

TEST(HmacTest, EmptyKeyAndMessageAreValidInput) {
  // HMAC-SHA256("", "") is a fixed, published value.
  EXPECT_EQ(hexEncode(hmacSha256("", "")), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  // Each byte must give two lower-case digits: 0x00 keeps its leading zero, and 0x80 and 0xff must
  // not be sign-extended where char is signed.
  EXPECT_EQ(hexEncode(bytes({0x00, 0x7f, 0x80, 0xff})), "007f80ff");
}

// ---- UTF-16 ----

TEST(Utf16Test, CountsUnitsLikeThePlatform) {
  // A code point below U+10000 counts one unit and a higher one two, so the family is 3 x 2 + 2 x
  // 1 = 8. In the ill-formed rows the count depends on how far a sequence was valid: e4 b8 is a
  // proper start and counts once, but a0 may not follow ed, so ed a0 80 counts three times.
  const std::pair<std::string, std::size_t> rows[] = {
      {"", 0},
      {"abc", 3},
      {"中文直播", 4},
      {"😀", 2},
      {"👨‍👩‍👧", 8},        // three people joined by two zero-width joiners
      {"🇨🇳", 4},         // a flag is two regional indicators
      {"a中😀b", 5},
      {"e\u0301", 2},     // combining accent is its own unit
      {"\xff", 1},        // invalid byte counts as one replacement character
      {"a\xe4\xb8", 2},   // truncated 中: one replacement for the cut sequence
      {"\xed\xa0\x80", 3},  // an encoded surrogate is three ill-formed bytes
      {"\xc0\xaf", 2},      // overlong form
      {"\xf0\x9f\x98", 1},  // truncated emoji
  };
  for (const auto& [text, units] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(utf16Length(text), units);
  }
}

TEST(Utf16Test, ConvertsIndexesWithoutSplittingCodePoints) {
  const std::string text = "a中😀b";  // bytes: a 0, 中 1-3, 😀 4-7, b 8; units: a 0, 中 1, 😀 2-3, b 4
  // Unit 3 is the second half of 😀 and goes back to byte 4, where the character starts. Unit 99 is
  // past the end and is clamped to 9, the size in bytes.
  const std::pair<std::size_t, std::size_t> unitToByte[] = {{0, 0}, {1, 1}, {2, 4}, {3, 4}, {4, 8}, {5, 9}, {99, 9}};
  for (const auto& [unit, byte] : unitToByte) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(utf8OffsetForUtf16Index(text, unit), byte);
  }
  // The same rule in the other direction: byte 2 lies inside 中 and gives its unit 1, byte 6 lies
  // inside 😀 and gives unit 2, and 99 is clamped to the 5 units of the text.
  const std::pair<std::size_t, std::size_t> byteToUnit[] = {{0, 0}, {1, 1}, {2, 1}, {4, 2}, {6, 2}, {8, 4}, {9, 5}, {99, 5}};
  for (const auto& [byte, unit] : byteToUnit) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(utf16IndexForUtf8Offset(text, byte), unit);
  }

  // Adding this to a location wraps around: 4 + kHuge is 3, an end before the start. The length
  // therefore has to be clamped against what is left of the text, not added first.
  constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  struct RangeRow {
    TextRange utf16;
    TextRange utf8;
  };
  // A range that is not empty rounds its start down and its end up. For {2, 1} the end is unit 3,
  // inside 😀; rounded down like a single index it would give the empty {4, 0} instead of {4, 4}.
  const RangeRow ranges[] = {
      {{1, 1}, {1, 3}},      // 中
      {{3, 1}, {4, 4}},      // second half of 😀 widens to all of it
      {{2, 1}, {4, 4}},      // first half too
      {{3, 0}, {4, 0}},      // an insertion point inside 😀 moves before it and stays empty
      {{4, kHuge}, {8, 1}},  // length past the end is clamped without overflow
      {{10, 5}, {9, 0}},     // wholly past the end
  };
  for (const auto& row : ranges) {
    SCOPED_TRACE(testing::Message() << row.utf16.location << "+" << row.utf16.length);
    EXPECT_EQ(utf8RangeForUtf16Range(text, row.utf16), row.utf8);
  }
  // Byte ranges widen in the same way: byte 2 alone covers all of 中, and byte 5 alone covers both
  // units of 😀.
  EXPECT_EQ(utf16RangeForUtf8Range(text, {2, 1}), (TextRange{1, 1}));
  EXPECT_EQ(utf16RangeForUtf8Range(text, {5, 1}), (TextRange{2, 2}));
  EXPECT_EQ(utf16RangeForUtf8Range(text, {0, kHuge}), (TextRange{0, 5}));
}

TEST(Utf16Test, SubstringAndReplaceEditByUtf16Ranges) {
  struct Row {
    std::string text;
    std::size_t location, length;
    std::string replacement;
    std::string substring;  // utf16Substring(text, location, length)
    std::string replaced;   // utf16Replace(text, location, length, replacement)
  };
  // The literals with \xff are split in two because a hex escape takes in all hex digits that
  // follow, so "\xffb" would be read as one oversized value. In that row the bad byte counts as
  // unit 1, which puts "b" at unit 2, and the result keeps the byte itself, not a replacement
  // character.
  const Row rows[] = {
      {"你好世界", 2, 2, "朋友", "世界", "你好朋友"},
      {"hello", 5, 0, " world", "", "hello world"},              // typing at the end
      {"a😀b", 1, 1, "", "😀", "ab"},                           // deleting half an emoji deletes it
      {"a😀b", 2, 0, "X", "", "aX😀b"},                          // typing inside an emoji goes before it
      {"👨‍👩‍👧", 0, 2, "", "👨", "\u200d👩\u200d👧"},              // ZWJ sequences edit per code point
      {"🇨🇳🇺🇸", 4, 4, "🇯🇵", "🇺🇸", "🇨🇳🇯🇵"},
      {"abc", 10, 5, "d", "", "abcd"},                           // past the end: appended
      {"a\xff" "b", 2, 1, "c", "b", "a\xff" "c"},                // invalid bytes kept as they are
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " @" + std::to_string(row.location) + "+" + std::to_string(row.length));
    // Both calls get the same location and length, so the substring has to be exactly the text
    // that the replacement takes out.
    EXPECT_EQ(utf16Substring(row.text, row.location, row.length), row.substring);
    EXPECT_EQ(utf16Replace(row.text, row.location, row.length, row.replacement), row.replaced);
  }
}

// ---- Case-insensitive comparison ----

TEST(TextCompareTest, ContainsIgnoringCaseWithFullFolding) {
  struct Row {
    const char* haystack;
    const char* needle;
    bool found;
  };
  // Full folding can change the length, so both sides have to be folded before the search:
  // "straße" becomes "strasse", and "SS" is then found inside "Straße". An empty needle gives
  // false, unlike std::string::find, which reports it at position 0.
  const Row rows[] = {
      {"Hello World", "WORLD", true},
      {"STRASSE", "straße", true},   // ß folds to ss
      {"Straße", "SS", true},
      {"ΣΊΣΥΦΟΣ", "σίσυφος", true},  // final sigma folds like sigma
      {"ﬁle", "FILE", true},         // ligature folds to two letters
      {"直播间", "直播", true},
      {"直播间", "主播", false},
      {"Hello", "world", false},
      {"abc", "", false},            // an empty needle is never found
      {"", "", false},
      {"", "a", false},
      {"a\xff", "\xff", true},       // invalid bytes compare as replacement characters
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.haystack) + " / " + row.needle);
    EXPECT_EQ(containsCaseInsensitive(row.haystack, row.needle), row.found);
  }
}

TEST(TextCompareTest, ComparesIgnoringCaseInCodePointOrder) {
  EXPECT_EQ(caseInsensitiveCompare("abc", "ABC"), std::weak_ordering::equivalent);
  EXPECT_EQ(caseInsensitiveCompare("Straße", "STRASSE"), std::weak_ordering::equivalent);
  // Folding comes before ordering: by raw bytes "B" (0x42) would sort before "a" (0x61).
  EXPECT_EQ(caseInsensitiveCompare("a", "B"), std::weak_ordering::less);
  EXPECT_EQ(caseInsensitiveCompare("b", "A"), std::weak_ordering::greater);
  // U+FF5A sorts before U+1F600 by code point, after it by UTF-16 unit.
  EXPECT_EQ(caseInsensitiveCompare("ｚ", "😀"), std::weak_ordering::less);
  EXPECT_EQ(caseFold("ÀB Straße"), "àb strasse");
}

// ---- Numbers ----

TEST(NumberFormatterTest, GroupsIntegersInThrees) {
  const NumberFormatter comma;  // grouping on, no fraction digits
  // The largest int64 must keep all its digits. Passed through a double it would become
  // 9,223,372,036,854,775,808, one too many.
  const std::pair<std::int64_t, const char*> rows[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {-1234, "-1,234"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
  };
  for (const auto& [value, text] : rows) EXPECT_EQ(comma.format(value), text);
  // Both values are ties, and each goes to the even neighbour: 1234.5 down to 1234, 1235.5 up to
  // 1236. Rounding halves up would give 1,235 for the first.
  EXPECT_EQ(comma.format(1234.5), "1,234");  // half-even by default
  EXPECT_EQ(comma.format(1235.5), "1,236");

  const NumberFormatter plain({.grouping = Grouping::Off});
  EXPECT_EQ(plain.format(std::int64_t{20160301123456}), "20160301123456");
}

TEST(NumberFormatterTest, FormatsFractionDigitsAndRoundingModes) {
  struct Row {
    NumberFormatOptions options;
    double value;
    const char* text;
  };
  const NumberFormatOptions upToTwoUp{.maximumFractionDigits = 2, .roundingMode = RoundingMode::Up};
  const NumberFormatOptions exactlyTwo{.minimumFractionDigits = 2, .maximumFractionDigits = 2};
  // Rounding has to work on the shortest decimal form of the double, not on its binary value. 0.1
  // is stored slightly above 0.1, so Up on the binary value would give "0.11"; 2.675 is stored
  // slightly below, so it would give "2.67". As a decimal, 2.675 is a tie and goes to the even
  // 2.68. With no minimum set, trailing zeros drop: 1234567.891 rounds up to .90 and prints as
  // ".9".
  const Row rows[] = {
      {upToTwoUp, 1234.561, "1,234.57"},
      {upToTwoUp, 1.001, "1.01"},        // up means away from zero, decided on the decimal value
      {upToTwoUp, -1.001, "-1.01"},
      {upToTwoUp, 2.0, "2"},
      {upToTwoUp, 0.1, "0.1"},
      {upToTwoUp, 1234567.891, "1,234,567.9"},
      {exactlyTwo, 3.5, "3.50"},
      {exactlyTwo, 0.0, "0.00"},
      {exactlyTwo, 2.675, "2.68"},       // 2.675 is the decimal the number was written as
      {{.locale = "de_DE", .maximumFractionDigits = 1}, 1234567.5, "1.234.567,5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(NumberFormatter(row.options).format(row.value), row.text);
  }
}

TEST(NumberFormatterTest, ParsesWholeTextsOnly) {
  const NumberFormatter comma;
  // Blanks around a number are accepted, but any other leftover refuses the whole text, so "12abc"
  // is not 12. The fraction digits limit output, not input: this formatter prints none, yet it
  // reads "-3.25" in full.
  const std::pair<const char*, std::optional<double>> rows[] = {
      {"1,234,567", 1234567.0}, {"1234", 1234.0},   {" 42 ", 42.0},        {"-3.25", -3.25},
      {"", std::nullopt},       {"   ", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt},
      {"1.2.3", std::nullopt},  {"NaN", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto& [text, value] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(comma.parse(text), value);
  }
  // With grouping off the comma is a foreign character, and the text is refused instead of being
  // read as 1.
  EXPECT_EQ(NumberFormatter({.grouping = Grouping::Off}).parse("1,234"), std::nullopt);
  EXPECT_EQ(NumberFormatter({.locale = "de_DE"}).parse("1.234,5"), 1234.5);

  // This value has no exact double, so parseInteger cannot go through one. A fraction is refused,
  // not cut off, and a number beyond int64 gives nullopt, not the nearest limit.
  EXPECT_EQ(comma.parseInteger("9,223,372,036,854,775,807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(comma.parseInteger("-17"), -17);
  EXPECT_EQ(comma.parseInteger("1.5"), std::nullopt);
  EXPECT_EQ(comma.parseInteger("99999999999999999999"), std::nullopt);
}

TEST(NumberFormatterTest, OneFormatterServesManyThreads) {
  const NumberFormatter formatter({.maximumFractionDigits = 2});
  std::atomic<int> wrong{0};
  onThreads(4, 500, [&](int t, int i) {
    // Each thread has its own range of numbers (thread 2 at iteration 7 uses 3000007), so text
    // mixed up between threads reads back as a wrong value.
    const std::int64_t n = 1000000 * (t + 1) + i;
    const std::string text = formatter.format(n);
    if (formatter.parseInteger(text) != n) ++wrong;
    // A quarter is exact in binary and fits in two fraction digits, so the round trip can be
    // compared with plain equality.
    if (formatter.parse(formatter.format(n + 0.25)) != n + 0.25) ++wrong;
  });
  EXPECT_EQ(wrong, 0);
}

// ---- Dates ----

namespace {
// xxx writes the offset in digits even for UTC, as +00:00.
constexpr const char* kServerPattern = "yyyy-MM-dd'T'HH:mm:ss.SSSxxx";
// The quoted 'Z' is plain text and not an offset field, so the formatter's zone has to be UTC; in
// another zone the local time would be labelled Z.
constexpr const char* kUtcWritePattern = "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'";
// ZZZZZ writes Z for a zero offset and digits such as +08:00 for others.
constexpr const char* kReportPattern = "yyyy-MM-dd'T'HH:mm:ssZZZZZ";
// 2016-03-01T12:34:56.789+08:00
constexpr std::int64_t kInstantMs = 1456806896789;
}  // namespace

TEST(DateFormatterTest, FormatsAndParsesServerPatternsBothWays) {
  struct Row {
    const char* pattern;
    const char* zone;
    std::int64_t ms;
    const char* text;
  };
  // The report pattern has no millisecond field, so its rows take 789 off the instant; otherwise
  // the parsed value could not equal the one formatted. The New York row also crosses midnight
  // back into the leap day.
  const Row rows[] = {
      {kServerPattern, "Asia/Shanghai", kInstantMs, "2016-03-01T12:34:56.789+08:00"},
      {kServerPattern, "UTC", kInstantMs, "2016-03-01T04:34:56.789+00:00"},
      {kServerPattern, "America/New_York", kInstantMs, "2016-02-29T23:34:56.789-05:00"},
      {kUtcWritePattern, "UTC", kInstantMs, "2016-03-01T04:34:56.789Z"},
      {kUtcWritePattern, "UTC", -1, "1969-12-31T23:59:59.999Z"},  // before 1970 rounds down
      {kReportPattern, "UTC", kInstantMs - 789, "2016-03-01T04:34:56Z"},
      {kReportPattern, "Asia/Shanghai", kInstantMs - 789, "2016-03-01T12:34:56+08:00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " " + row.zone + " " + row.text);
    const DateFormatter formatter(row.pattern, row.zone);
    EXPECT_EQ(formatter.format(atMs(row.ms)), row.text);
    EXPECT_EQ(formatter.parse(row.text), atMs(row.ms));
  }

  // Any zone reads the offset written in the text; milliseconds are kept.
  for (const char* zone : {"UTC", "Asia/Shanghai", DateFormatter::kLocalTimeZone}) {
    SCOPED_TRACE(zone);
    const DateFormatter server(kServerPattern, zone);
    EXPECT_EQ(server.parse("2016-03-01T12:34:56.789+08:00"), atMs(kInstantMs));
    EXPECT_EQ(server.parse("2016-03-01T04:34:56.789+00:00"), atMs(kInstantMs));
  }
  // ZZZZZ also reads a numeric offset, and that offset wins over the formatter's UTC zone:
  // 12:34:56+08:00 is 04:34:56 UTC.
  EXPECT_EQ(DateFormatter(kReportPattern, "UTC").parse("2016-03-01T12:34:56+08:00"), atMs(kInstantMs - 789));

  // Sub-millisecond parts are cut, not rounded.
  EXPECT_EQ(DateFormatter(kUtcWritePattern, "UTC").format(atMs(1000) + std::chrono::microseconds(999)),
            "1970-01-01T00:00:01.000Z");
  // The value is cut to milliseconds, so the three extra S digits are zeros: 789 prints as 789000.
  EXPECT_EQ(DateFormatter("yyyy-MM-dd'T'HH:mm:ss.SSSSSSZZZZ", "Asia/Shanghai").format(atMs(kInstantMs)),
            "2016-03-01T12:34:56.789000GMT+08:00");
}

TEST(DateFormatterTest, RejectsTextThatDoesNotMatchThePattern) {
  // Parsing has to be strict and use up the whole text. A lenient calendar would roll 30 February
  // 2016 over to 1 March and hour 25 into the next day. Unlike NumberFormatter, even a leading
  // blank is refused.
  const DateFormatter server(kServerPattern, "UTC");
  for (const char* text : {
           "",
           "garbage",
           "2016-03-01T12:34:56+08:00",         // no milliseconds
           "2016-03-01 12:34:56.789+08:00",     // space for 'T'
           "2016-03-01T12:34:56.789",           // no offset
           "2016-13-01T12:34:56.789+08:00",     // month 13
           "2016-02-30T12:34:56.789+08:00",     // no such day
           "2016-03-01T25:34:56.789+08:00",     // hour 25
           "2016-03-01T12:34:56.789+08:00 x",   // trailing text
           " 2016-03-01T12:34:56.789+08:00",    // leading space
           "2016-03-01T12:34:56.0022222222222222222222222222222222222222+08:00",  // a digit run ICU divides by zero on
           "2016-03-01T12:34:56.789012345678901234567+08:00",                   // 21 fraction digits
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(server.parse(text), std::nullopt);
  }
  // The quoted 'Z' matches just that letter, so +00:00 is refused although it means the same
  // offset.
  EXPECT_EQ(DateFormatter(kUtcWritePattern, "UTC").parse("2016-03-01T04:34:56.789+00:00"), std::nullopt);
}

TEST(DateFormatterTest, LocalZoneIsTheProcessZoneAndUnknownZoneFallsBackToUtc) {
  const std::int64_t seconds = kInstantMs / 1000;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // The offset is taken for this very instant and not for today, because a zone with daylight
  // saving has different offsets over the year.
  localtime_r(&t, &local);
  const long offsetMinutes = local.tm_gmtoff / 60;
  char expected[48];
  // The sign is printed apart and both parts use the absolute value. An offset of -210 minutes
  // gives "-03:30"; signed division would give -3 and -30.
  std::snprintf(expected, sizeof expected, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+',
                std::labs(offsetMinutes) / 60, std::labs(offsetMinutes) % 60);
  EXPECT_EQ(DateFormatter("xxx").format(atMs(kInstantMs)), expected);

  const DateFormatter unknown(kServerPattern, "Mars/Olympus_Mons");
  // The formatter reports the zone it really uses, so a caller can see the fallback by comparing
  // this id with the one it asked for.
  EXPECT_EQ(unknown.timeZoneId(), "UTC");
  EXPECT_EQ(unknown.format(atMs(kInstantMs)), "2016-03-01T04:34:56.789+00:00");
}

TEST(DateFormatterTest, OneFormatterServesManyThreads) {
  const DateFormatter server(kServerPattern, "Asia/Shanghai");
  std::atomic<int> wrong{0};
  onThreads(4, 300, [&](int t, int i) {
    // Each step is a day plus 123 ms, so date, time and milliseconds all change. Threads start
    // 1000 steps apart and use 300, so no instant repeats. The largest offset is 3299 x 86,400,123
    // ms, far beyond 32 bits, hence the LL.
    const WallTime when = atMs(kInstantMs + (t * 1000 + i) * 86'400'123LL);
    if (server.parse(server.format(when)) != when) ++wrong;
  });
  EXPECT_EQ(wrong, 0);
}
