// The user's display texts: rank, sponsor and agent-list texts, likes, and the name or
// bio line, checked run by run (text, font, colour, attachment).
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/KWLUser+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AttributedString.h"
#include "tests/app/AppTestSupport.h"

namespace {
using foundation::Value;

const std::string kObject = "\xEF\xBF\xBC";  // the attachment character

// One expected run: its text, and either a font and colour or an attachment's bounds.
struct Span {
  std::string text;
  std::optional<ui::Font> font;
  std::optional<ui::Color> color;
  std::optional<ui::Rect> attachmentBounds;
};

Span styled(std::string text, ui::Font font, ui::Color color) { return {std::move(text), font, color, {}}; }
Span plain(std::string text) { return {std::move(text), {}, {}, {}}; }
Span image(ui::Rect bounds) { return {kObject, {}, {}, bounds}; }

void expectRuns(const ui::AttributedString& text, const std::vector<Span>& expected) {
  std::string whole;
  for (const auto& run : expected) whole += run.text;
  EXPECT_EQ(text.text(), whole);
  const auto runs = text.runs();
  ASSERT_EQ(runs.size(), expected.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i) + " \"" + expected[i].text + "\"");
    const auto& got = runs[i];
    EXPECT_EQ(got.range.location, at);
    at += foundation::utf16Length(expected[i].text);
    EXPECT_EQ(got.range.end(), at);
    EXPECT_EQ(got.attributes.font, expected[i].font);
    EXPECT_EQ(got.attributes.foregroundColor, expected[i].color);
    if (expected[i].attachmentBounds) {
      ASSERT_TRUE(got.attributes.attachment);
      EXPECT_TRUE(got.attributes.attachment->image);
      EXPECT_EQ(got.attributes.attachment->bounds, *expected[i].attachmentBounds);
    } else {
      EXPECT_FALSE(got.attributes.attachment);
    }
  }
}

std::shared_ptr<KWLUser> userFrom(const char* json) {
  return KWLBaseModel::objectWithKeyValues<KWLUser>(Value::parse(json));
}

class UserAttributedText : public kwltest::AppTest {};

TEST_F(UserAttributedText, RankTextsArePrefixImageAndValue) {
  const auto user = userFrom(R"({"n_sponsoring_bars": 1234567, "station_notes_generated": 1234.561,
                                 "agency_relation": {"station_notes": 0.5}})");
  const auto empty = std::make_shared<KWLUser>();
  const ui::Font regular = KWLConfig::baseRegularFontWithSize(10);
  const ui::Font medium = KWLConfig::baseMediumFontWithSize(10);
  const ui::Color earning = KWLConfig::rankCellEarningLabelTextColor();
  const ui::Color gold = ui::Color::rgb255(255, 188, 0);
  const ui::Color grey = ui::Color::rgb255(153, 153, 153);
  const ui::Rect bar(0, -1, 10, 10);
  const ui::Rect note(0, -2, 18, 10);
  struct Row {
    const char* name;
    std::function<ui::AttributedString()> make;
    std::string prefix;
    ui::Color prefixColor;
    ui::Rect bounds;
    std::string value;
    ui::Color valueColor;
  };
  const std::vector<Row> rows = {
      {"total sponsoring", [&] { return attribuedTotalSponsoringBars(*user); }, KWLLocalizedString("赞助"), earning,
       bar, "1,234,567", gold},
      {"yesterday's sponsoring", [&] { return attribuedSponsoringBars(*user); }, KWLLocalizedString("昨天赞助"),
       earning, bar, "1,234,567", gold},
      {"revenue rounds up to two decimals", [&] { return attribuedRevenue(*user); },
       KWLLocalizedString("昨天收到台券"), earning, note, "1,234.57", gold},
      {"contribution", [&] { return attribuedContribution(*user); }, KWLLocalizedString("主播台券"), earning, note,
       "0.5", gold},
      {"former member's contribution is grey", [&] { return attribuedContributionlefited(*user); },
       KWLLocalizedString("主播台券"), grey, note, "0.5", grey},
      {"missing bars show 0", [&] { return attribuedTotalSponsoringBars(*empty); }, KWLLocalizedString("赞助"),
       earning, bar, "0", gold},
      {"missing notes show 0", [&] { return attribuedRevenue(*empty); }, KWLLocalizedString("昨天收到台券"), earning,
       note, "0", gold},
      {"no agency relation shows 0", [&] { return attribuedContributionlefited(*empty); },
       KWLLocalizedString("主播台券"), grey, note, "0", grey},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    expectRuns(row.make(), {styled(row.prefix, regular, row.prefixColor), plain(" "), image(row.bounds), plain(" "),
                            styled(row.value, medium, row.valueColor)});
  }
  EXPECT_EQ(KWLUserAdditions::separator().text(), " ");
  EXPECT_TRUE(KWLUserAdditions::separator().runs().empty() || KWLUserAdditions::separator().runs()[0].attributes == ui::TextAttributes{});
}

TEST_F(UserAttributedText, LikesTextsOnlyForACountAboveZero) {
  const ui::Font regular = KWLConfig::baseRegularFontWithSize(10);
  const ui::Font medium = KWLConfig::baseMediumFontWithSize(10);
  const ui::Rect heart(0, -1.5, 10, 9);
  for (const char* json : {R"({})", R"({"n_like_received": 0})", R"({"n_like_received": null})"}) {
    SCOPED_TRACE(json);
    const auto user = userFrom(json);
    EXPECT_FALSE(attribuedLike(*user));
    EXPECT_FALSE(attribuedReceivedLike(*user));
  }
  const auto user = userFrom(R"({"n_like_received": 1234})");
  const auto count = styled("1,234", medium, KWLConfig::defaultTintColor());
  ASSERT_TRUE(attribuedLike(*user));
  expectRuns(*attribuedLike(*user), {image(heart), plain(" "), count});
  ASSERT_TRUE(attribuedReceivedLike(*user));
  expectRuns(*attribuedReceivedLike(*user),
             {styled(KWLLocalizedString("收到"), regular, KWLConfig::rankCellEarningLabelTextColor()), plain(" "),
              image(heart), plain(" "), count});

  KWLUtility::setObject(Value("en"), KWLLanguageSettingsKey);
  EXPECT_EQ(attribuedReceivedLike(*user)->text().substr(0, 9), "Received ");
}

TEST_F(UserAttributedText, NameOrBioLine) {
  const ui::Font font = KWLConfig::baseRegularFontWithSize(13);
  const ui::Color colour = ui::Color::rgb255(10, 20, 30);
  const ui::Rect badge(0, -3, 14, 14);
  struct Row {
    const char* name;
    const char* json;
    bool isName;
    std::optional<std::string> text;  // nullopt: no line
    bool badge;
  };
  const std::vector<Row> rows = {
      {"name with the flag", R"({"username": "Ann", "bio": "hi", "vip_level": "vvip"})", true, "Ann ", false},
      {"no name falls back to the bio", R"({"bio": "hello", "vip_level": "vip"})", true, "hello ", true},
      {"bio without the flag", R"({"username": "Ann", "bio": " hi\n", "vip_level": "vvip"})", false, " hi\n ", true},
      {"other level has no badge", R"({"bio": "hi", "vip_level": "svip"})", false, "hi ", false},
      {"no level has no badge", R"({"bio": "hi"})", false, "hi ", false},
      {"blank bio gives nothing", "{\"bio\": \" \\n\\t\\u3000\", \"vip_level\": \"vip\"}", false, std::nullopt,
       false},
      {"nothing at all", R"({})", true, std::nullopt, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto line = KWLUtility::getLabelAttributedText(userFrom(row.json), 18, font, colour, badge,
                                                         ui::TextAlignment::Center, row.isName);
    ASSERT_EQ(line.has_value(), row.text.has_value());
    if (!line) continue;
    std::vector<Span> expected = {styled(*row.text, font, colour)};
    if (row.badge) expected.push_back(image(badge));
    expectRuns(*line, expected);
    const auto paragraph = line->attributesAt(0).paragraphStyle;
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->minimumLineHeight, 18);
    EXPECT_EQ(paragraph->maximumLineHeight, 18);
    EXPECT_EQ(paragraph->alignment, ui::TextAlignment::Center);
    EXPECT_EQ(paragraph->lineBreakMode, ui::LineBreakMode::TruncatingMiddle);
  }
  EXPECT_FALSE(KWLUtility::getLabelAttributedText(nullptr, 18, font, colour, badge, ui::TextAlignment::Left, true));
}

}  // namespace

namespace {
TEST_F(UserAttributedText, TextFollowedByAnImage) {
  const ui::Font font = KWLConfig::baseMediumFontWithSize(12);
  const ui::Color colour = ui::Color::rgb255(200, 10, 10);
  const ui::Rect bounds(0, -2, 12, 12);
  const std::pair<std::optional<std::string>, std::string> rows[] = {
      {"128", "128 "}, {std::nullopt, " "}, {"0", " "}, {"00", "00 "}};
  for (const auto& [text, shown] : rows) {
    SCOPED_TRACE(shown);
    const auto line = KWLUtility::attributedText(text, 16, font, colour, bounds, ui::TextAlignment::Right, "btn_close");
    expectRuns(line, {styled(shown, font, colour), image(bounds)});
    const auto paragraph = line.attributesAt(0).paragraphStyle;
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->minimumLineHeight, 16);
    EXPECT_EQ(paragraph->maximumLineHeight, 16);
    EXPECT_EQ(paragraph->alignment, ui::TextAlignment::Right);
    EXPECT_EQ(paragraph->lineBreakMode, ui::LineBreakMode::TruncatingMiddle);
  }
}

TEST_F(UserAttributedText, DurationWithItsUnitWordSetSmaller) {
  const ui::Font font = KWLConfig::baseBoldFontWithSize(20);
  const ui::Font unit = KWLConfig::baseRegularFontWithSize(10);
  const std::pair<std::int64_t, std::vector<Span>> rows[] = {
      {3599, {{"59", font, {}, {}}, {KWLLocalizedString("分钟"), unit, {}, {}}}},
      {7200, {{"2", font, {}, {}}, {KWLLocalizedString("小时"), unit, {}, {}}}},
      {86400 * 12, {{"12", font, {}, {}}, {KWLLocalizedString("天"), unit, {}, {}}}},
  };
  for (const auto& [seconds, spans] : rows) {
    SCOPED_TRACE(seconds);
    expectRuns(KWLUtility::durationWithNumber(seconds, font), spans);
  }
  EXPECT_EQ(KWLUtility::durationWithNumber(std::nullopt, font).text(), "");
}
}  // namespace
