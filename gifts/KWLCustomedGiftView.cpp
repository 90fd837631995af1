/*
 * Builds the gift card, fills it from a package and passes taps on. The factory wires the button
 * to buttonAction, which calls the tap block; setGiftPackage fills the picture, price and name and
 * then goes through the same buttonAction. The tap block therefore has to be set before the
 * package, or the tap that showing a package counts as is lost. The card does no counting itself:
 * the badge shows the last number handed to setGiftCount.
 */
#include "gifts/KWLCustomedGiftView.h"

#include <algorithm>

#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "gifts/KWLGiftIcon.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

constexpr int kIconPixels = 92;

// The price as the catalogue shows it: the gold-bar picture, " ", "x" and the price.
ui::AttributedString giftBars(const KWLGift* gift) {
  const ui::Color gold = ui::Color::rgb255(255, 213, 0);
  ui::TextAttributes medium;
  medium.font = KWLConfig::baseMediumFontWithSize(10);
  medium.foregroundColor = gold;
  ui::AttributedString text =
      kwl_attachmentAttributedStringWithImage(ui::Image::named("profile_goldbar_icon"), {0, -1, 14, 11});
  text.append(" ");
  text.append("x", medium);
  // A missing gift and a gift without a price both show "0", so the price line is never left
  // blank.
  const auto price = gift ? gift->giftValueCount() : std::nullopt;
  text.append(price ? kwl_formatStringWithComma(*price) : std::string("0"), medium);
  return text;
}

}  // namespace

// The tap handler needs a weak pointer to the card, which exists only once a shared_ptr owns it,
// so the wiring is done here and not in the constructor. A card made straight from the constructor
// shows its content but does not react to its button.
std::shared_ptr<KWLCustomedGiftView> KWLCustomedGiftView::customGiftView() {
  auto view = std::make_shared<KWLCustomedGiftView>();
  std::weak_ptr<KWLCustomedGiftView> weak = view;
  view->bgButton_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->buttonAction();
  });
  return view;
}

KWLCustomedGiftView::KWLCustomedGiftView() : ui::View(ui::Rect{0, 0, kWidth, kHeight}) {
  setBackgroundColor(ui::Color::clearColor());
  bgView_ = std::make_shared<ui::View>();
  bgView_->setBackgroundColor(ui::Color::rgb255(255, 255, 255, 0.08));
  bgView_->layer().setCornerRadius(3);
  iconViewBG_ = std::make_shared<ui::View>();
  iconViewBG_->setBackgroundColor(ui::Color::rgb255(255, 255, 255, 0.1));
  iconViewBG_->layer().setCornerRadius(4);
  iconView_ = std::make_shared<ui::ImageView>();
  iconView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  iconView_->setClipsToBounds(true);
  priceLabel_ = std::make_shared<ui::Label>();
  priceLabel_->setTextAlignment(ui::TextAlignment::Center);
  nameLabel_ = std::make_shared<ui::Label>();
  nameLabel_->setTextAlignment(ui::TextAlignment::Center);
  nameLabel_->setFont(KWLConfig::baseRegularFontWithSize(11));
  nameLabel_->setTextColor(ui::Color::rgb255(230, 230, 230));
  logoView_ = std::make_shared<ui::ImageView>();
  logoView_->setImage(ui::Image::named("gift_custom_logo"));
  bgButton_ = std::make_shared<ui::Button>();
  bgButton_->layer().setCornerRadius(4);
  numCountLabel_ = std::make_shared<ui::Label>();
  numCountLabel_->setBackgroundColor(ui::Color::rgb255(0xFB, 0xD2, 0x00));
  numCountLabel_->setTextColor(ui::Color::rgb255(0x4A, 0x4A, 0x4A));
  numCountLabel_->setFont(ui::Font::systemFont(12));
  numCountLabel_->setTextAlignment(ui::TextAlignment::Center);
  numCountLabel_->layer().setCornerRadius(8);
  numCountLabel_->setClipsToBounds(true);
  // The order is the stacking order: the button lies over the picture and the texts, and only the
  // badge is above it.
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           bgView_, iconViewBG_, iconView_, priceLabel_, nameLabel_, logoView_, bgButton_, numCountLabel_}) {
    addSubview(v);
  }
}

void KWLCustomedGiftView::setGiftPackage(std::shared_ptr<KWLGiftPackage> package) {
  giftPackage_ = std::move(package);
  const KWLGift* gift = giftPackage_ ? giftPackage_->gift().get() : nullptr;
  kwl_setGiftIcon(*iconView_, gift, kIconPixels);
  priceLabel_->setAttributedText(giftBars(gift));
  nameLabel_->setText(gift ? gift->giftDescription().value_or("") : std::string());
  // This comes last, so the card is already filled when the block runs. A null package empties the
  // card and still counts as a tap.
  buttonAction();
}

void KWLCustomedGiftView::setGiftCount(std::int64_t count) {
  numCountLabel_->setText(std::to_string(count));
  // The badge is at least 16 wide, a full circle with its corner radius of 8, and grows to the
  // left from a fixed right edge. A text 20 wide gives 28, so on a card 81.5 wide it starts at
  // 81.5 - 6 - 28 = 47.5.
  const double width = std::max(numCountLabel_->sizeThatFits({1000, 16}).width, 8.0) + 8;
  numCountLabel_->setFrame({bounds().width() - 6 - width, 5, width, 16});
}

void KWLCustomedGiftView::buttonAction() {
  if (tapped_) tapped_();
}

void KWLCustomedGiftView::layoutSubviews() {
  const ui::Rect b = bounds();
  bgView_->setFrame(b);
  bgButton_->setFrame(b);
  iconViewBG_->setFrame({(b.width() - 48) / 2, 6, 48, 48});
  iconView_->setFrame(iconViewBG_->frame().insetBy(2, 2));
  logoView_->setFrame({4, 4, 16, 16});
  nameLabel_->setFrame({2, 56, b.width() - 4, 16});
  priceLabel_->setFrame({2, 73, b.width() - 4, 14});
}
