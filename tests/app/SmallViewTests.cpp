// Image helpers on real pixels (blur, snapshot, tint, resize), the shared images and medals,
// and the small views' geometry.
#include <gtest/gtest.h>

#include <any>

#include "app/ui/KWLGradientLayer.h"
#include "app/ui/KWLPaddingLabel.h"
#include "app/ui/KWLShadowLabelView.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "app/ui/UIView+KWLAdditions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/app/AppUiTestSupport.h"

namespace {
// Adds nothing to the base fixture; it only gives these tests a group name of their own.
class SmallViewTest : public kwltest::AppUiTest {};

// Pixels are packed with red in the top byte and alpha in the lowest, so 0xFF5353FF has red 255
// and alpha 255.
int red(std::uint32_t p) { return int(p >> 24); }
int alpha(std::uint32_t p) { return int(p & 0xFF); }

TEST_F(SmallViewTest, SharedImagesAreMadeOnceFromOurDrawings) {
  // Compares the pointers, not the pictures: the second call has to return the very same object.
  EXPECT_EQ(kwl_defaultAvatarPlaceholder(), kwl_defaultAvatarPlaceholder());
  const std::pair<std::shared_ptr<const ui::Image>, ui::EdgeInsets> rows[] = {
      {kwl_defaultAvatarPlaceholder(), {}},
      {kwl_defaultLiveCellCoverPlaceholder(), {}},
      {kwl_defaultLabelShadowImage(), {10, 12, 0, 0}},
      {kwl_photoCellBottomMaskImage(), {10, 15, 0, 0}},
      {kwl_barragePopImage(), {10, 15, 0, 0}},
      {kwl_authAddImage(), {10, 15, 0, 0}},
  };
  // Only the top and left caps are compared; the other two insets of a row are not checked.
  for (const auto& [image, caps] : rows) {
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isPlaceholder()) << image->name();
    EXPECT_EQ(image->capInsets().top, caps.top) << image->name();
    EXPECT_EQ(image->capInsets().left, caps.left) << image->name();
  }
  EXPECT_EQ(&kwl_sharedCoreImageContext(), &kwl_sharedCoreImageContext());
}

// Ranks count from 0, so 0 is the gold medal. Any rank tested outside 0 to 2, a negative one
// included, gives null, so callers need to handle a place without a medal.
TEST_F(SmallViewTest, RankMedalsForTheFirstThreePlacesOnly) {
  EXPECT_EQ(kwl_imageForRank(0)->name(), "rank_gold_icon");
  EXPECT_EQ(kwl_imageForRank(1)->name(), "rank_silver_icon");
  EXPECT_EQ(kwl_imageForRank(2)->name(), "rank_bronze_icon");
  EXPECT_FALSE(kwl_imageForRank(0)->isPlaceholder());
  EXPECT_EQ(kwl_imageForRank(3), nullptr);
  EXPECT_EQ(kwl_imageForRank(-1), nullptr);
}

TEST_F(SmallViewTest, BlurSpreadsAnEdgeAndIsSkippedOutsideTheForeground) {
  // Left half red, right half blue, 40 x 10 pixels.
  std::vector<std::uint8_t> rgba(40 * 10 * 4);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) {
      auto* p = &rgba[(y * 40 + x) * 4];
      p[0] = x < 20 ? 255 : 0, p[1] = 0, p[2] = x < 20 ? 0 : 255, p[3] = 255;
    }
  // The scale of 2 makes this an image of 20 x 5 points. The blur has to carry both the pixel size
  // and the scale over to its result.
  auto image = ui::Image::fromRGBA(40, 10, rgba.data(), 2);
  auto blurred = kwl_blurImageWithRadius(image, 6);
  ASSERT_NE(blurred, image);
  EXPECT_EQ(blurred->pixelWidth(), 40);
  EXPECT_EQ(blurred->scale(), 2);
  EXPECT_EQ(red(blurred->pixelAt(0, 5)), 255);        // far from the edge: unchanged
  // The colours meet between x = 19 and x = 20. Just right of that, red rises from 0, and just
  // left of it, it falls from 255. Wide limits are used so that the exact blur weights do not
  // matter.
  EXPECT_GT(red(blurred->pixelAt(21, 5)), 40);        // red reaches across the edge
  EXPECT_LT(red(blurred->pixelAt(18, 5)), 230);
  EXPECT_EQ(alpha(blurred->pixelAt(21, 5)), 255);     // opaque stays opaque

  // In both states the function returns the image it was given, shown by the equal pointers. A
  // caller therefore has to accept an unblurred picture while the app is not active.
  ui::Application::shared().setState(ui::ApplicationState::Inactive);
  EXPECT_EQ(kwl_blurImageWithRadius(image, 6), image);
  ui::Application::shared().setState(ui::ApplicationState::Background);
  EXPECT_EQ(kwl_blurImageWithRadius(image, 6), image);
}

TEST_F(SmallViewTest, SnapshotDrawsTheViewAtScreenScaleAndColourImagesFill) {
  // The origin of 50, 50 checks that a snapshot starts at the view's own corner and not at its
  // place in the parent. At two pixels per point, 30 x 20 points become 60 x 40 pixels.
  auto view = std::make_shared<ui::View>(ui::Rect{50, 50, 30, 20});
  view->setBackgroundColor(ui::Color::rgb255(255, 83, 83));
  auto inner = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 20});
  inner->setBackgroundColor(ui::Color::blackColor());
  view->addSubview(inner);
  auto snap = kwl_getImageFromView(*view);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->pixelWidth(), 60);
  EXPECT_EQ(snap->pixelHeight(), 40);
  // Pixel 50 lies at point 25, to the right of the 10 point inner view, and shows the background.
  // Pixel 5 lies at point 2.5, inside the inner view, and shows its black.
  EXPECT_EQ(snap->pixelAt(50, 20), 0xFF5353FFu);
  EXPECT_EQ(snap->pixelAt(5, 20), 0x000000FFu);

  auto dot = kwl_createImageWithColor(ui::Color::rgb255(0, 128, 0));
  EXPECT_EQ(dot->size(), (ui::Size{1, 1}));
  EXPECT_EQ(dot->pixelAt(0, 0), 0x008000FFu);
}

TEST_F(SmallViewTest, TintKeepsTheShapeAndResizingKeepsProportions) {
  // A 4 x 4 image: opaque white on the left half, transparent on the right.
  std::vector<std::uint8_t> rgba(4 * 4 * 4, 0);
  // The buffer starts as zeros, which is transparent, so only the left two pixels of a row are
  // filled.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) std::fill_n(&rgba[(y * 4 + x) * 4], 4, 255);
  auto shape = ui::Image::fromRGBA(4, 4, rgba.data(), 1);
  // The three helpers have to agree: the colour is replaced where the image is opaque, and its
  // alpha is kept, so the transparent half stays transparent.
  for (auto tinted : {kwl_imageWithTintColor(shape, ui::Color::rgb255(255, 83, 83)),
                      kwl_changeImageColor(shape, ui::Color::rgb255(255, 83, 83)),
                      kwl_colorImageWithColor(shape, ui::Color::rgb255(255, 83, 83))}) {
    EXPECT_EQ(tinted->pixelAt(0, 0), 0xFF5353FFu);
    EXPECT_EQ(alpha(tinted->pixelAt(3, 0)), 0);
  }

  auto wide = ui::Image::withColor(ui::Color::whiteColor(), {1280, 720});
  // Both large images are halved, the wide one to a width of 640 and the tall one to a height of
  // 960, with their proportions kept. The small one is not enlarged.
  auto scaled = kwl_scaleFromImage(wide);
  EXPECT_EQ(scaled->size(), (ui::Size{640, 360}));
  auto tall = ui::Image::withColor(ui::Color::whiteColor(), {300, 1920});
  EXPECT_EQ(kwl_scaleFromImage(tall)->size(), (ui::Size{150, 960}));
  auto small = ui::Image::withColor(ui::Color::whiteColor(), {100, 100});
  EXPECT_EQ(kwl_scaleFromImage(small)->size(), (ui::Size{100, 100}));

  auto source = ui::Image::withColor(ui::Color::whiteColor(), {200, 100});
  // Fit uses the smaller ratio, min(100 / 200, 100 / 100) = 0.5, and gives 100 x 50. Fill uses the
  // larger, 1, and gives 200 x 100, so the result covers the target and is not cropped to it.
  EXPECT_EQ(kwl_resizedImageWithContentMode(source, ui::ContentMode::ScaleAspectFit, {100, 100})->size(),
            (ui::Size{100, 50}));
  EXPECT_EQ(kwl_resizedImageWithContentMode(source, ui::ContentMode::ScaleAspectFill, {100, 100})->size(),
            (ui::Size{200, 100}));
  // A mode that keeps no ratio to scale by gives null here, not the unchanged image.
  EXPECT_EQ(kwl_resizedImageWithContentMode(source, ui::ContentMode::Center, {100, 100}), nullptr);
  // 1 MB of RGBA is 262144 pixels: a 1024 x 1024 image (4 MB) shrinks to 512 x 512.
  auto big = ui::Image::fromRGBA(1024, 1024, std::vector<std::uint8_t>(1024 * 1024 * 4, 255).data(), 1);
  // The size limit counts pixels, so the sides shrink by the square root: a quarter of the memory
  // is half of each side.
  auto quarter = kwl_resizedImageWithUncompressedSizeInMB(big, 1);
  EXPECT_EQ(quarter->pixelWidth(), 512);
  EXPECT_EQ(quarter->pixelHeight(), 512);
}

TEST_F(SmallViewTest, PaddingLabelAddsItsPaddingToItsSizes) {
  KWLPaddingLabel label;
  label.setText("直播 Live");
  // A plain label with the same text supplies the bare text size, so the expected values do not
  // depend on font metrics.
  ui::Label plain;
  plain.setText("直播 Live");
  const ui::Size base = plain.intrinsicContentSize();
  label.setPadding({2, 5, 2, 5});
  // The insets are top, left, bottom, right, so the width grows by 5 + 5 and the height by 2 + 2.
  EXPECT_EQ(label.intrinsicContentSize(), (ui::Size{base.width + 10, base.height + 4}));
  EXPECT_EQ(label.sizeThatFits({}), (ui::Size{base.width + 10, base.height + 4}));
}

TEST_F(SmallViewTest, ShadowLabelSizesToItsTextPlusPadding) {
  KWLShadowLabelView view;
  EXPECT_EQ(view.padding(), (ui::EdgeInsets{6, 10, 6, 10}));
  EXPECT_EQ(view.label()->font().weight, 500);
  EXPECT_EQ(view.label()->font().pointSize, 11);
  EXPECT_EQ(view.shadowImageView()->image(), kwl_defaultLabelShadowImage());
  view.setAttributedText(ui::AttributedString("热门"));
  const ui::Size text = view.label()->intrinsicContentSize();
  // Setting the text resizes the view straight away, before any layout: 10 + 10 points wider and 6
  // + 6 higher than the text. The layout pass that follows places the label and stretches the
  // shadow over the whole view.
  EXPECT_EQ(view.frame().size, (ui::Size{text.width + 20, text.height + 12}));
  view.layoutIfNeeded();
  EXPECT_EQ(view.label()->frame(), (ui::Rect{10, 6, text.width, text.height}));
  EXPECT_EQ(view.shadowImageView()->frame(), view.bounds());
}

TEST_F(SmallViewTest, GradientLayersClampTheirPointsAndRejectNonColours) {
  auto h = KWLGradientLayer::gradientLayerHorizontalStartColor(ui::Color::redColor(), ui::Color::blackColor());
  EXPECT_EQ(h->startPoint(), (ui::Point{0, 0.5}));
  EXPECT_EQ(h->endPoint(), (ui::Point{1, 0.5}));
  // The vertical gradient starts at y = 1 and not at 0, so the order of the two colours matters to
  // callers.
  EXPECT_EQ(KWLGradientLayer::gradientLayerVerticalStartColor({}, {})->startPoint(), (ui::Point{0.5, 1}));
  EXPECT_EQ(KWLGradientLayer::gradientLayerSlashStartColor({}, {})->endPoint(), (ui::Point{0, 0}));
  EXPECT_EQ(KWLGradientLayer::gradientLayerBackSlashStartColor({}, {})->endPoint(), (ui::Point{1, 0}));
  // Coordinates are clamped to 0 to 1, so (-1, 2) becomes (0, 1). An empty colour list falls back
  // to white and black.
  auto g = KWLGradientLayer::gradientLayerStartPoint({-1, 2}, {0.5, 0.5}, {});
  EXPECT_EQ(g->startPoint(), (ui::Point{0, 1}));
  EXPECT_EQ(g->colors(), (std::vector<ui::Color>{ui::Color::whiteColor(), ui::Color::blackColor()}));
  // A single entry that is not a colour makes the whole call return null, even though the other
  // entry is valid.
  EXPECT_EQ(KWLGradientLayer::gradientLayerStartPoint({0, 0}, {1, 1}, {std::any(ui::Color::redColor()), std::any(3)}),
            nullptr);
  // Drawn on real pixels: red at the left, black at the right.
  h->setFrame({0, 0, 100, 10});
  auto snap = kwl_getImageFromView(*h);
  EXPECT_GT(red(snap->pixelAt(1, 10)), 240);
  EXPECT_LT(red(snap->pixelAt(198, 10)), 15);
}

TEST_F(SmallViewTest, AttachmentsCornersAndArrayInsertion) {
  auto image = ui::Image::named("rank_gold_icon");
  const auto text = kwl_attachmentAttributedStringWithImage(image, {0, -3, 16, 16});
  // An image inside a text counts as one character, whatever its size.
  EXPECT_EQ(text.length(), 1u);
  // Without an image the requested bounds are dropped too, so the attachment takes up no room in a
  // line.
  const auto empty = kwl_attachmentWithImage(nullptr, {0, 0, 10, 10});
  EXPECT_EQ(empty.image, nullptr);
  EXPECT_EQ(empty.bounds, ui::Rect{});
  const auto named = kwl_attachmentWithImage(image, {0, -3, 16, 16});
  EXPECT_EQ(named.image, image);
  EXPECT_EQ(kwl_attachmentAttributedStringWithImageNamed("rank_gold_icon", {0, 0, 8, 8}).length(), 1u);

  ui::View view;
  kwl_addCornorWithRadius(view, 6, ui::Color::redColor(), 1.5);
  EXPECT_EQ(view.layer().cornerRadius(), 6);
  EXPECT_EQ(view.layer().borderWidth(), 1.5);
  EXPECT_EQ(view.layer().borderColor(), ui::Color::redColor());
  // The helper also turns clipping on, so that content does not stick out past the rounded
  // corners.
  EXPECT_TRUE(view.clipsToBounds());

  ui::Button button;
  // Actions for two different events are added so that the removal has to cover more than the
  // usual tap.
  button.addAction(ui::ControlEvent::TouchUpInside, [](ui::Control&) {});
  button.addAction(ui::ControlEvent::ValueChanged, [](ui::Control&) {});
  kwl_removeAllActions(button);
  EXPECT_EQ(button.actionCount(ui::ControlEvent::AllEvents), 0u);

  std::vector<int> list{1, 2, 5};
  // Index 2 puts the new items in front of the 5 and keeps their own order.
  kwl_insertArray(list, {3, 4}, 2);
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4, 5}));
  // An index past the end, 99 in a list of 5, appends the items and does not fail.
  kwl_insertArray(list, {9}, 99);
  EXPECT_EQ(list.back(), 9);
}
}  // namespace
