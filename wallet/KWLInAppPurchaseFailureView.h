#pragma once
// The card laid over a wallet screen when an in-app purchase failed and the server's
// Alipay web-page fallback is on: a dimmed surround, a white 300 x 335 card centred on
// the screen ("购买金条", a close button, two pictures, "更快捷") and "现在就去买", which runs
// goPurchaseBlock and leaves the card in place. The close button or a tap beside the card
// removes it; a tap on the card itself does nothing. Main queue only.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class KWLInAppPurchaseFailureView : public ui::View {
 public:
  static std::shared_ptr<KWLInAppPurchaseFailureView> create(const ui::Rect& frame);
  explicit KWLInAppPurchaseFailureView(const ui::Rect& frame);

  void setGoPurchaseBlock(std::function<void()> block) { goPurchaseBlock_ = std::move(block); }
  void hideView() { removeFromSuperview(); }
  void didClickedGoPurchaseBtn() {
    if (goPurchaseBlock_) goPurchaseBlock_();
  }
  ui::View& card() { return *card_; }
  ui::Button& closeBtn() { return *closeBtn_; }
  ui::Button& goPurchaseBtn() { return *goPurchaseBtn_; }

 private:
  void build();
  std::shared_ptr<ui::View> card_;
  std::shared_ptr<ui::Button> closeBtn_, goPurchaseBtn_;
  std::function<void()> goPurchaseBlock_;
};
