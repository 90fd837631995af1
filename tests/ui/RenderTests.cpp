#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextLayout.h"
#include "tests/ui/UiTestSupport.h"

using namespace ui;

class RenderTest : public uitest::UiTest {};

TEST_F(RenderTest, DrawsTextInsideTheLabelAndImagesWhereTheyBelong) {
  auto bg = std::make_shared<View>(window->bounds());
  bg->setBackgroundColor(Color::whiteColor());
  window->addSubview(bg);
  auto label = std::make_shared<Label>(Rect{40, 100, 200, 40});
  label->setText("直播 Live 123");
  label->setFont(Font::systemFont(20));
  label->setTextColor(Color::blackColor());
  window->addSubview(label);
  auto avatar = std::make_shared<ImageView>(Rect{40, 200, 60, 60});
  avatar->setImage(Image::withColor(Color::rgba(0, 0, 1), {30, 30}));
  avatar->setContentMode(ContentMode::Center);
  avatar->layer().setCornerRadius(8);
  avatar->setClipsToBounds(true);
  window->addSubview(avatar);

  Renderer r(2);
  r.render(*window);
  ASSERT_EQ(r.pixelWidth(), 750);
  ASSERT_EQ(r.pixelHeight(), 1334);
  const std::string png = dataRoot().path() + "/smoke.png";
  ASSERT_TRUE(r.writePng(png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 1000u);

  // Dark pixels exist, and every one of them lies inside the label's frame.
  int dark = 0, outside = 0;
  for (int y = 0; y < r.pixelHeight(); ++y) {
    for (int x = 0; x < r.pixelWidth(); ++x) {
      const auto p = r.pixelAt(x, y);
      const int red = int(p >> 24), green = int((p >> 16) & 0xFF), blue = int((p >> 8) & 0xFF);
      if (red < 128 && green < 128 && blue < 128) {
        ++dark;
        if (!label->frame().contains({x / 2.0, y / 2.0})) ++outside;
      }
    }
  }
  EXPECT_GT(dark, 200);
  EXPECT_EQ(outside, 0);
  // The 30-point image sits centred in its 60-point view: blue at the centre, white at the corner.
  EXPECT_EQ(r.pixelAt(2 * 70, 2 * 230), 0x0000FFFFu);
  EXPECT_EQ(r.pixelAt(2 * 42, 2 * 202), 0xFFFFFFFFu);

  // Alpha and hidden reach the picture.
  avatar->setAlpha(0.5);
  r.render(*window);
  const auto half = r.pixelAt(2 * 70, 2 * 230);
  EXPECT_NEAR(int((half >> 24) & 0xFF), 128, 2);
  label->setHidden(true);
  r.render(*window);
  EXPECT_EQ(r.pixelAt(2 * 60, 2 * 120), 0xFFFFFFFFu);
}

// A translucent view is drawn as a group; its subviews outside its bounds (where it does
// not clip), moved or turned ones included, and its layer's shadow still reach the picture.
TEST_F(RenderTest, TranslucentViewsKeepWhatTheyDrawOutsideTheirBounds) {
  auto bg = std::make_shared<View>(window->bounds());
  bg->setBackgroundColor(Color::whiteColor());
  window->addSubview(bg);
  auto parent = std::make_shared<View>(Rect{100, 100, 40, 40});
  parent->setBackgroundColor(Color::rgba(1, 0, 0));
  parent->setAlpha(0.5);
  parent->layer().setShadowOpacity(1);
  parent->layer().setShadowColor(Color::rgba(0, 0, 1));
  parent->layer().setShadowOffset({0, 60});
  auto outside = std::make_shared<View>(Rect{100, 0, 20, 20});  // at (200, 100) in the window
  outside->setBackgroundColor(Color::rgba(0, 0.5, 0));
  parent->addSubview(outside);
  auto turned = std::make_shared<View>(Rect{0, 0, 10, 10});
  turned->setBackgroundColor(Color::rgba(0, 0, 0));
  turned->setCenter({-50, 20});  // at (50, 120) in the window
  turned->setTransform(AffineTransform::rotation(0.5));
  parent->addSubview(turned);
  window->addSubview(parent);

  Renderer r(2);
  r.render(*window);
  auto channel = [&r](double x, double y, int shift) { return int((r.pixelAt(int(2 * x), int(2 * y)) >> shift) & 0xFF); };
  EXPECT_NEAR(channel(120, 120, 16), 128, 2) << "the parent, half red over white";
  EXPECT_NEAR(channel(210, 110, 24), 128, 2) << "the subview outside the bounds, half green over white";
  EXPECT_LT(channel(210, 110, 16), 255);
  EXPECT_NEAR(channel(50, 120, 24), 128, 2) << "the turned subview far to the left";
  EXPECT_NEAR(channel(120, 180, 8), 255, 1) << "the shadow below, blue";
  EXPECT_NEAR(channel(120, 180, 24), 128, 2);
  EXPECT_EQ(r.pixelAt(2 * 300, 2 * 300), 0xFFFFFFFFu) << "nothing elsewhere";
}

TEST_F(RenderTest, AnImageWithCopiesDrawsTheOneNearestTheSizeDrawn) {
  // Each copy in a colour of its own, so that the frame shows which one was drawn.
  const auto image = Image::withColor(Color::rgba(1, 0, 0), {400, 300});
  const auto half = Image::withColor(Color::rgba(0, 1, 0), {200, 150});
  const auto quarter = Image::withColor(Color::rgba(0, 0, 1), {100, 75});
  auto view = std::make_shared<ImageView>(Rect{0, 0, 10, 10});
  view->setContentMode(ContentMode::ScaleToFill);
  window->addSubview(view);
  struct Case {
    const char* name;
    Size points;  // drawn at twice as many pixels
    ContentMode mode;
    std::shared_ptr<const Image> expected;
  };
  const Case cases[] = {
      {"the image's own size", {200, 150}, ContentMode::ScaleToFill, image},
      {"larger than the image", {300, 225}, ContentMode::ScaleToFill, image},
      {"the half copy's size", {100, 75}, ContentMode::ScaleToFill, half},
      {"between the copies, nearer the half one", {75, 56.25}, ContentMode::ScaleToFill, half},
      {"between the copies, nearer the quarter one", {55, 41.25}, ContentMode::ScaleToFill, quarter},
      {"smaller than every copy", {10, 7.5}, ContentMode::ScaleToFill, quarter},
      {"fitted in a square: the rectangle it fills", {150, 150}, ContentMode::ScaleAspectFit, image},
      {"filling a square: the rectangle it fills", {80, 80}, ContentMode::ScaleAspectFill, half},
  };
  const auto colourOf = [](const Image& drawn) { return drawn.pixelAt(0, 0); };
  view->setImage(image, {half, quarter});
  ASSERT_EQ(view->drawingCopies().size(), 2u);
  Renderer r(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view->setFrame({20, 20, c.points.width, c.points.height});
    view->setContentMode(c.mode);
    const Rect shown = contentModeRect(c.mode, image->size(), view->bounds());
    EXPECT_EQ(view->imageForDrawing({shown.width() * 2, shown.height() * 2}), c.expected);
    r.render(*window);
    EXPECT_EQ(r.pixelAt(int(2 * (20 + c.points.width / 2)), int(2 * (20 + c.points.height / 2))), colourOf(*c.expected));
  }
  // A new image forgets the copies of the old one.
  view->setFrame({20, 20, 10, 7.5});
  view->setImage(image);
  EXPECT_TRUE(view->drawingCopies().empty());
  r.render(*window);
  EXPECT_EQ(r.pixelAt(50, 47), colourOf(*image));
}

// A label of many lines draws only the lines that show, each where the whole text puts it:
// its first lines match those of a label holding only them, pixel for pixel, and the lines of
// a part moved into the window show wherever the window shows it.
TEST_F(RenderTest, ALongLabelDrawsTheLinesThatShowWhereTheWholeTextPutsThem) {
  auto lines = [](int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += (i > from ? "\n" : "") + std::string("line ") + std::to_string(i) + " 直播";
    return text;
  };
  auto bg = std::make_shared<View>(window->bounds());
  bg->setBackgroundColor(Color::whiteColor());
  window->addSubview(bg);
  auto few = std::make_shared<Label>(Rect{0, 0, 180, 200});
  few->setNumberOfLines(0);
  few->setText(lines(0, 6));
  // At the text's own height: a label centres its text in any more.
  few->setFrame({0, 0, 180, TextLayout::measure(few->text(), few->font(), 180).height});
  auto many = std::make_shared<Label>(Rect{190, 0, 180, 100});
  many->setNumberOfLines(0);
  many->setText(lines(0, 400));
  many->setFrame({190, 0, 180, TextLayout::measure(many->text(), many->font(), 180).height});
  bg->addSubview(few);
  bg->addSubview(many);
  Renderer r(2);
  r.render(*window);
  int inked = 0, mismatched = 0;
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(r.writePng(std::string(keep) + "/long-label.png").ok());
  }
  for (int y = 0; y < int(few->frame().height() * 2); ++y) {
    for (int x = 0; x < 360; ++x) {
      mismatched += r.pixelAt(x, y) != r.pixelAt(380 + x, y);
      inked += (r.pixelAt(x, y) >> 8) != 0xffffff;
    }
  }
  EXPECT_GT(inked, 500);
  EXPECT_EQ(mismatched, 0);
  // Line 300 moved to the window's middle: it shows there.
  const double lineHeight = many->frame().height() / 400;
  many->setFrame({190, 300 - 300 * lineHeight, 180, many->frame().height()});
  r.render(*window);
  int shown = 0;
  for (int y = 600; y < 600 + int(lineHeight * 2); ++y) {
    for (int x = 380; x < 740; ++x) shown += (r.pixelAt(x, y) >> 8) != 0xffffff;
  }
  EXPECT_GT(shown, 100);
}
