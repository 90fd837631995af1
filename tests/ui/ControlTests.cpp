/*
 * Pins down text measuring and its cache, attributed runs, button states and layout, content-mode
 * geometry, image lookup and image animation. Text sizes are compared with one another or within a
 * tolerance, because glyph metrics depend on the font. A cache hit shows in
 * TextLayout::layoutsCreated() staying the same; that counter is shared, so tests compare it with
 * an earlier reading instead of a fixed number. The image test also swaps the shared log sink and
 * image directory, and hands the sink back when it is done.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "tests/ui/UiTestSupport.h"

using namespace ui;

class ControlTest : public uitest::UiTest {};

TEST_F(ControlTest, LabelSizesFollowTextWidthAndLines) {
  Label label;
  label.setFont(Font::systemFont(14));
  label.setText("直播");
  // A zero width sets no limit, so this is the natural one-line size: two full-width glyphs of 14
  // points make about 28.
  const Size two = label.sizeThatFits({0, 0});
  label.setText("直播直播");
  const Size four = label.sizeThatFits({0, 0});
  EXPECT_NEAR(four.width, 2 * two.width, 2);  // CJK glyphs advance by the same amount
  EXPECT_NEAR(two.width, 28, 2);

  // 33 characters of 14 points come to about 462 points. At most seven fit in 100, so the text
  // needs about five lines; the check asks for four to leave some room.
  const std::string longText = "用户隐私说明以及其他信息，点击这里了解更多用户隐私说明以及其他信息";
  label.setText(longText);
  // Zero lines means no limit, while 2 below cuts the height to two lines however long the text
  // is.
  label.setNumberOfLines(0);
  const Size wrapped = label.sizeThatFits({100, 0});
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GE(wrapped.height, 4 * two.height);
  label.setNumberOfLines(2);
  EXPECT_LT(label.sizeThatFits({100, 0}).height, wrapped.height);
  EXPECT_NEAR(label.sizeThatFits({100, 0}).height, 2 * two.height, 2);

  // Bigger fonts and line heights make taller text; measuring is cached and repeatable.
  AttributedString text("第一行文字第二行文字");
  TextAttributes a;
  a.font = Font::systemFont(14);
  ParagraphStyle p;
  // Equal minimum and maximum fix the line height whatever the font asks for. Ten glyphs of 14
  // points wrap five to a line at width 80, so two lines of 30 give 60.
  p.minimumLineHeight = p.maximumLineHeight = 30;
  a.paragraphStyle = p;
  text.addAttributes(a);
  TextLayoutOptions o;
  o.width = 80;
  const Size tall = TextLayout::measure(text, o);
  EXPECT_NEAR(tall.height, 60, 1);
  const auto created = TextLayout::layoutsCreated();
  EXPECT_EQ(TextLayout::measure(text, o), tall);
  EXPECT_EQ(TextLayout::layoutsCreated(), created);

  // An attachment takes its bounds' width.
  AttributedString withIcon("VIP");
  const double plain = TextLayout::measure(withIcon, o).width;
  // The widths add up because text and icon still fit on one line of 80 points. The -2 in the
  // bounds is a vertical offset and plays no part in the width.
  withIcon.append(AttributedString::attachment({Image::withColor(Color::redColor(), {12, 12}), {0, -2, 12, 12}}));
  EXPECT_NEAR(TextLayout::measure(withIcon, o).width, plain + 12, 0.5);
}

// The layout cache is bounded by the text it holds as well as by its entries: 3,000 distinct
// chat texts of 2,000 letters measured held 270 MB of layouts. Past a megabyte of text the
// least recently used go; the one just measured stays.
TEST_F(ControlTest, TheLayoutCacheKeepsAMegabyteOfText) {
  std::string words;
  for (int i = 0; i < 4000; ++i) words += "word ";  // 20 kB
  // The leading number makes the texts distinct, so no two of them can share a cache entry.
  auto text = [&](int i) { return std::to_string(i) + words; };
  const Font font = Font::systemFont(16);
  TextLayout::measure(text(0), font, 200);
  for (int i = 1; i <= 60; ++i) TextLayout::measure(text(i), font, 200);  // 1.2 MB after the first
  const auto created = TextLayout::layoutsCreated();
  TextLayout::measure(text(60), font, 200);
  EXPECT_EQ(TextLayout::layoutsCreated(), created) << "the newest is kept";
  // Measured last because it builds a layout itself and so raises the count that the check above
  // relies on.
  TextLayout::measure(text(0), font, 200);
  EXPECT_EQ(TextLayout::layoutsCreated(), created + 1) << "the oldest was let go";
}

TEST_F(ControlTest, AttributedRunsMergeOverUtf16Ranges) {
  AttributedString s("用户隐私说明以及其他信息，点击这里了解更多");
  TextAttributes base;
  base.foregroundColor = Color::grayColor();
  s.addAttributes(base);
  TextAttributes under;
  under.underline = UnderlineStyle::Single;
  // The range counts UTF-16 units and each of these characters takes one, so {13, 4} covers the
  // four after the comma. The 21 units split into runs of 13, 4 and 4.
  s.addAttributes(under, {13, 4});
  const auto runs = s.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].range, (foundation::TextRange{13, 4}));
  EXPECT_EQ(runs[1].attributes.underline, UnderlineStyle::Single);
  // The second call sets just the underline, so the grey from the first must survive the merge.
  EXPECT_EQ(runs[1].attributes.foregroundColor, Color::grayColor());
  s.addAttributes(under, {100, 4});  // past the end: ignored
  EXPECT_EQ(s.runs().size(), 3u);
}

TEST_F(ControlTest, ButtonStatesFallBackToNormalAndLayOutImageBeforeTitle) {
  auto b = std::make_shared<Button>(Rect{0, 0, 200, 44});
  auto normal = Image::withColor(Color::blackColor(), {20, 20})->withName("n");
  auto selected = Image::withColor(Color::redColor(), {20, 20})->withName("s");
  b->setTitle("关注");
  b->setTitleColor(Color::blackColor());
  b->setTitleColor(Color::grayColor(), ControlStates::Highlighted);
  b->setImage(normal);
  b->setImage(selected, ControlStates::Selected);
  EXPECT_EQ(b->currentImage()->name(), "n");
  b->setSelected(true);
  EXPECT_EQ(b->currentImage()->name(), "s");
  EXPECT_EQ(b->currentTitle(), "关注") << "no selected title: the normal one";
  b->setHighlighted(true);
  EXPECT_EQ(b->currentImage()->name(), "s") << "selected+highlighted falls back to selected";
  // With selection gone only Highlighted is left, and that state has a title colour of its own.
  b->setSelected(false);
  EXPECT_EQ(b->currentTitleColor(), Color::grayColor());
  b->setHighlighted(false);

  b->layoutIfNeeded();
  const Rect img = b->imageView().frame();
  const Rect title = b->titleLabel().frame();
  EXPECT_NEAR(img.maxX(), title.x(), 1e-6);
  EXPECT_NEAR(img.x() - 0, 200 - title.maxX(), 1e-6) << "the pair is centred";
  // Opposite left and right insets shift the title 10 points to the left without changing the room
  // it has.
  b->setTitleEdgeInsets({0, -10, 0, 10});
  b->layoutIfNeeded();
  EXPECT_NEAR(b->titleLabel().frame().x(), title.x() - 10, 1e-6);
}

TEST_F(ControlTest, ContentModeGeometry) {
  const Rect bounds{0, 0, 100, 50};
  const Size image{40, 40};
  struct Case {
    ContentMode mode;
    Rect expected;
  };
  // Aspect fit scales by min(100 / 40, 50 / 40) = 1.25 to 50 by 50, centred at x = 25. Aspect fill
  // scales by 2.5 to 100 by 100 and overhangs by 25 above and below. The unscaled modes keep 40 by
  // 40.
  const Case cases[] = {
      {ContentMode::ScaleToFill, {0, 0, 100, 50}},       {ContentMode::ScaleAspectFit, {25, 0, 50, 50}},
      {ContentMode::ScaleAspectFill, {0, -25, 100, 100}}, {ContentMode::Center, {30, 5, 40, 40}},
      {ContentMode::TopLeft, {0, 0, 40, 40}},             {ContentMode::BottomRight, {60, 10, 40, 40}},
  };
  for (const auto& c : cases) EXPECT_EQ(contentModeRect(c.mode, image, bounds), c.expected) << int(c.mode);
}

TEST_F(ControlTest, NamedImagesPlaceholdersAndAnimation) {
  const std::string dir = dataRoot().path() + "/images";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(Image::withColor(Color::redColor(), {10, 6})->writePng(dir + "/dot.png").ok());
  // Twice the pixels at scale 2 give the same 10 by 6 points as the plain file, so it is the scale
  // that tells which file was loaded.
  ASSERT_TRUE(Image::withColor(Color::rgba(0, 0, 1), {20, 12})->writePng(dir + "/dot@2x.png").ok());
  std::filesystem::copy(kwltest::sourceDir() + "/resources/images/ui-placeholder.svg", dir + "/vector.svg");
  Image::setImageDirectory(dir);
  std::vector<std::string> warnings;
  // The sink captures a local vector by reference, so the previous sink must be back in place
  // before the test ends.
  auto previous = foundation::setLogSink([&](foundation::LogLevel, std::string_view c, std::string_view m) {
    if (c == "Image") warnings.emplace_back(m);
  });

  auto dot = Image::named("dot");
  EXPECT_EQ(dot->scale(), 2) << "@2x preferred";
  EXPECT_EQ(dot->size(), (Size{10, 6}));
  EXPECT_EQ(dot->name(), "dot");
  auto vector = Image::named("vector");
  EXPECT_EQ(vector->size(), (Size{40, 40}));
  EXPECT_NE(vector->pixelAt(40, 40), 0u);
  auto missing = Image::named("nope");
  auto again = Image::named("nope");
  EXPECT_TRUE(missing->isPlaceholder());
  EXPECT_EQ(missing->name(), "nope");
  EXPECT_FALSE(Image::exists("nope"));
  EXPECT_EQ(warnings.size(), 1u) << "one log line per missing name";
  foundation::setLogSink(previous);
  Image::setImageDirectory("");

  // Bad bytes give an error, not a crash.
  EXPECT_FALSE(Image::fromBytes("not an image").ok());

  ImageView iv;
  iv.setAnimationImages({Image::withColor(Color::redColor()), Image::withColor(Color::blackColor())});
  iv.setAnimationDuration(1);
  iv.setAnimationRepeatCount(2);
  // Two images share a one-second round, half a second each, so 0.6 s shows the second. Two rounds
  // end at 2.0 s, and 0.6 + 1.5 = 2.1 s is just past that.
  iv.startAnimating();
  advanceSeconds(0.6);
  EXPECT_EQ(iv.displayedImage(), iv.animationImages()[1]);
  advanceSeconds(1.5);
  EXPECT_FALSE(iv.isAnimating()) << "stops after two rounds";

  ActivityIndicator spinner;
  EXPECT_TRUE(spinner.isHidden());
  spinner.startAnimating();
  EXPECT_FALSE(spinner.isHidden());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
}
