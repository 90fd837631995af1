// The live screen's camera preview places each picture by the chain's fill mode: a wide
// GoPro picture whole with black bars, the phone's picture filling the view; neither is
// stretched. Needs the GPU chain (Mesa).
#include <gtest/gtest.h>

#include <vector>

#include "broadcast/KWLBroadcastPreviewView.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/gl/GPURawDataOutput.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "streaming/filters/KWLGPUImageRawDataInput.h"
#include "tests/app/AppUiTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

class PreviewFillTest : public AppUiTest {
 protected:
  void SetUp() override {
    AppUiTest::SetUp();
    std::string why;
    if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
  }
  // A picture of w x h in one colour (BGRA), handed to the preview as the chain would.
  void feed(KWLBroadcastPreviewView& preview, int w, int h, std::uint8_t red) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      bgra[i] = 0;
      bgra[i + 1] = 40;
      bgra[i + 2] = red;
      bgra[i + 3] = 255;
    }
    auto input = std::make_shared<KWLGPUImageRawDataInput>(media::GPUSize{double(w), double(h)});
    input->addTarget(preview.gpuInput());
    const auto before = preview.shownFrameCount();
    input->updateDataFromBytes(bgra.data(), {double(w), double(h)});
    input->processDataForTimestamp(0);
    ASSERT_TRUE(pumpUntil([&] { return preview.shownFrameCount() > before; }));
  }
  static int redAt(ui::Renderer& r, double x, double y) { return int(r.pixelAt(int(x * 2), int(y * 2)) >> 24); }
};

TEST_F(PreviewFillTest, TheFillModeFitsOrFillsThePictureWithoutStretchingIt) {
  struct Row {
    const char* why;
    media::GPUFillMode mode;
    int w, h;
    bool barsAboveAndBelow;
  };
  const Row rows[] = {
      {"a GoPro picture whole, with bars", media::GPUFillMode::PreserveAspectRatio, 432, 240, true},
      {"the phone's picture fills the view", media::GPUFillMode::PreserveAspectRatioAndFill, 480, 640, false},
      {"a wide picture filling the view is cut at the sides", media::GPUFillMode::PreserveAspectRatioAndFill, 432, 240,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto preview = KWLBroadcastPreviewView::make(window->bounds(), 360, 640);
    window->addSubview(preview);
    std::dynamic_pointer_cast<media::GPURawDataOutput>(preview->gpuInput())->setFillMode(row.mode);
    feed(*preview, row.w, row.h, 220);
    ASSERT_TRUE(preview->image());
    EXPECT_EQ(preview->image()->pixelWidth(), row.w) << "the picture keeps its own size";
    EXPECT_EQ(preview->image()->pixelHeight(), row.h);
    ui::Renderer r(2);
    r.render(*window);
    EXPECT_GT(redAt(r, 187, 333), 200) << "the picture in the middle";
    const int top = redAt(r, 187, 20), bottom = redAt(r, 187, 647);
    if (row.barsAboveAndBelow) {
      EXPECT_LT(top, 10);
      EXPECT_LT(bottom, 10);
    } else {
      EXPECT_GT(top, 200);
      EXPECT_GT(bottom, 200);
    }
    preview->removeFromSuperview();
  }
}

// Filling the view, the picture covers it to both side edges and is centred: a picture whose
// red grows from its left edge to its right is cut by as much on each side, so the reds at
// the view's two edges add up to full red. A strip of background at one side or a picture
// pushed to one side breaks this.
TEST_F(PreviewFillTest, AFillingPictureCoversTheViewToBothEdgesAndIsCentred) {
  struct Row {
    double viewW, viewH;
    int w, h;
  };
  const Row rows[] = {{375, 667, 368, 640}, {375, 667, 480, 640}, {375, 667, 640, 368},
                      {320, 568, 368, 640}, {320, 568, 480, 640}, {320, 568, 640, 368}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h) + " in " + std::to_string(int(row.viewW)));
    auto preview = KWLBroadcastPreviewView::make({0, 0, row.viewW, row.viewH}, 360, 640);
    window->addSubview(preview);
    std::dynamic_pointer_cast<media::GPURawDataOutput>(preview->gpuInput())
        ->setFillMode(media::GPUFillMode::PreserveAspectRatioAndFill);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(row.w) * row.h * 4, 255);
    for (int y = 0; y < row.h; ++y) {
      for (int x = 0; x < row.w; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * row.w + x) * 4;
        bgra[i] = 0;
        bgra[i + 1] = 0;
        bgra[i + 2] = static_cast<std::uint8_t>(x * 255 / (row.w - 1));
      }
    }
    auto input = std::make_shared<KWLGPUImageRawDataInput>(media::GPUSize{double(row.w), double(row.h)});
    input->addTarget(preview->gpuInput());
    input->updateDataFromBytes(bgra.data(), {double(row.w), double(row.h)});
    input->processDataForTimestamp(0);
    ASSERT_TRUE(pumpUntil([&] { return preview->shownFrameCount() > 0; }));
    ui::Renderer r(2);
    r.render(*window);
    for (const double y : {2.0, row.viewH / 2, row.viewH - 2}) {
      const int left = redAt(r, 0.25, y), right = redAt(r, row.viewW - 0.25, y);
      // Green stays 0 in the picture: a white or grey strip shows as green.
      EXPECT_LT(int((r.pixelAt(1, int(y * 2)) >> 16) & 0xFF), 10) << "left edge at y " << y;
      EXPECT_LT(int((r.pixelAt(int(row.viewW * 2) - 1, int(y * 2)) >> 16) & 0xFF), 10) << "right edge at y " << y;
      EXPECT_NEAR(left + right, 255, 8) << "left " << left << ", right " << right << " at y " << y;
      EXPECT_GT(right, left);
    }
    preview->removeFromSuperview();
  }
}

}  // namespace
}  // namespace kwltest
