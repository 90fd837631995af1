#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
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
