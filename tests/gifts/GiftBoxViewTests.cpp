// The gift panel's grid and cells on their own: four columns in portrait and six in
// landscape, 105 points high; a cell's badge, selection background and limit mark by count.
#include <gtest/gtest.h>

#include "gifts/KWLGiftBoxView.h"
#include "gifts/KWLGiftDisplayViewCell.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "platform/foundation/Json.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

// Builds gift packages from JSON through the model layer, hands them to the view under test,
// forces a layout and then reads back item frames or hidden flags. The grid test puts eight
// packages into one section, while the cell test gives a fresh cell one package for each row of
// its table. An empty max leaves n_max out of the JSON altogether, and the count is set on the
// package afterwards. Both tests call layoutIfNeeded before their checks, because the frames they
// read come from layout.
std::shared_ptr<KWLGiftPackage> package(std::int64_t id, std::optional<std::int64_t> max, std::int64_t count = 0) {
  foundation::Value json{{"id", id}, {"n_bars", 10}, {"description", "g" + std::to_string(id)}};
  if (max) json["n_max"] = *max;
  auto p = std::make_shared<KWLGiftPackage>(KWLBaseModel::objectWithKeyValues<KWLGift>(json));
  p->setGpCount(count);
  return p;
}

class GiftBoxViewTest : public AppUiTest {};

TEST_F(GiftBoxViewTest, FourColumnsInPortraitAndSixInLandscape) {
  struct Row {
    ui::InterfaceOrientation orientation;
    double width, height;
    int columns;
  };
  const Row rows[] = {{ui::InterfaceOrientation::Portrait, 375, 667, 4},
                      {ui::InterfaceOrientation::LandscapeRight, 667, 375, 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.columns);
    // Set before the box is built and laid out, so the columns follow this orientation whichever
    // of those moments reads it.
    ui::Device::current().setOrientation(row.orientation);
    auto box = KWLGiftBoxView::giftBoxView();
    std::vector<std::shared_ptr<KWLGiftPackage>> packages;
    // Eight items overfill the first row in both cases: index 4 opens the second row in portrait,
    // index 6 in landscape.
    for (int i = 1; i <= 8; ++i) packages.push_back(package(i, 99));
    box->setGift2DArray({packages});
    box->setFrame({0, 0, row.width, row.height});
    window->addSubview(box);
    box->layoutIfNeeded();
    auto first = box->displayView().layoutAttributesForItem(ui::IndexPath::forItem(0, 0));
    ASSERT_TRUE(first);
    // A cell is 5 points narrower than its share of the width: 375 / 4 - 5 = 88.75 in portrait.
    EXPECT_DOUBLE_EQ(first->frame.width(), row.width / row.columns - 5);
    EXPECT_DOUBLE_EQ(first->frame.height(), 105);
    auto last = box->displayView().layoutAttributesForItem(ui::IndexPath::forItem(row.columns - 1, 0));
    auto next = box->displayView().layoutAttributesForItem(ui::IndexPath::forItem(row.columns, 0));
    ASSERT_TRUE(last && next);
    EXPECT_DOUBLE_EQ(last->frame.y(), first->frame.y()) << "one row holds the columns";
    EXPECT_GT(next->frame.y(), first->frame.y());
    box->removeFromSuperview();
  }
  // The current device is shared state, so portrait is put back for the tests that follow.
  ui::Device::current().setOrientation(ui::InterfaceOrientation::Portrait);
}

TEST_F(GiftBoxViewTest, ACellShowsItsCountAndTheLimitMark) {
  struct Row {
    std::optional<std::int64_t> max;
    std::int64_t count;
    bool badge, limit;
  };
  // The badge needs a count above zero and the limit mark a count that has reached the maximum: 4
  // of 5 has only the badge, 5 of 5 has both. A gift without a maximum carries the mark even at
  // count 0.
  const Row rows[] = {{5, 0, false, false}, {5, 1, true, false}, {5, 4, true, false},
                      {5, 5, true, true},   {std::nullopt, 0, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    KWLGiftDisplayViewCell cell;
    cell.setFrame({0, 0, 88, 105});
    cell.setGiftPackage(package(1, row.max, row.count));
    cell.layoutIfNeeded();
    EXPECT_EQ(!cell.numCountLabel().isHidden(), row.badge);
    EXPECT_EQ(!cell.bgImageView().isHidden(), row.badge);
    EXPECT_EQ(!cell.maxSelectedImageView().isHidden(), row.limit);
    // The text comes from n_bars, so it stays the same for every count.
    EXPECT_EQ(cell.numLabel().text(), "×10");
    if (row.badge) {
      EXPECT_EQ(cell.numCountLabel().text(), std::to_string(row.count));
      EXPECT_DOUBLE_EQ(cell.numCountLabel().frame().maxX(), 88) << "on the cell's right edge";
      EXPECT_DOUBLE_EQ(cell.numCountLabel().frame().height(), 16);
    }
  }
}

}  // namespace
}  // namespace kwltest
