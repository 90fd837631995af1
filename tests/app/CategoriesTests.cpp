/*
 * Checks small helpers that work on JSON-like values, text, web addresses, timers and a delayed
 * task, mostly on the edge cases where a plain call would fail. Most are pure calls compared with
 * a fixed answer. The timer test moves time on by hand and switches the main run loop's mode,
 * while the task tests run on a serial queue and pump the main loop until the worker reports its
 * end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "platform/foundation/Json.h"

#include "app/core/KWLActivityTask.h"
#include "app/core/NSData+KWLAdditions.h"
#include "app/core/NSNull+KWLAddition.h"
#include "app/core/NSObject+SafeUtil.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/core/NSTimer+KWLBlockSupport.h"
#include "app/core/NSURL+KWLAdditions.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "tests/app/AppTestSupport.h"

using foundation::Value;

namespace {
class CategoriesTest : public kwltest::AppTest {};

TEST(SafeUtilTest, ListsTolerateMissingValuesAndBadIndexes) {
  Value list = Value::array({1, "two", nullptr});
  EXPECT_EQ(kwl_safeObjectAtIndex(list, 1), Value("two"));
  // The list has three elements, so index 3 is the first one past the end.
  EXPECT_EQ(kwl_safeObjectAtIndex(list, 3), std::nullopt);
  EXPECT_EQ(kwl_safeObjectAtIndex(Value("not a list"), 0), std::nullopt);
  EXPECT_EQ(kwl_safeObjectAtIndex(list, 9, Value("ph")), Value("ph"));

  kwl_safeAddObject(list, std::nullopt);
  // Index 99 is beyond the end and the insert is dropped, not moved to the end. Index 3 below
  // equals the size and is accepted as an append.
  kwl_safeInsertObject(list, Value(0), 99);
  kwl_safeInsertObject(list, std::nullopt, 0);
  EXPECT_EQ(list.size(), 3u);
  kwl_safeInsertObject(list, Value(0), 3);
  // Adds an explicit null, unlike adding std::nullopt, which leaves the list as it was.
  kwl_safeAddNilObject(list);
  // "two" is already in the list, so this changes nothing; "three" is new and is appended.
  kwl_uniqueAddObject(list, Value("two"));
  kwl_uniqueAddObject(list, Value("three"));
  EXPECT_EQ(list, Value::array({1, "two", nullptr, 0, nullptr, "three"}));
  // Nulls count as equal to each other, so the second one goes. The first occurrence keeps its
  // place.
  EXPECT_EQ(kwl_uniqueArray(list), Value::array({1, "two", nullptr, 0, "three"}));

  Value empty;  // a missing list becomes one on the first append
  kwl_safeAddObject(empty, Value(1));
  EXPECT_EQ(empty, Value::array({1}));

  std::vector<int> v{3, 1, 3, 2, 1};
  EXPECT_EQ(kwl_uniqueArray(v), (std::vector<int>{3, 1, 2}));
  // The vector form answers with a pointer, null when the index is out of range, so callers must
  // test it before they read through it.
  EXPECT_EQ(kwl_safeObjectAtIndex(v, 5), nullptr);
  EXPECT_EQ(*kwl_safeObjectAtIndex(v, 4), 1);
}

TEST(SafeUtilTest, ShuffleKeepsTheElementsAndReachesEveryOrder) {
  Value list = Value::array({1, 2, 3});
  std::set<std::string> orders;
  // Three elements have 3! = 6 orders, and the loop stops once all have been seen. With an even
  // shuffle, the chance of missing one in 600 tries is negligible.
  for (int i = 0; i < 600 && orders.size() < 6; ++i) {
    Value shuffled = kwl_randomArray(list);
    // Sorting a copy shows that no element was lost or doubled, whatever the order.
    std::vector<int> sorted = shuffled.get<std::vector<int>>();
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int>{1, 2, 3}));
    orders.insert(shuffled.dump());
  }
  EXPECT_EQ(orders.size(), 6u);
  EXPECT_EQ(kwl_randomArray(Value::array({7})), Value::array({7}));
  EXPECT_EQ(kwl_randomArray(std::vector<int>{}), std::vector<int>{});
}

TEST(SafeUtilTest, DictionariesIgnoreMissingKeysAndValues) {
  Value d = Value::object();
  kwl_safeSetObject(d, std::nullopt, "a");
  kwl_safeSetObject(d, Value(1), std::nullopt);
  EXPECT_TRUE(d.empty());
  kwl_safeSetValue(d, Value(1), "a");
  // Stores the key with an explicit null; the next call has no key and stores nothing.
  kwl_safeSetNilObjectForKey(d, "n");
  kwl_safeSetNilValueForKey(d, std::nullopt);
  kwl_safeRemoveObjectForKey(d, std::nullopt);
  EXPECT_EQ(d, (Value{{"a", 1}, {"n", nullptr}}));
  kwl_safeRemoveObjectForKey(d, "a");
  EXPECT_EQ(d, (Value{{"n", nullptr}}));
  EXPECT_EQ(kwl_safeObject(std::optional<std::string>()), Value(nullptr));
  EXPECT_EQ(kwl_safeObject(std::optional<Value>(Value(3))), Value(3));
}

TEST(NullObjectTest, NullAndWrongTypesAnswerEmpty) {
  const Value null(nullptr);
  EXPECT_EQ(kwl_length(null), 0u);
  EXPECT_EQ(kwl_count(null), 0u);
  EXPECT_EQ(kwl_stringValue(null), "");
  EXPECT_EQ(kwl_integerValue(null), 0);
  EXPECT_FALSE(kwl_boolValue(null));
  // Length is counted in UTF-16 units: two ideographs make 2, and the emoji is a surrogate pair
  // and adds 2.
  EXPECT_EQ(kwl_length(Value("直播😀")), 4u);
  EXPECT_EQ(kwl_count(Value::array({1, 2})), 2u);
  // Reading stops at the first character that isn't a digit, so the leading 42 counts.
  EXPECT_EQ(kwl_integerValue(Value("42abc")), 42);
  // Numbers above the 64-bit signed range are held at its maximum; a plain cast of 1e30 would be
  // undefined.
  EXPECT_EQ(kwl_integerValue(Value(1e30)), INT64_MAX);
  EXPECT_EQ(kwl_integerValue(Value(std::uint64_t{18446744073709551615ULL})), INT64_MAX);
  EXPECT_TRUE(kwl_boolValue(Value("YES")));
  EXPECT_FALSE(kwl_boolValue(Value("0")));
  // Text with a non-zero number counts as true, also below zero.
  EXPECT_TRUE(kwl_boolValue(Value("-3")));
  EXPECT_EQ(kwl_stringValue(Value(12)), "12");
}

TEST(TextHelpersTest, TestsAndCleanUps) {
  EXPECT_TRUE(kwl_containsString("Beijing", "JING"));
  // An empty search text is never found, unlike with std::string::find, which finds it at 0.
  EXPECT_FALSE(kwl_containsString("Beijing", ""));
  EXPECT_FALSE(kwl_containsString("Bei", "Beijing"));
  EXPECT_EQ(kwl_telephoneWithReformat("(010) 1234-5678"), "01012345678");
  // Spaces, tabs, the ideographic space and the no-break space go from both ends, and the inner
  // space stays. Line breaks aren't trimmed, as the next check shows.
  EXPECT_EQ(kwl_trim(" \t\u3000 a b \u00a0\t"), "a b");
  EXPECT_EQ(kwl_trim("\n a \n"), "\n a \n");
  EXPECT_EQ(kwl_trim("   "), "");
  EXPECT_EQ(kwl_URLEncodedString("a b!*'();:@&=+$,/?%#[]|中~"),
            "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%7C%E4%B8%AD~");
  // Each row gives the text, then the IPv4 and the IPv6 answer. An address with a zone such as
  // %eth0 is refused, as are an octet above 255 and a short IPv4 form.
  const std::tuple<const char*, bool, bool> ips[] = {
      {"192.168.0.1", true, false}, {"::1", false, true}, {"256.1.1.1", false, false},
      {"fe80::1%eth0", false, false}, {"", false, false}, {"1.2.3", false, false}};
  for (const auto& [text, v4, v6] : ips) {
    EXPECT_EQ(kwl_isIPv4IP(text), v4) << text;
    EXPECT_EQ(kwl_isIPv6IP(text), v6) << text;
    EXPECT_EQ(kwl_isValidIP(text), v4 || v6) << text;
  }
  EXPECT_EQ(kwl_base64("abc"), "YWJj");
  EXPECT_EQ(kwl_base64("ab"), "YWI=");
  // The bytes FB FF fall on the two characters that differ between base64 alphabets, so this pins
  // the standard one with + and /, and the padding.
  EXPECT_EQ(kwl_base64(std::string("\xfb\xff", 2)), "+/8=");
}

TEST_F(CategoriesTest, QueryReadingAndStorePage) {
  using Items = std::vector<KWLQueryItem>;
  // With several equals signs the text after the last one is the value, so b=2=3 gives 3. A name
  // without one gets itself as value, repeated names stay in order, and the fragment is cut off.
  EXPECT_EQ(kwl_parseQueryItems("kwl://users/1?a=1&b=2=3&c&a=4#frag"),
            (Items{{"a", "1"}, {"b", "3"}, {"c", "c"}, {"a", "4"}}));
  EXPECT_EQ(kwl_parseQueryItems("kwl://users/1"), std::nullopt);
  // A question mark after the # belongs to the fragment, so there is no query at all.
  EXPECT_EQ(kwl_parseQueryItems("http://x/#a?b=1"), std::nullopt);
  // The first of two equal names wins, and values come back still percent-encoded.
  EXPECT_EQ(kwl_queryValueForKey("http://x/?a=1&a=2", "a"), "1");
  EXPECT_EQ(kwl_queryValueForKey("http://x/?a=%20", "a"), "%20");
  EXPECT_EQ(kwl_queryValueForKey("http://x/?a=1", "z"), "");
  EXPECT_EQ(kwl_itunesURLForItunesID("123"), "itms-apps://itunes.apple.com/app/id123");
  EXPECT_EQ(kwl_brimcastItunesURL(), "itms-apps://itunes.apple.com/app/id100000001");
  // Under another variant there is no store page, and the answer is empty instead of a wrong
  // address.
  useVariant("org.example.other");
  EXPECT_EQ(kwl_brimcastItunesURL(), std::nullopt);
}

TEST_F(CategoriesTest, CommonModeTimerFiresWhileDraggingAndDefaultOneWaits) {
  int common = 0, plain = 0, once = 0;
  auto repeating = kwl_scheduledTimerInCommonModesWithTimeInterval(1, [&] { ++common; }, true);
  auto waiting = kwl_scheduledTimerWithTimeInterval(1, [&] { ++plain; }, true);
  auto single = kwl_scheduledTimerWithTimeInterval(0.5, [&] { ++once; }, false);
  auto& loop = foundation::RunLoop::main();
  // While this mode is on top, timers of the default mode wait and those of the common modes go on
  // firing.
  loop.pushMode(foundation::RunLoopMode::Tracking);  // the user drags a list
  advanceSeconds(3);
  EXPECT_EQ(common, 3);
  EXPECT_EQ(plain, 0);
  loop.popMode();
  advanceSeconds(1);
  EXPECT_EQ(common, 4);
  // Only a lower bound: how many of the missed ticks are made up after the drag is left open.
  EXPECT_GE(plain, 1);
  // The single timer came due during the drag. It had to wait, then fired once and became invalid.
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(single->isValid());
  repeating->invalidate();
  waiting->invalidate();
  advanceSeconds(5);
  EXPECT_EQ(common, 4);
}

TEST(ActivityTaskTest, CallsTheBlockAfterTheDelayOnItsOwnThread) {
  foundation::SerialQueue queue("test.activity");
  auto task = std::make_shared<KWLActivityTask>();
  std::atomic<int> calls{0};
  std::atomic<bool> done{false};
  Value seen;
  task->setMillisecond(20);
  task->setTaskValue(Value{{"id", 7}});
  task->setTaskBlock([&](const Value& v) {
    // `seen` needs no lock: the worker writes it before it sets `done`, and the test reads it only
    // after it has seen `done`.
    seen = v;
    ++calls;
  });
  queue.async([&, task] {
    // main() itself waits out the delay, so it occupies the queue's thread until the block has
    // run.
    task->main();
    done = true;
  });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done.load(); }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(task->didDisconnect());
  EXPECT_EQ(seen, (Value{{"id", 7}}));
}

TEST(ActivityTaskTest, CancelledTaskEndsWithoutCallingTheBlock) {
  foundation::SerialQueue queue("test.activity.cancel");
  auto task = std::make_shared<KWLActivityTask>();
  std::atomic<int> calls{0};
  std::atomic<bool> done{false};
  task->setMillisecond(60'000);
  task->setTaskBlock([&](const Value&) { ++calls; });
  queue.async([&, task] {
    task->main();
    done = true;
  });
  // The cancel may come before main() starts or during its wait; in both cases main() has to
  // return without running out the minute.
  task->cancel();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return done.load(); }));
  EXPECT_EQ(calls, 0);
}
}  // namespace
