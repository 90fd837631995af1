/*
 * Builds one grid cell from a fixed set of subviews and fills them from a gift package. The views
 * are made once, with the selection marks hidden, and a reused cell is refilled through
 * setGiftPackage. That call ends in setGiftCount, so badge, background and limit mark follow the
 * package's count. setGiftCount also works alone when just the count changes, and it asks for a
 * new layout because the badge's width depends on its text.
 */
#include "gifts/KWLGiftDisplayViewCell.h"

#include <algorithm>

#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "gifts/KWLGiftIcon.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

constexpr double kBadgeHeight = 16;
constexpr double kBadgeTop = 4;
constexpr double kIconSide = 46;
// Twice kIconSide, so the picture is requested at two pixels per point; change the two together.
constexpr int kIconPixels = 92;

}  // namespace

KWLGiftDisplayViewCell::KWLGiftDisplayViewCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)) {
  bgImageView_ = std::make_shared<ui::ImageView>();
  bgImageView_->setImage(ui::Image::named("gift_selected_bg"));
  bgImageView_->layer().setCornerRadius(4);
  bgImageView_->setClipsToBounds(true);
  bgImageView_->setHidden(true);
  iconImgView_ = std::make_shared<ui::ImageView>();
  iconImgView_->setContentMode(ui::ContentMode::ScaleAspectFit);
  numLabel_ = std::make_shared<ui::Label>();
  numLabel_->setFont(KWLConfig::baseRegularFontWithSize(10));
  numLabel_->setTextColor(ui::Color::rgb255(238, 187, 44));
  numLabel_->setTextAlignment(ui::TextAlignment::Center);
  giftNameLabel_ = std::make_shared<ui::Label>();
  giftNameLabel_->setFont(KWLConfig::baseRegularFontWithSize(11));
  giftNameLabel_->setTextColor(ui::Color::rgb255(230, 230, 230));
  giftNameLabel_->setTextAlignment(ui::TextAlignment::Center);
  maxSelectedImageView_ = std::make_shared<ui::ImageView>();
  maxSelectedImageView_->setImage(ui::Image::named("gift_max_selected"));
  maxSelectedImageView_->setHidden(true);
  customGiftLogo_ = std::make_shared<ui::ImageView>();
  customGiftLogo_->setImage(ui::Image::named("gift_custom_logo"));
  customGiftLogo_->setHidden(true);
  numCountLabel_ = std::make_shared<ui::Label>();
  numCountLabel_->setBackgroundColor(ui::Color::rgb255(0xFB, 0xD2, 0x00));
  numCountLabel_->setTextColor(ui::Color::rgb255(0x4A, 0x4A, 0x4A));
  numCountLabel_->setFont(ui::Font::systemFont(12));
  numCountLabel_->setTextAlignment(ui::TextAlignment::Center);
  // Half of kBadgeHeight, which gives the badge round ends; clipping makes the coloured background
  // follow the corners.
  numCountLabel_->layer().setCornerRadius(8);
  numCountLabel_->setClipsToBounds(true);
  numCountLabel_->setHidden(true);
  // Later subviews lie over earlier ones, so the background has to come first and the count badge
  // last.
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           bgImageView_, iconImgView_, numLabel_, giftNameLabel_, maxSelectedImageView_, customGiftLogo_, numCountLabel_}) {
    contentView().addSubview(v);
  }
}

std::shared_ptr<KWLGiftDisplayViewCell> KWLGiftDisplayViewCell::cellForCollectionView(
    ui::CollectionView& collectionView, ui::IndexPath indexPath, const std::string& reuseID) {
  // The cast gives null for a cell of another class, and a new cell then takes its place, so the
  // caller gets a cell either way.
  auto cell = std::dynamic_pointer_cast<KWLGiftDisplayViewCell>(collectionView.dequeueReusableCell(reuseID, indexPath));
  return cell ? cell : std::make_shared<KWLGiftDisplayViewCell>(reuseID);
}

void KWLGiftDisplayViewCell::setGiftPackage(std::shared_ptr<KWLGiftPackage> package) {
  giftPackage_ = std::move(package);
  // A package without a gift fills the cell like no package at all: placeholder picture, "×0",
  // empty name and no custom mark.
  const KWLGift* gift = giftPackage_ ? giftPackage_->gift().get() : nullptr;
  kwl_setGiftIcon(*iconImgView_, gift, kIconPixels);
  numLabel_->setText("×" + kwl_formatStringWithComma(gift ? gift->giftValueCount().value_or(0) : std::int64_t{0}));
  giftNameLabel_->setText(gift ? gift->giftDescription().value_or("") : std::string());
  customGiftLogo_->setHidden(!(gift && gift->isCustomGift()));
  // Has to follow the assignment of giftPackage_, because setGiftCount reads the limit from it.
  setGiftCount(giftPackage_ ? giftPackage_->gpCount() : 0);
}

void KWLGiftDisplayViewCell::setGiftCount(std::int64_t count) {
  giftCount_ = count;
  const std::int64_t limit = giftPackage_ && giftPackage_->gift() ? giftPackage_->gift()->giftMaxCombo() : 0;
  numCountLabel_->setHidden(count < 1);
  bgImageView_->setHidden(count < 1);
  // With a limit of 10, a count of 9 keeps the mark hidden and a count of 10 shows it.
  maxSelectedImageView_->setHidden(count < limit);
  numCountLabel_->setText(std::to_string(count));
  setNeedsLayout();
}

void KWLGiftDisplayViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const ui::Rect b = contentView().bounds();
  bgImageView_->setFrame(b.inset({1, 1, 1, 1}));
  iconImgView_->setFrame({(b.width() - kIconSide) / 2, 12, kIconSide, kIconSide});
  giftNameLabel_->setFrame({2, 62, b.width() - 4, 16});
  numLabel_->setFrame({2, 80, b.width() - 4, 14});
  customGiftLogo_->setFrame({4, 4, 18, 18});
  maxSelectedImageView_->setFrame({4, b.height() - 22, 18, 18});
  // The badge keeps to the right edge and grows leftwards with its text: 20 wide text gives a
  // badge of 28. The minimum of 8 + 8 = 16 equals kBadgeHeight, so a narrow digit sits in a
  // circle.
  const double textWidth = numCountLabel_->sizeThatFits({1000, kBadgeHeight}).width;
  const double width = std::max(textWidth, 8.0) + 8;
  numCountLabel_->setFrame({b.width() - width, kBadgeTop, width, kBadgeHeight});
}
