/*
 * Lays out the gift panel, feeds its grid from the packages it is given and turns taps into calls
 * of the blocks set on it. Buttons go through small action methods and grid taps through the two
 * selection questions, and a block that was not set is skipped. The packages are shared with
 * whoever handed them over, so a count changed outside appears in the cells after a reload. Labels
 * and button colours are refreshed by their own setters and do not depend on the grid.
 */
#include "gifts/KWLGiftBoxView.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "gifts/KWLGiftDisplayViewCell.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/VisualEffectView.h"

namespace {

constexpr double kSideInset = 5;
const ui::Color kConfirmEnabled = ui::Color::rgb255(235, 176, 9);
const ui::Color kConfirmDisabled = ui::Color::rgb255(128, 128, 128);

}  // namespace

// Use this and not the constructor alone: wire() takes a weak pointer to the view, which needs a
// shared_ptr owner, and without it the grid has no data source and the buttons do nothing.
std::shared_ptr<KWLGiftBoxView> KWLGiftBoxView::giftBoxView() {
  auto view = std::make_shared<KWLGiftBoxView>();
  view->wire();
  return view;
}

KWLGiftBoxView::KWLGiftBoxView() {
  setBackgroundColor(ui::Color::clearColor());
  bgBtn_ = std::make_shared<ui::Button>();
  giftPanelView_ = std::make_shared<ui::View>();
  giftPanelView_->setBackgroundColor(ui::Color::clearColor());
  blurView_ = std::make_shared<ui::VisualEffectView>(ui::BlurEffectStyle::Dark);
  giftDisplayAreaView_ = std::make_shared<ui::View>();
  goldBarNumLabel_ = std::make_shared<ui::Label>();
  purchaseBarBtn_ = std::make_shared<ui::Button>();
  purchaseBarBtn_->setTitleColor(ui::Color::rgb255(255, 210, 0));
  purchaseBarBtn_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(13));
  sponsorBtn_ = std::make_shared<ui::Button>();
  sponsorBtn_->setTitleColor(ui::Color::whiteColor());
  sponsorBtn_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(14));
  sponsorBtn_->layer().setCornerRadius(3);
  sponsorBtn_->setClipsToBounds(true);

  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setMinimumLineSpacing(1);
  layout->setMinimumInteritemSpacing(0);
  layout->setSectionInset({0, kSideInset, 0, kSideInset});
  displayView_ = std::make_shared<ui::CollectionView>(ui::Rect{}, layout);
  displayView_->setBackgroundColor(ui::Color::clearColor());
  displayView_->setIndicatorStyle(ui::ScrollIndicatorStyle::White);
  displayView_->setAllowsMultipleSelection(true);
  displayView_->registerCellClass<KWLGiftDisplayViewCell>(KWLGiftDisplayViewCell::kReuseID);

  addSubview(bgBtn_);
  addSubview(giftPanelView_);
  giftPanelView_->addSubview(blurView_);
  giftPanelView_->addSubview(giftDisplayAreaView_);
  giftDisplayAreaView_->addSubview(displayView_);
  giftPanelView_->addSubview(goldBarNumLabel_);
  giftPanelView_->addSubview(purchaseBarBtn_);
  giftPanelView_->addSubview(sponsorBtn_);

  // The starting state, complete before any setter is called: the standard title, a grey confirm
  // button and 0 gold bars.
  setConfirmButtonTitle(KWLLocalizedString("赞助"));
  purchaseBarBtn_->setTitle(KWLLocalizedString("去购置金条"));
  setConfirmButtonEnable(false);
  showGoldBars();
}

// Weak pointers are used throughout, because the view owns these buttons and the grid; a strong
// one in a handler would keep the view alive for good.
void KWLGiftBoxView::wire() {
  std::weak_ptr<KWLGiftBoxView> weak = weakAs<KWLGiftBoxView>();
  displayView_->setDataSource(weak);
  displayView_->setDelegate(weak);
  bgBtn_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->topBtnClicked();
  });
  purchaseBarBtn_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->purchaseGoldBar();
  });
  sponsorBtn_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->confirmSponsor();
  });
}

// This asks the device and not the view's width. Every orientation other than the two landscape
// ones, an unknown one included, gives 4.
int KWLGiftBoxView::columns() {
  const auto o = ui::Device::current().orientation();
  return o == ui::InterfaceOrientation::LandscapeLeft || o == ui::InterfaceOrientation::LandscapeRight ? 6 : 4;
}

void KWLGiftBoxView::setGift2DArray(std::vector<std::vector<std::shared_ptr<KWLGiftPackage>>> sections) {
  sections_ = std::move(sections);
  displayView_->reloadData();
}

void KWLGiftBoxView::setGoldBarNumber(std::optional<std::int64_t> bars) {
  goldBarNumber_ = bars.value_or(0);
  showGoldBars();
}

void KWLGiftBoxView::showGoldBars() {
  // "<n> 可用": the number large and gold, the word small and light.
  ui::TextAttributes whole;
  whole.font = KWLConfig::baseRegularFontWithSize(10);
  whole.foregroundColor = ui::Color::rgb255(230, 230, 230);
  ui::TextAttributes number;
  number.font = KWLConfig::baseRegularFontWithSize(17);
  number.foregroundColor = ui::Color::rgb255(238, 187, 44);
  ui::AttributedString text(kwl_formatStringWithComma(goldBarNumber_), whole);
  // This has to stay before the append: the text holds only the number here, so the large gold
  // style covers the number and the word added afterwards keeps the small one.
  text.addAttributes(number);
  text.append(" " + KWLLocalizedString("可用"), whole);
  goldBarNumLabel_->setAttributedText(text);
}

// Only the flag and the colour change. A tap on the grey button still reaches the confirm block,
// so the block's owner decides what happens then.
void KWLGiftBoxView::setConfirmButtonEnable(bool enable) {
  confirmEnable_ = enable;
  sponsorBtn_->setBackgroundColor(enable ? kConfirmEnabled : kConfirmDisabled);
}

void KWLGiftBoxView::setConfirmButtonTitle(const std::string& title) { sponsorBtn_->setTitle(title); }

// The key is the gift id in decimal, so id 12 matches "12". Packages without an id are passed
// over, and the search does not stop at the first match. Each package in the grid must hold a
// gift. The zero is written into the shared package, so its other holders see it too.
void KWLGiftBoxView::deselectedGift(const std::string& giftKey) {
  for (const auto& section : sections_) {
    for (const auto& package : section) {
      const auto& id = package->gift()->giftID();
      if (id && std::to_string(*id) == giftKey) package->setGpCount(0);
    }
  }
  displayView_->reloadData();
}

void KWLGiftBoxView::reloadGifts() { displayView_->reloadData(); }

void KWLGiftBoxView::confirmSponsor() {
  if (confirm_) confirm_();
}
void KWLGiftBoxView::purchaseGoldBar() {
  if (purchase_) purchase_();
}
void KWLGiftBoxView::topBtnClicked() {
  if (topClicked_) topClicked_();
}

void KWLGiftBoxView::layoutSubviews() {
  const ui::Rect b = bounds();
  const double panelTop = b.height() - kPanelHeight;
  // The clear button ends where the panel begins, so a tap between the gifts does not count as a
  // tap on the background.
  bgBtn_->setFrame({0, 0, b.width(), panelTop});
  giftPanelView_->setFrame({0, panelTop, b.width(), kPanelHeight});
  blurView_->setFrame(giftPanelView_->bounds());
  const double gridHeight = kPanelHeight - kBarHeight;
  giftDisplayAreaView_->setFrame({0, 0, b.width(), gridHeight});
  displayView_->setFrame(giftDisplayAreaView_->bounds());
  // Centres the 30-point controls in the bar under the grid: with a panel of 270 and a bar of 50
  // the grid takes 220, and the controls start at 220 + 10 = 230 inside the panel.
  const double barY = gridHeight + (kBarHeight - 30) / 2;
  goldBarNumLabel_->setFrame({10, barY, 120, 30});
  purchaseBarBtn_->setFrame({130, barY, 100, 30});
  sponsorBtn_->setFrame({b.width() - 10 - 70, barY, 70, 30});
  // Column count follows the orientation, so the item size is asked again.
  displayView_->collectionViewLayout()->invalidateLayout();
}

long KWLGiftBoxView::numberOfSections(ui::CollectionView&) { return static_cast<long>(sections_.size()); }

long KWLGiftBoxView::numberOfItems(ui::CollectionView&, long section) {
  // A section outside the array has no items; the check also keeps the index below from running
  // past the end.
  return section >= 0 && section < static_cast<long>(sections_.size()) ? static_cast<long>(sections_[section].size())
                                                                         : 0;
}

std::shared_ptr<ui::CollectionViewCell> KWLGiftBoxView::cellForItem(ui::CollectionView& cv, ui::IndexPath path) {
  auto cell = KWLGiftDisplayViewCell::cellForCollectionView(cv, path, KWLGiftDisplayViewCell::kReuseID);
  // at() throws for a path that no longer fits the array, so the array is replaced only together
  // with a reload, as setGift2DArray does.
  cell->setGiftPackage(sections_.at(static_cast<std::size_t>(path.section)).at(static_cast<std::size_t>(path.item())));
  return cell;
}

// Every tap counts as one more, whether it would select or deselect: the counts, not the
// grid's selection, are what the cells show.
bool KWLGiftBoxView::shouldSelectItem(ui::CollectionView&, ui::IndexPath path) {
  // Only the position within the section is passed on; the block cannot tell two sections apart.
  if (giftTapped_) giftTapped_(static_cast<std::size_t>(path.item()));
  return false;
}

bool KWLGiftBoxView::shouldDeselectItem(ui::CollectionView&, ui::IndexPath path) {
  if (giftTapped_) giftTapped_(static_cast<std::size_t>(path.item()));
  return false;
}

std::optional<ui::Size> KWLGiftBoxView::sizeForItem(ui::CollectionView& cv, ui::CollectionViewLayout&, ui::IndexPath) {
  // Each cell gives up one side inset of its share, which leaves room for the two section insets.
  // At a width of 375 with 4 columns a cell is 375 / 4 - 5 = 88.75 wide; four take 355, and with
  // the insets 365 of the 375 points. A wider cell could push the last column onto the next row.
  return ui::Size{cv.bounds().width() / columns() - kSideInset, kCellHeight};
}
