#pragma once
// The gift card of the custom gift screen: the gift's picture, price and name with a count
// badge at its upper right. Showing a package counts as one tap, like a tap on the card;
// taps go to the tap block. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/View.h"

class KWLGiftPackage;
namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLCustomedGiftView : public ui::View {
 public:
  static constexpr double kWidth = 81.5;
  static constexpr double kHeight = 95;

  static std::shared_ptr<KWLCustomedGiftView> customGiftView();
  KWLCustomedGiftView();

  void setGiftPackage(std::shared_ptr<KWLGiftPackage> package);
  void setGiftCount(std::int64_t count);
  // Called once per tap (and once when a package is shown).
  void setTapped(std::function<void()> block) { tapped_ = std::move(block); }
  void buttonAction();

  ui::Label& priceLabel() { return *priceLabel_; }
  ui::Label& nameLabel() { return *nameLabel_; }
  ui::Label& numCountLabel() { return *numCountLabel_; }
  ui::Button& bgButton() { return *bgButton_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLGiftPackage> giftPackage_;
  std::function<void()> tapped_;
  std::shared_ptr<ui::View> bgView_;
  std::shared_ptr<ui::Button> bgButton_;
  std::shared_ptr<ui::View> iconViewBG_;
  std::shared_ptr<ui::ImageView> iconView_;
  std::shared_ptr<ui::Label> priceLabel_;
  std::shared_ptr<ui::Label> nameLabel_;
  std::shared_ptr<ui::ImageView> logoView_;
  std::shared_ptr<ui::Label> numCountLabel_;
};
