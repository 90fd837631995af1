// Room comment lines: the type table, colours, the styled line's runs and badge, links,
// heights measured by the real text layout, the speed rule and the line width.
#include <gtest/gtest.h>

#include "models/room/KWLCommentModel.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Utf16.h"
#include "platform/net/ImageDecoder.h"
#include "platform/ui/Image.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "room/KWLCommentModel+KWLLine.h"
#include "room/KWLCommentUIMark.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

using RoomCommentTest = RoomTest;

// Matching ignores letter case, so "TEXT" gives 0 just as "text" does. A missing type and an
// unlisted one part ways: {} gives 10, while "gift_v2" falls back to 0 and is then treated as a
// text line.
TEST_F(RoomCommentTest, TypeStringsMapToTypeNumbers) {
  const std::vector<std::pair<std::string, unsigned long>> rows = {
      {R"({"type": "text"})", 0},         {R"({"type": "TEXT"})", 0},
      {R"({"type": "sponsor_broadcast"})", 1}, {R"({"type": "sponsor_broadcast_clicent"})", 2},
      {R"({"type": "system"})", 4},       {R"({"type": "warn_broadcast"})", 5},
      {R"({"type": "notify"})", 6},       {R"({"type": "public"})", 7},
      {R"({"type": "fixed_position_notify"})", 8}, {R"({"type": "charge"})", 9},
      {R"({})", 10},                      {R"({"type": "gift_v2"})", 0},
  };
  for (const auto& [json, type] : rows) {
    SCOPED_TRACE(json);
    EXPECT_EQ(comment(json)->commentType(), type);
  }
}

TEST_F(RoomCommentTest, ColourTextsAndSpeeds) {
  // The parser checks the shape first: a missing '#' or a seventh digit gives white. "#GG0000" has
  // the right shape, so it isn't rejected; its unreadable pair counts as 0 and the result is
  // black.
  const std::vector<std::pair<std::string, ui::Color>> colours = {
      {"#FF0000", ui::Color::rgb255(255, 0, 0)}, {"#ff0000", ui::Color::rgb255(255, 0, 0)},
      {"#00a0FF", ui::Color::rgb255(0, 160, 255)}, {"FF0000", ui::Color::whiteColor()},
      {"#FF00000", ui::Color::whiteColor()},       {"#GG0000", ui::Color::rgb255(0, 0, 0)},
  };
  for (const auto& [text, colour] : colours) {
    SCOPED_TRACE(text);
    EXPECT_EQ(kwl_commentColor(text), colour);
  }
  // A speed is taken when it is a number above zero, however small (0.5 stays 0.5). Zero, a
  // negative number, a string and a missing key give the default of 50.
  const std::vector<std::pair<std::string, double>> speeds = {
      {R"({"rolling_speed": 80})", 80}, {R"({"rolling_speed": 0})", 50}, {R"({"rolling_speed": -4})", 50},
      {R"({})", 50}, {R"({"rolling_speed": "fast"})", 50}, {R"({"rolling_speed": 0.5})", 0.5},
  };
  for (const auto& [json, speed] : speeds) {
    SCOPED_TRACE(json);
    EXPECT_DOUBLE_EQ(comment(json)->commentSpeed(), speed);
  }
}

TEST_F(RoomCommentTest, ATextLineHasBadgeNameColourAndBodyColour) {
  auto c = comment(R"({"type": "text", "body": "hi", "user": {"id": 5, "username": "amy", "user_level": 7},
                       "extra": {"color": "#FF0000"}})");
  auto line = kwl_chatAttributedString(*c);
  ASSERT_TRUE(line);
  // One attachment (the badge), then " amy hi".
  EXPECT_EQ(line->text(), "\xEF\xBF\xBC amy hi");
  // Offsets count UTF-16 units, not bytes. The badge's placeholder character takes three bytes in
  // text() but one unit here, so the badge is 0, the space 1, "amy" 2 to 4, the next space 5 and
  // "hi" 6 to 7.
  const auto badge = line->attributesAt(0);
  ASSERT_TRUE(badge.attachment);
  EXPECT_EQ(badge.attachment->bounds.height(), 12);
  EXPECT_GT(badge.attachment->bounds.width(), 12);
  ASSERT_TRUE(badge.attachment->image);
  const ui::Color name = ui::Color::rgb255(43, 229, 166);
  for (std::size_t i : {1u, 2u, 4u}) EXPECT_EQ(line->attributesAt(i).foregroundColor, name) << i;  // " amy"
  EXPECT_EQ(line->attributesAt(5).foregroundColor, ui::Color::rgb255(255, 0, 0));  // the space before hi
  EXPECT_EQ(line->attributesAt(6).foregroundColor, ui::Color::rgb255(255, 0, 0));
  const auto body = line->attributesAt(6);
  ASSERT_TRUE(body.font);
  EXPECT_EQ(body.font->pointSize, 16);
  EXPECT_EQ(body.font->weight, 500);
  ASSERT_TRUE(body.paragraphStyle);
  EXPECT_EQ(body.paragraphStyle->minimumLineHeight, 18);
  ASSERT_TRUE(body.shadow);
  EXPECT_EQ(body.shadow->offset, (ui::Size{0.5, 0.5}));
}

// The viewer's own gift line carries the gift's icon after the body once the icon is in
// memory (the gift panel has loaded it); before, the box stays empty and the icon is fetched,
// so the next line has it. The icon is kept at the pixels its box fills, whatever the
// picture's size, so that a frame draws it as it is.
TEST_F(RoomCommentTest, AGiftLineCarriesTheGiftIconOnceLoaded) {
  // A picture far larger than the icon's box: 1200 x 900 pixels of four bytes each. The small
  // fixture alone would not show whether the icon is scaled down before it is kept.
  net::DecodedImage large;
  large.width = 1200, large.height = 900;
  large.frames.resize(1);
  large.frames[0].rgba.assign(std::size_t(1200) * 900 * 4, 200);
  const std::pair<const char*, std::string> icons[] = {
      {"/rose.png", foundation::readFile(sourceDir() + "/tests/net/fixtures/still.png").valueOr("")},
      {"/large.jpg", net::encodeJpeg(large, 0.8).valueOr("")},
  };
  for (const auto& [path, bytes] : icons) {
    SCOPED_TRACE(path);
    // The content type names no image format, so the icon has to load from its bytes alone.
    api.route(path, FakeReply::text(bytes, 200, "application/octet-stream"));
    const std::string url = api.origin() + path;
    const std::string json = R"({"type": "sponsor_broadcast_clicent", "body": "送出 玫瑰", "user": {"id": 5, "username": "amy"},
                                 "extra": {"sponsor_product": {"url": ")" + url + R"("}}})";
    // Each call builds a new model and a new line, because the icon is looked up while the line is
    // built. That makes the lambda fit for polling: the first call starts the fetch and a later
    // one finds the picture.
    auto iconOf = [&] {
      auto c = comment(json);
      auto line = kwl_chatAttributedString(*c);
      EXPECT_TRUE(line);
      if (!line) return std::optional<ui::TextAttachment>();
      // The icon is the line's last character. Its offset comes from the UTF-16 length, since the
      // Chinese characters of the body take three bytes each and a byte count would point past the
      // end.
      const auto last = line->attributesAt(foundation::utf16Length(line->text()) - 1);
      return last.attachment;
    };
    const auto first = iconOf();
    ASSERT_TRUE(first);
    // The box has its full size before the picture is there, and the same size afterwards, so a
    // line measured without the icon takes as much room as one that shows it.
    EXPECT_EQ(first->bounds, (ui::Rect{2, -2, 20, 20}));
    EXPECT_FALSE(first->image) << "not loaded yet";
    ASSERT_TRUE(pumpUntil([&] { return iconOf()->image != nullptr; }));
    const auto second = iconOf();
    ASSERT_TRUE(second && second->image);
    EXPECT_EQ(second->bounds, (ui::Rect{2, -2, 20, 20}));
    // The box in pixels: at a scale of 2 it is 40 a side, and the limit below is 2 x 40 x 40 =
    // 3,200 pixels, against 1,080,000 in the large picture. The factor of 2 leaves room for a
    // picture that isn't square and covers the box.
    const double box = 20 * ui::Screen::main().scale();
    EXPECT_LE(second->image->pixelWidth() * second->image->pixelHeight(), 2 * box * box) << "the icon is kept larger than its box";
  }
}

TEST_F(RoomCommentTest, LinesThatRenderNothingAndSystemLinks) {
  // Four ways to get no line: a text without a sender, two types that aren't drawn in the list,
  // and a body without a type, which stays out even though it has a sender.
  for (const char* json : {R"({"type": "text", "body": "no sender"})", R"({"type": "public", "body": "x"})",
                           R"({"type": "sponsor_broadcast", "body": "x", "user": {"username": "a"}})",
                           R"({"body": "untyped", "user": {"username": "a"}})"}) {
    SCOPED_TRACE(json);
    auto c = comment(json);
    kwl_calculateHeight(*c);
    EXPECT_FALSE(c->commentAttributedString());
    // With no text to measure, what remains is the 6 points of spacing that a drawn line has on
    // top of its text.
    EXPECT_EQ(c->commentHeight(), 6);
  }
  auto linked = comment(R"({"type": "system", "body": "visit", "extra": {"url": "https://example.org/a"}})");
  auto line = kwl_chatAttributedString(*linked);
  ASSERT_TRUE(line);
  EXPECT_EQ(linked->systemSkipURL(), "https://example.org/a");
  EXPECT_EQ(line->attributesAt(3).underline, ui::UnderlineStyle::Single);
  EXPECT_EQ(line->attributesAt(0).attachment->bounds.height(), 16);
  // An empty url counts as no link: the model offers no address to open and the body isn't
  // underlined.
  auto unlinked = comment(R"({"type": "system", "body": "visit", "extra": {"url": ""}})");
  line = kwl_chatAttributedString(*unlinked);
  EXPECT_FALSE(unlinked->systemSkipURL());
  EXPECT_FALSE(line->attributesAt(3).underline);
}

TEST_F(RoomCommentTest, HeightIsTheMeasuredLinePlusSpacingAndWidthFollowsTheScreen) {
  EXPECT_EQ(KWLCommentUIMark::shareInstance().commentUIWidth(), 285);
  ui::Screen::main().setSize({667, 375});
  EXPECT_EQ(KWLCommentUIMark::shareInstance().commentUIWidth(), 285);
  ui::Screen::main().setSize({320, 480});
  EXPECT_EQ(KWLCommentUIMark::shareInstance().commentUIWidth(), 230);
  ui::Screen::main().reset();

  auto shortLine = comment(R"({"type": "text", "body": "hi", "user": {"username": "amy"}})");
  kwl_calculateHeight(*shortLine);
  EXPECT_EQ(shortLine->commentHeight(), 18 + 6) << "one line of 18 points";
  auto longLine = comment(R"({"type": "text", "user": {"username": "amy"},
      "body": "这是一条很长很长的评论，它在二百八十五点宽的评论区里一定要折成好几行才能放得下"})");
  kwl_calculateHeight(*longLine);
  ui::TextLayoutOptions options;
  options.width = 285;
  EXPECT_EQ(longLine->commentHeight(), ui::TextLayout::measure(*longLine->commentAttributedString(), options).height + 6);
  // The body has 39 characters of about 16 points, some 624 points in all. Two lines hold 2 x 285
  // = 570, so at least three are needed: 3 x 18 + 6 = 60.
  EXPECT_GE(longLine->commentHeight(), 3 * 18 + 6);
}

// A sender's line of the server's 2,000 letters without a space, or a name of 16 kB, is
// measured with a break opportunity in every long run and a bounded name: the work of
// measuring it grows with its length, not its square.
TEST_F(RoomCommentTest, LongRunsAndNamesAreBoundedBeforeTheLineIsMeasured) {
  const std::string letters(2000, 'x');
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"a body of 2,000 letters", R"({"type": "text", "body": ")" + letters + R"(", "user": {"username": "amy"}})"},
      {"a name of 16 kB", R"({"type": "text", "body": "hi", "user": {"username": ")" + std::string(16384, 'n') + R"("}})"},
      {"a system line", R"({"type": "system", "body": ")" + letters + R"("})"},
  };
  for (const auto& [name, json] : rows) {
    SCOPED_TRACE(name);
    auto c = comment(json);
    // The counter runs on from earlier layouts, so the work of this line is the difference between
    // two readings.
    const std::uint64_t before = ui::TextLayout::charactersLaidOut();
    kwl_calculateHeight(*c);
    ASSERT_TRUE(c->commentAttributedString());
    const auto work = ui::TextLayout::work(c->commentAttributedString()->text());
    // Without added break opportunities the 2,000 letters would be a single run; here no run may
    // exceed 2 x 24 + 1 = 49 characters.
    EXPECT_LE(work.longestRun, 2 * 24 + 1);
    // Enough for one pass over 2,000 letters plus 200 characters for the rest of the line. Laying
    // the body out twice, or laying out the 16,384-letter name uncut, would go over it.
    EXPECT_LE(ui::TextLayout::charactersLaidOut() - before, 2200u);
    EXPECT_GT(c->commentHeight(), 6);
  }
}

}  // namespace
}  // namespace kwltest
