/*
 * Builds a dimmed overlay with a centred card that offers a purchase button and a close button.
 * Creation has two steps, because the actions need a weak pointer to the view and that exists only
 * once a shared_ptr owns it. The close button and a tap beside the card both end in hideView,
 * while the purchase button has its own handler.
 */
#include "wallet/KWLInAppPurchaseFailureView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"

// Use this rather than the constructor, which leaves the overlay without its card and actions.
std::shared_ptr<KWLInAppPurchaseFailureView> KWLInAppPurchaseFailureView::create(const ui::Rect& frame) {
  auto view = std::make_shared<KWLInAppPurchaseFailureView>(frame);
  view->build();
  return view;
}

KWLInAppPurchaseFailureView::KWLInAppPurchaseFailureView(const ui::Rect& frame) : ui::View(frame) {}

void KWLInAppPurchaseFailureView::build() {
  const ui::Rect screen = ui::Screen::main().bounds();
  const double W = screen.width(), H = screen.height();
  setUserInteractionEnabled(true);
  setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  setClipsToBounds(true);
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.7));
  // Centred on the main screen's bounds, not on the frame passed in. On a 375 by 667 screen the
  // card starts at 37.5, 166.
  card_ = std::make_shared<ui::View>(ui::Rect{(W - 300) / 2, (H - 335) / 2, 300, 335});
  card_->setBackgroundColor(ui::Color::whiteColor());
  card_->layer().setCornerRadius(4);
  card_->setClipsToBounds(true);
  addSubview(card_);

  auto label = [this](ui::Rect frame, const char* text, double size) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setText(KWLLocalizedString(text));
    l->setFont(KWLConfig::baseRegularFontWithSize(size));
    l->setTextColor(ui::Color::rgb255(100, 100, 100));
    l->setTextAlignment(ui::TextAlignment::Center);
    card_->addSubview(l);
  };
  label({10, 0, 280, 47}, "购买金条", 16);
  // shared_from_this would throw if called from the constructor. The actions belong to the view's
  // own children, so a strong pointer in them would keep the view alive in a cycle.
  std::weak_ptr<KWLInAppPurchaseFailureView> weak = std::static_pointer_cast<KWLInAppPurchaseFailureView>(shared_from_this());
  closeBtn_ = std::make_shared<ui::Button>(ui::Rect{253, 0, 47, 47});
  closeBtn_->setImage(ui::Image::named("icon_purchaseNewWay_close"));
  closeBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->hideView();
  });
  // Added after the title, whose frame reaches under it, so the button stays on top.
  card_->addSubview(closeBtn_);
  auto line = std::make_shared<ui::View>(ui::Rect{0, 47, 300, 0.5});
  line->setBackgroundColor(KWLConfig::divideLineColor());
  card_->addSubview(line);
  // The pieces stack without gaps: 47.5 plus 60 gives 107.5, and 114 more gives 221.5, where the
  // next label begins.
  for (auto [name, frame] : {std::pair{"icon_purchaseNewWay_title", ui::Rect{10, 47.5, 280, 60}},
                             std::pair{"icon_purchaseNewWay_icon", ui::Rect{10, 107.5, 280, 114}}}) {
    auto image = std::make_shared<ui::ImageView>(frame);
    image->setImage(ui::Image::named(name));
    image->setContentMode(ui::ContentMode::Center);
    card_->addSubview(image);
  }
  label({10, 221.5, 280, 20}, "更快捷", 20);
  goPurchaseBtn_ = std::make_shared<ui::Button>(ui::Rect{10, 285, 280, 40});
  goPurchaseBtn_->layer().setCornerRadius(4);
  goPurchaseBtn_->setClipsToBounds(true);
  goPurchaseBtn_->setTitle(KWLLocalizedString("现在就去买"));
  goPurchaseBtn_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(16));
  goPurchaseBtn_->setTitleColor(KWLConfig::defaultWhiteColor());
  goPurchaseBtn_->setBackgroundColor(KWLConfig::defaultTintColor());
  goPurchaseBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->didClickedGoPurchaseBtn();
  });
  card_->addSubview(goPurchaseBtn_);

  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->hideView();
  });
  // Only a touch beside the card closes it; the card's labels and pictures do nothing.
  tap->shouldReceiveTouch = [weak](ui::GestureRecognizer&, const ui::Touch& touch) {
    auto self = weak.lock();
    // Touches on the card report the card or one of its children as their view, so they fail this
    // comparison and the tap does not close the overlay.
    return self && touch.view() == self.get();
  };
  addGestureRecognizer(tap);
}
