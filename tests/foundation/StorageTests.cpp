/*
 * Exercises storage against real files: preferences, keychain, property lists, atomic writes and
 * folder sizes, and then the lookup and parsing of JSON values. A relaunch replaces the live
 * preference and keychain objects, so what a test reads afterwards has to come from disk.
 * Preferences are therefore synchronized before a relaunch, while keychain changes must last with
 * no separate save. The ValueTest cases use neither the fixture nor any file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "tests/support/TestEnvironment.h"

using namespace foundation;

namespace {
class StorageTest : public kwltest::FoundationTest {
 protected:
  // Collects log lines for the life of the test.
  void SetUp() override {
    setLogSink([this](LogLevel, std::string_view c, std::string_view m) {
      logs.push_back(std::string(c) + ": " + std::string(m));
    });
  }
  // The sink captures this fixture, so it must be cleared before the fixture and its logs are
  // destroyed.
  void TearDown() override { setLogSink(nullptr); }
  std::vector<std::string> logs;
};
}  // namespace

TEST_F(StorageTest, UserDefaultsKeepAbsentFalseAndZeroApartAcrossRelaunch) {
  auto& d = UserDefaults::standard();
  d.setBool("flagFalse", false);
  d.setInteger("zero", 0);
  d.setInteger("big", -1234567890123LL);
  d.setReal("ratio", 0.25);
  d.setString("name", "直播");
  // The explicit length matters: the data starts with a NUL, so a plain literal would give an
  // empty string.
  d.setData("blob", std::string("\x00\x01\xff", 3));
  d.set("list", Value::array({1, "two", true}));
  d.set("dict", Value{{"a", 1}, {"b", Value{{"c", "d"}}}});
  ASSERT_TRUE(d.synchronize());

  dataRoot().relaunch();
  auto& r = UserDefaults::standard();
  // A different address shows that a new object answers the reads below. From here on only the
  // address of d is used.
  ASSERT_NE(&r, &d);
  EXPECT_FALSE(r.hasKey("missing"));
  EXPECT_FALSE(r.object("missing").has_value());
  ASSERT_TRUE(r.object("flagFalse").has_value());
  // The stored kind is checked as well, because a bare false from boolean would not show that
  // anything had been saved.
  EXPECT_TRUE(r.object("flagFalse")->is_boolean());
  EXPECT_FALSE(r.boolean("flagFalse"));
  ASSERT_TRUE(r.object("zero").has_value());
  EXPECT_TRUE(r.object("zero")->is_number_integer());
  EXPECT_EQ(r.integer("big"), -1234567890123LL);
  EXPECT_DOUBLE_EQ(r.real("ratio"), 0.25);
  EXPECT_EQ(r.string("name"), "直播");
  EXPECT_EQ(r.data("blob"), std::string("\x00\x01\xff", 3));
  EXPECT_EQ(*r.list("list"), Value::array({1, "two", true}));
  EXPECT_EQ(r.dictionary("dict")->at("b").at("c"), "d");
  // A value of another kind counts as absent: the array is not turned into a dictionary.
  EXPECT_FALSE(r.dictionary("list").has_value());
  // Reals read as integers are truncated; one beyond the 64-bit range saturates.
  for (const auto& [real, integer] : std::vector<std::pair<double, std::int64_t>>{
           {2.9, 2}, {-2.9, -2}, {1e149, INT64_MAX}, {-1e149, INT64_MIN}}) {
    r.setReal("real", real);
    EXPECT_EQ(r.integer("real"), integer) << real;
  }

  r.set("name", nullptr);  // nil removes
  r.remove("zero");
  // The second relaunch proves that the removals reached the disk, not just memory, and that an
  // untouched key stayed.
  ASSERT_TRUE(r.synchronize());
  dataRoot().relaunch();
  EXPECT_FALSE(UserDefaults::standard().hasKey("name"));
  EXPECT_FALSE(UserDefaults::standard().hasKey("zero"));
  EXPECT_TRUE(UserDefaults::standard().hasKey("flagFalse"));
}

TEST_F(StorageTest, CorruptPreferencesAndKeychainAreMovedAsideAndStartEmpty) {
  const std::string prefs = UserDefaults::standard().path();
  const std::string keys = Keychain::shared().path();
  ASSERT_TRUE(writeFileAtomically(prefs, "<plist><dict><key>x</key>"));  // cut off
  ASSERT_TRUE(writeFileAtomically(keys, "garbage\x01\x02", 0600));
  // The paths above came from objects that already existed, so the damaged files are only read
  // once the relaunch has replaced those objects.
  dataRoot().relaunch();

  EXPECT_TRUE(UserDefaults::standard().keys().empty());
  EXPECT_FALSE(Keychain::shared().password("svc", "acct"));
  EXPECT_TRUE(fileExists(prefs + ".corrupt-1"));
  EXPECT_TRUE(fileExists(keys + ".corrupt-1"));
  ASSERT_EQ(logs.size(), 2u);
  // One line is logged for each damaged file, preferences first, and it must contain that file's
  // path.
  EXPECT_NE(logs[0].find(prefs), std::string::npos);
  EXPECT_NE(logs[1].find(keys), std::string::npos);

  UserDefaults::standard().setString("k", "v");  // still usable
  EXPECT_TRUE(UserDefaults::standard().synchronize());
}

TEST_F(StorageTest, KeychainIsPrivateAndSurvivesRelaunch) {
  ASSERT_TRUE(Keychain::shared().setPassword("kwl", "KWLAcountName", "device-uuid"));
  // The length of 3 keeps the NUL inside the password. Without it the string would end after "s"
  // and the test would not cover binary secrets.
  ASSERT_TRUE(Keychain::shared().setPassword("kwl", "session", std::string("s\0k", 3)));
  struct stat st;
  ASSERT_EQ(stat(Keychain::shared().path().c_str(), &st), 0);
  // The mask leaves only the permission bits; 0600 lets the owner read and write and gives nobody
  // else access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  dataRoot().relaunch();
  EXPECT_EQ(Keychain::shared().password("kwl", "KWLAcountName"), "device-uuid");
  EXPECT_EQ(Keychain::shared().password("kwl", "session"), std::string("s\0k", 3));
  ASSERT_TRUE(Keychain::shared().removePassword("kwl", "session"));
  dataRoot().relaunch();
  EXPECT_FALSE(Keychain::shared().password("kwl", "session"));
  // Both entries share the service "kwl", so removal has to match the account too and leave this
  // one in place.
  EXPECT_TRUE(Keychain::shared().password("kwl", "KWLAcountName"));
}

TEST_F(StorageTest, PropertyListRoundTripKeepsEveryKind) {
  Value v = {
      {"text", "文字"},      {"int", -42},         {"bigint", 9000000000LL}, {"real", 1.5},
      {"yes", true},         {"no", false},        {"data", dataValue("\x01\x02")},
      {"date", plistDate(1456806896.0)},           {"list", Value::array({1, 2.5, "x"})},
      {"dict", {{"nested", {{"deep", 1}}}}},       {"empty", Value::object()},
  };
  const std::string path = joinPath(dataRoot().path(), "Documents/kvs.plist");
  ASSERT_TRUE(writePropertyList(path, v));
  auto back = readPropertyList(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, v);
  // Kinds are checked besides equality, so -42 must come back as an integer and not as -42.0.
  EXPECT_TRUE(back->at("int").is_number_integer());
  EXPECT_TRUE(back->at("real").is_number_float());
  EXPECT_TRUE(back->at("yes").is_boolean());
  EXPECT_TRUE(back->at("data").is_binary());
  EXPECT_DOUBLE_EQ(*plistDateSeconds(back->at("date")), 1456806896.0);
}

TEST_F(StorageTest, PropertyListNullsMissingAndBrokenFiles) {
  Value withNull = {{"a", 1}, {"b", nullptr}};
  // The null under "b" makes the whole conversion fail in this mode. With Drop the key itself
  // disappears and only "a" is written.
  EXPECT_FALSE(xmlPropertyList(withNull, PlistNulls::Fail).ok());
  auto dropped = xmlPropertyList(withNull, PlistNulls::Drop);
  ASSERT_TRUE(dropped.ok());
  EXPECT_EQ(*parsePropertyList(*dropped), (Value{{"a", 1}}));

  const std::string dir = dataRoot().path();
  // Missing, empty and foreign files all read as no value, so a caller cannot tell these cases
  // apart from the result.
  EXPECT_FALSE(readPropertyList(joinPath(dir, "missing.plist")));
  ASSERT_TRUE(writeFileAtomically(joinPath(dir, "empty.plist"), ""));
  EXPECT_FALSE(readPropertyList(joinPath(dir, "empty.plist")));
  ASSERT_TRUE(writeFileAtomically(joinPath(dir, "junk.plist"), "\x89PNG not a plist"));
  EXPECT_FALSE(readPropertyList(joinPath(dir, "junk.plist")));

  // A failed write leaves the earlier file whole.
  const std::string kvs = joinPath(dir, "kvs.plist");
  ASSERT_TRUE(writePropertyList(kvs, Value{{"KWLStartImageEnabled", true}}));
  // No null mode is passed here, and the write must refuse the null rather than drop it.
  EXPECT_FALSE(writePropertyList(kvs, withNull));
  EXPECT_EQ(*readPropertyList(kvs), (Value{{"KWLStartImageEnabled", true}}));
}

// A UTF-16 key or string holding U+0000 (which the library reads with a NUL inside, and
// aborts the process on when it hands such a key out) makes the list unreadable; the same
// list without it reads.
TEST_F(StorageTest, BinaryListsWithANulInAUtf16KeyOrStringAreRefused) {
  auto bytes = [](std::string_view hex) {
    std::string out;
    // Two hex digits make one byte, so "6b" becomes 0x6b. Testing i + 1 against the size avoids
    // the unsigned wrap that size() - 1 would have on empty text, and leaves out an odd last
    // digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
  };
  struct Row {
    const char* what;
    const char* hex;
    // Holds no value where the parser must refuse the bytes.
    std::optional<Value> expected;
  };
  const std::vector<Row> rows = {
      {"plain", "62706c6973743030d10102516b5176080b0d000000000000010100000000000000030000000000000000000000000000000f",
       Value{{"k", "v"}}},
      {"NUL in a UTF-16 key",
       "62706c6973743030d101026200e900005178080b100000000000000101000000000000000300000000000000000000000000000012",
       std::nullopt},
      {"NUL in a UTF-16 string",
       "62706c6973743030d10102516b6200e90000080b0d0000000000000101000000000000000300000000000000000000000000000012",
       std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parsePropertyList(bytes(row.hex)), row.expected) << row.what;
  }
}

// A damaged date or number (NaN here) still reads, and the list it came in can be written
// back: the date within the range a list holds, the number as absent.
TEST_F(StorageTest, DamagedDatesAndNumbersReadAndTheListCanBeSavedAgain) {
  auto binary = [](std::string_view hex) {
    std::string list;
    for (; hex.size() >= 2; hex.remove_prefix(2)) {
      list.push_back(static_cast<char>(std::stoi(std::string(hex.substr(0, 2)), nullptr, 16)));
    }
    return list;
  };
  // {"k": "v", "d": <marker> 0x7ff8000000000000}; 0x33 marks a date, 0x23 a real.
  auto listWith = [&](std::string_view marker) {
    // The marker is one byte in hex, set between two fixed halves, so the same eight bytes after
    // it are read once as a date and once as a real.
    return binary(std::string("62706c6973743030d2010203045164516b") + std::string(marker) +
                  "7ff80000000000005176080d0f111a000000000000010100000000000000050000000000000000000000000000001c");
  };

  auto date = parsePropertyList(listWith("33"));
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->at("k"), "v");
  ASSERT_TRUE(plistDateSeconds(date->at("d")).has_value());
  auto written = xmlPropertyList(*date);
  ASSERT_TRUE(written.ok());
  // The repaired date must be stable: writing it and reading it again gives the same list.
  EXPECT_EQ(parsePropertyList(*written), date);

  auto real = parsePropertyList(listWith("23"));
  ASSERT_TRUE(real.has_value());
  EXPECT_EQ(real->at("k"), "v");
  // The key stays, with null in place of the number. That is why the list is written with Drop
  // below, after which "d" is gone and "k" remains.
  EXPECT_TRUE(real->at("d").is_null());
  written = xmlPropertyList(*real, PlistNulls::Drop);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(parsePropertyList(*written), (Value{{"k", "v"}}));
}

TEST_F(StorageTest, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
  const std::string path = joinPath(dataRoot().path(), "Documents/a.txt");
  ASSERT_TRUE(writeFileAtomically(path, std::string(100000, 'a')));
  // Much shorter than the first content, so any tail left from the 100000 bytes would show in the
  // text and in the size.
  ASSERT_TRUE(writeFileAtomically(path, "short"));
  EXPECT_EQ(*readFile(path), "short");
  // Five bytes are exactly "short", so a temporary file with content left in the folder would
  // raise the sum.
  EXPECT_EQ(directorySize(joinPath(dataRoot().path(), "Documents")), 5u);
  // A temporary file of a write that died half-way is never the file itself.
  ASSERT_TRUE(writeFileAtomically(path + ".tmp-1-1", "half"));
  EXPECT_EQ(*readFile(path), "short");
}

TEST_F(StorageTest, UnwritableDataRootGivesAClearError) {
  // A regular file stands where a folder is needed, so creating anything below it fails even for a
  // user whom permissions do not stop.
  const std::string blocker = joinPath(dataRoot().path(), "file");
  ASSERT_TRUE(writeFileAtomically(blocker, "x"));
  DataRoot root;
  root.setRoot(joinPath(blocker, "root"));
  Status s = root.ensure();
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message.find(blocker), std::string::npos);

  UserDefaults defaults(joinPath(blocker, "prefs.plist"));
  // The set itself reports nothing here; the failure has to surface from synchronize, with the
  // blocking path in its message.
  defaults.setBool("x", true);
  Status w = defaults.synchronize();
  ASSERT_FALSE(w.ok());
  EXPECT_NE(w.error().message.find(blocker), std::string::npos);
}

TEST_F(StorageTest, DirectorySizeAndRecursiveRemoval) {
  const std::string caches = DataRoot::shared().caches();
  ASSERT_TRUE(writeFileAtomically(joinPath(caches, "a/b/c.bin"), std::string(1000, 'x')));
  ASSERT_TRUE(writeFileAtomically(joinPath(caches, "d.bin"), std::string(24, 'x')));
  // 1000 + 24: files in nested folders count, while the folders themselves add nothing.
  EXPECT_EQ(directorySize(caches), 1024u);
  ASSERT_TRUE(removeRecursively(joinPath(caches, "a")));
  EXPECT_EQ(directorySize(caches), 24u);
  // Removing what does not exist counts as success, so callers need not check first.
  EXPECT_TRUE(removeRecursively(joinPath(caches, "missing")));
}

TEST(ValueTest, LookupsNeverThrowAndTellNumbersFromBooleans) {
  Value v = *parseJson(R"({"data":{"user":{"id":7,"name":null,"live":true,"score":2.5}},"list":[1]})");
  EXPECT_EQ(integerAt(v, "data.user.id"), 7);
  // A null gives no text, just as an absent key would.
  EXPECT_FALSE(textAt(v, "data.user.name"));
  EXPECT_FALSE(integerAt(v, "data.user.live"));  // a boolean is not a number
  EXPECT_EQ(boolAt(v, "data.user.live"), true);
  // The real 2.5 is truncated to 2, whereas the boolean above gives no integer at all.
  EXPECT_EQ(integerAt(v, "data.user.score"), 2);
  // Path steps are object keys only: "0" does not index the array, and a step into a number or a
  // text finds nothing.
  EXPECT_FALSE(findPath(v, "list.0"));
  EXPECT_FALSE(findPath(v, "data.user.id.deeper"));
  EXPECT_FALSE(findPath(Value("text"), "a"));
  EXPECT_TRUE(isNumber(Value(1)));
  EXPECT_FALSE(isNumber(Value(true)));
  EXPECT_TRUE(isNull(safeObject(nullptr)));
  // An absent lookup becomes null instead of being skipped, so the later elements keep their
  // positions.
  Value list = Value::array({safeObject(findPath(v, "missing")), safeObject(std::optional<std::string>("x"))});
  EXPECT_EQ(list.dump(), R"([null,"x"])");
  EXPECT_FALSE(parseJson("{not json"));
}

TEST(ValueTest, BoundedParseRefusesDeepAndLargeTextBeforeBuildingIt) {
  // Wraps a 1 in the given number of levels: nested(2, "[", "]") gives [[1]].
  const auto nested = [](int levels, std::string_view open, std::string_view close) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += "1";
    for (int i = 0; i < levels; ++i) s += close;
    return s;
  };
  // A million levels would overflow the stack when the value is copied or written out.
  const std::string deep = nested(1'000'000, "[", "]");
  const auto refused = parseJsonBounded(deep);
  ASSERT_FALSE(refused);
  // The codes tell the refusals apart: 3 for nesting, 2 for size and 1 for broken syntax.
  EXPECT_EQ(refused.error().code, 3);
  // With the default limits the edge lies between these two lines: 64 levels are accepted and 65
  // refused.
  EXPECT_FALSE(parseJson(nested(65, "{\"a\":", "}")));
  EXPECT_TRUE(parseJson(nested(64, "{\"a\":", "}")));
  // Brackets inside strings, escaped quotes among them, are not nesting.
  EXPECT_TRUE(parseJson("[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]"));
  // The outer object is level 1, the array 2 and the object inside it 3. The empty object under
  // "c" only reaches 2.
  EXPECT_EQ(jsonNestingDepth(R"({"a":[1,{"b":"]]]"}],"c":{}})", 100), 3);
  // The text is valid JSON of 42 bytes, one level deep, so only the 32-byte limit can refuse it.
  const auto big = parseJsonBounded("[" + std::string(40, ' ') + "]", JsonLimits{.maxBytes = 32});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().code, 2);
  EXPECT_EQ(parseJsonBounded("{oops", {}).error().code, 1);
}
