#pragma once
// The gift panel's view: a clear button over the room above the panel (a tap closes it),
// and the panel body on a dark blur with the grid of gifts, the gold bars left ("<n> 可用"),
// the purchase button and the confirm button. It reports taps through its blocks and shows
// what it is given; the rules live in the screen. Four columns of 105-point cells, six while
// the device is in a landscape orientation. Main queue only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/View.h"

class KWLGiftPackage;
namespace ui {
class Button;
class CollectionView;
class Label;
class VisualEffectView;
}  // namespace ui

class KWLGiftBoxView : public ui::View,
                       public ui::CollectionViewDataSource,
                       public ui::CollectionViewDelegateFlowLayout {
 public:
  static constexpr double kPanelHeight = 270;
  static constexpr double kBarHeight = 50;
  static constexpr double kCellHeight = 105;

  static std::shared_ptr<KWLGiftBoxView> giftBoxView();
  KWLGiftBoxView();

  void setGift2DArray(std::vector<std::vector<std::shared_ptr<KWLGiftPackage>>> sections);
  const std::vector<std::vector<std::shared_ptr<KWLGiftPackage>>>& gift2DArray() const { return sections_; }
  // Empty reads as 0.
  void setGoldBarNumber(std::optional<std::int64_t> bars);
  std::int64_t goldBarNumber() const { return goldBarNumber_; }
  void setConfirmButtonEnable(bool enable);
  bool confirmButtonEnable() const { return confirmEnable_; }
  void setConfirmButtonTitle(const std::string& title);
  // The package of that gift id text gets count 0 and the grid reloads.
  void deselectedGift(const std::string& giftKey);
  // Shows the counts the packages hold now.
  void reloadGifts();

  // Blocks: a tap on a gift (its position in the one section), confirm, purchase, the
  // background above the panel.
  void selectedGiftRepsonse(std::function<void(std::size_t index)> block) { giftTapped_ = std::move(block); }
  void willConfirmSponsorGift(std::function<void()> block) { confirm_ = std::move(block); }
  void purchaseGoldBarButtonClicked(std::function<void()> block) { purchase_ = std::move(block); }
  void topClickedResponse(std::function<void()> block) { topClicked_ = std::move(block); }

  // The actions the buttons send.
  void confirmSponsor();
  void purchaseGoldBar();
  void topBtnClicked();

  ui::Button& bgBtn() { return *bgBtn_; }
  ui::View& giftPanelView() { return *giftPanelView_; }
  ui::Label& goldBarNumLabel() { return *goldBarNumLabel_; }
  ui::Button& purchaseBarBtn() { return *purchaseBarBtn_; }
  ui::Button& sponsorBtn() { return *sponsorBtn_; }
  ui::CollectionView& displayView() { return *displayView_; }
  // Columns of the grid now: 4, or 6 in landscape.
  static int columns();

  void layoutSubviews() override;

  // Grid.
  long numberOfSections(ui::CollectionView&) override;
  long numberOfItems(ui::CollectionView&, long section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView&, ui::IndexPath path) override;
  bool shouldSelectItem(ui::CollectionView&, ui::IndexPath path) override;
  bool shouldDeselectItem(ui::CollectionView&, ui::IndexPath path) override;
  std::optional<ui::Size> sizeForItem(ui::CollectionView&, ui::CollectionViewLayout&, ui::IndexPath) override;

 private:
  void wire();
  void showGoldBars();

  std::vector<std::vector<std::shared_ptr<KWLGiftPackage>>> sections_;
  std::int64_t goldBarNumber_ = 0;
  bool confirmEnable_ = false;
  std::shared_ptr<ui::Button> bgBtn_;
  std::shared_ptr<ui::View> giftPanelView_;
  std::shared_ptr<ui::VisualEffectView> blurView_;
  std::shared_ptr<ui::View> giftDisplayAreaView_;
  std::shared_ptr<ui::Label> goldBarNumLabel_;
  std::shared_ptr<ui::Button> purchaseBarBtn_;
  std::shared_ptr<ui::Button> sponsorBtn_;
  std::shared_ptr<ui::CollectionView> displayView_;
  std::function<void(std::size_t)> giftTapped_;
  std::function<void()> confirm_, purchase_, topClicked_;
};
