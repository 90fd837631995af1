// The chat's time texts on the manual clock in a fixed zone (Asia/Shanghai, UTC+8).
#include <gtest/gtest.h>

#include "chat/KWLTimeInterval.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/app/AppTestSupport.h"

namespace {

class ChatTimeTest : public kwltest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    KWLTimeInterval::setTimeZoneForTesting("Asia/Shanghai");
  }
  void TearDown() override {
    KWLTimeInterval::setTimeZoneForTesting(foundation::DateFormatter::kLocalTimeZone);
    AppTest::TearDown();
  }
  // Seconds since 1970 of a Shanghai wall time "yyyy-MM-dd HH:mm".
  static double at(const std::string& text) {
    foundation::DateFormatter f("yyyy-MM-dd HH:mm", "Asia/Shanghai");
    return foundation::toUnixSeconds(*f.parse(text));
  }
  void setNow(const std::string& text) { clock().setWallTime(foundation::fromUnixSeconds(at(text))); }
};

TEST_F(ChatTimeTest, TodayIsAClockTimeTwoToFiveDaysBackAWeekdayElseTheDate) {
  setNow("2026-12-10 10:00");  // a Thursday
  struct Row {
    const char* time;
    const char* text;
  };
  for (const Row& row : std::initializer_list<Row>{
           {"2026-12-10 09:05", "09:05 AM"},
           {"2026-12-10 00:10", "00:10 AM"},
           {"2026-12-10 12:00", "12:00 PM"},
           {"2026-12-10 13:07", "1:07 PM"},
           {"2026-12-09 23:00", "2026-12-09"},  // the day before, less than a day before midnight
           {"2026-12-08 23:59", "星期二"},
           {"2026-12-07 10:00", "星期一"},
           {"2026-12-05 00:01", "星期六"},
           {"2026-12-05 00:00", "2026-12-05"},  // exactly five days before midnight
           {"2026-12-04 10:00", "2026-12-04"},  // six days back
           {"2026-12-11 09:00", "2026-12-11"},  // tomorrow
           {"2025-12-10 10:00", "2025-12-10"},
       }) {
    EXPECT_EQ(KWLTimeInterval::getTimeCurrentIntervalSince1970Seconds(at(row.time)), row.text) << row.time;
    // The same instant in milliseconds reads the same.
    EXPECT_EQ(KWLTimeInterval::getTimeCurrentIntervalSince1970Seconds(at(row.time) * 1000), row.text) << row.time;
  }
  EXPECT_EQ(KWLTimeInterval::chatMessageFromTimeFromSecond(at("2026-12-08 07:30") * 1000), "2026-12-08 07:30");
}

TEST_F(ChatTimeTest, ClockTextsAndWeekdayNamesRefuseMalformedInput) {
  EXPECT_EQ(KWLTimeInterval::getFromAMPM("9:05"), "");
  EXPECT_EQ(KWLTimeInterval::getFromAMPM("23:59"), "11:59 PM");
  EXPECT_EQ(KWLTimeInterval::getWeekYear("2026", "12", "13"), "星期日");
  EXPECT_EQ(KWLTimeInterval::getWeekYear("2026", "02", "30"), "");
  EXPECT_EQ(KWLTimeInterval::getWeekYear("20x6", "12", "13"), "");
}

}  // namespace
