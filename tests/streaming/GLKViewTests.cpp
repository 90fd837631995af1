// The preview view: its resize arithmetic, and frames drawn on Mesa into its layer.
#include <gtest/gtest.h>

#include "platform/media/PixelBuffer.h"
#include "platform/media/gl/GLContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "streaming/filters/KWLGLKView.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Gravity 1 fills with the larger scale and 0 fits with the smaller one, 375/720 = 0.5208, for a
// height of 666.7. When fitting, y is the last argument, 64, not a centred position. Gravity 2
// returns the screen unchanged.
TEST(KWLGLKViewMaths, ResizeByGravity) {
  const ui::Rect screen{0, 0, 375, 667};
  auto fill = KWLGLKView::resizedFrame({720, 1280}, screen, 1, 0);
  ASSERT_TRUE(fill);
  // s = max(375/720, 667/1280) = 0.52109...
  EXPECT_NEAR(fill->width(), 375.2, 0.05);
  EXPECT_NEAR(fill->height(), 667, 0.01);
  EXPECT_NEAR(fill->x(), -0.1, 0.05);
  EXPECT_NEAR(fill->y(), 0, 0.01);
  auto fit = KWLGLKView::resizedFrame({720, 1280}, screen, 0, 64);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->x(), 0, 0.01);
  EXPECT_EQ(fit->y(), 64);
  EXPECT_NEAR(fit->width(), 375, 0.01);
  EXPECT_NEAR(fit->height(), 666.7, 0.05);
  EXPECT_EQ(KWLGLKView::resizedFrame({720, 1280}, screen, 2, 0), screen);
  // An unknown gravity still gives a rectangle, an empty one, whereas a video or screen side of 0
  // below gives no value at all.
  EXPECT_EQ(KWLGLKView::resizedFrame({720, 1280}, screen, 7, 0), ui::Rect());
  EXPECT_FALSE(KWLGLKView::resizedFrame({0, 1280}, screen, 1, 0));
  EXPECT_FALSE(KWLGLKView::resizedFrame({720, 1280}, ui::Rect(0, 0, 0, 667), 1, 0));
}

class KWLGLKViewTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
    // At scale 1 a point is a pixel, so the drawable sizes do not depend on a scale set earlier on
    // the shared screen.
    ui::Screen::main().setScale(1);
  }
  // Dark on the left half and the top half's left quarter marked: B, G, R all 0 or 255.
  static media::PixelBuffer halves(int w, int h) {
    media::PixelBuffer p(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint8_t* px = p.baseAddress() + static_cast<std::size_t>(y) * p.bytesPerRow() + x * 4;
        const std::uint8_t v = x < w / 2 ? 0 : 255;
        px[0] = v;
        // Only the left half differs between top and bottom: black above, pure green below. That
        // is what lets a test notice a picture drawn upside down.
        px[1] = y < h / 2 ? v : 255;  // top half: green follows the halves; bottom: green everywhere
        px[2] = v;
        px[3] = 255;
      }
    }
    return p;
  }
  // Takes the place as fractions of the picture, from 0 up to but not including 1, since 1 would
  // index one past the last pixel.
  static std::uint32_t at(const ui::Image& image, double fx, double fy) {
    return image.pixelAt(static_cast<int>(fx * image.pixelWidth()), static_cast<int>(fy * image.pixelHeight()));
  }
};

// Red tells left from right and green tells top from bottom. The samples lie well away from the
// borders between colours, and the loose bounds leave room for smoothing when 64 x 48 is scaled to
// 80 x 60.
TEST_F(KWLGLKViewTest, DrawsUprightAndMirrorsOnRequest) {
  auto view = std::make_shared<KWLGLKView>(ui::Rect{0, 0, 80, 60});
  window->addSubview(view);
  view->setVideoGravity(2);
  view->setMirror(false);
  const auto frame = halves(64, 48);
  view->displayPixelBuffer(frame);
  // The count comes first, so that a frame that was never drawn is not mistaken for a wrong
  // picture.
  ASSERT_EQ(view->drawnFrameCount(), 1);
  auto image = view->layer().contents();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->pixelWidth(), view->drawableWidth());
  const auto green = [](std::uint32_t rgba) { return (rgba >> 16) & 0xFF; };
  const auto red = [](std::uint32_t rgba) { return (rgba >> 24) & 0xFF; };
  // pixelAt gives straight R, G, B, A from the top byte down.
  EXPECT_LT(red(at(*image, 0.1, 0.2)), 20) << "left edge on the left";
  EXPECT_GT(red(at(*image, 0.9, 0.2)), 230);
  EXPECT_LT(green(at(*image, 0.1, 0.2)), 20) << "top half at the top";
  EXPECT_GT(green(at(*image, 0.1, 0.8)), 200);

  // The frame is displayed again and the contents fetched anew, because image still holds the
  // picture drawn before the mirror was set.
  view->setMirror(true);
  view->displayPixelBuffer(frame);
  image = view->layer().contents();
  EXPECT_GT(red(at(*image, 0.1, 0.2)), 230) << "mirrored: the right half on the left";
  EXPECT_LT(red(at(*image, 0.9, 0.2)), 20);
}

TEST_F(KWLGLKViewTest, NewFrameSizeRebuildsAndResizesAndPausedViewsDrawNothing) {
  auto view = std::make_shared<KWLGLKView>(ui::Rect{0, 0, 375, 667});
  window->addSubview(view);
  EXPECT_EQ(view->videoGravity(), 1);
  EXPECT_EQ(view->videoSize(), (ui::Size{1080, 1920}));
  // The pixels do not matter here, only that 64 x 48 differs from the initial 1080 x 1920.
  media::PixelBuffer landscape(64, 48);
  view->displayPixelBuffer(landscape);
  EXPECT_EQ(view->videoSize(), (ui::Size{64, 48}));
  // Filled: the height of the initial frame, the width by the 4:3 ratio.
  EXPECT_NEAR(view->frame().height(), 667, 0.01);
  // The fill scale is max(375/64, 667/48) = 13.896, so the width is 64 * 13.896 = 889.3, far wider
  // than the initial frame.
  EXPECT_NEAR(view->frame().width(), 667 * 4.0 / 3, 0.05);
  EXPECT_EQ(view->drawnFrameCount(), 1);

  view->setEnableUpdate(false);
  view->displayPixelBuffer(landscape);
  EXPECT_EQ(view->drawnFrameCount(), 1);
  media::PixelBuffer empty(0, 0);
  // Updates are switched back on before the empty frame is shown; otherwise the pause alone would
  // explain the unchanged size.
  view->setEnableUpdate(true);
  view->displayPixelBuffer(empty);
  EXPECT_EQ(view->videoSize(), (ui::Size{64, 48}));
}

}  // namespace
