#include "broadcast/KWLStartBroadcastView.h"

#include "app/core/KWLUtility.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace {
constexpr const char* kBroadcastTitleKey = "kBroadcastTitleKey";
}

std::shared_ptr<KWLStartBroadcastView> KWLStartBroadcastView::startBroadcastView(const ui::Rect& frame) {
  auto view = std::make_shared<KWLStartBroadcastView>(frame);
  view->build();
  return view;
}

KWLStartBroadcastView::KWLStartBroadcastView(const ui::Rect& frame) : ui::View(frame) {}

void KWLStartBroadcastView::build() {
  const double w = frame().size.width;
  const double h = frame().size.height;
  setBackgroundColor(ui::Color::clearColor());

  textField_ = std::make_shared<ui::TextField>(ui::Rect{30, h * 0.3, w - 60, 44});
  textField_->setPlaceholder(KWLUtility::KWLLocalizedString("给直播写个标题吧"));
  textField_->setTextColor(ui::Color::whiteColor());
  textField_->setText(foundation::UserDefaults::standard().string(kBroadcastTitleKey).value_or(""));
  textField_->setAccessibilityIdentifier("broadcast.title");
  addSubview(textField_);

  startButton_ = std::make_shared<ui::Button>(ui::Rect{30, h - 120, w - 60, 44});
  startButton_->setBackgroundColor(ui::Color::rgb255(255, 80, 110));
  startButton_->layer().setCornerRadius(22);
  startButton_->setTitleColor(ui::Color::whiteColor());
  startButton_->setAccessibilityIdentifier("broadcast.start");
  updateStartButtonTitle(KWLUtility::KWLLocalizedString("正在初始化"), false);
  addSubview(startButton_);

  closeButton_ = std::make_shared<ui::Button>(ui::Rect{w - 54, 24, 40, 40});
  closeButton_->setTitle(std::string("✕"));
  closeButton_->setTitleColor(ui::Color::whiteColor());
  closeButton_->setAccessibilityIdentifier("broadcast.close");
  addSubview(closeButton_);

  spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  spinner_->setCenter({w / 2, h / 2});
  addSubview(spinner_);

  auto bind = [this](ui::Button& button, int type) {
    std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
    button.addAction(ui::ControlEvent::TouchUpInside, [weak, type](ui::Control& sender) {
      auto self = std::static_pointer_cast<KWLStartBroadcastView>(weak.lock());
      if (self && self->handler_) self->handler_(type, sender.isSelected());
    });
  };
  bind(*startButton_, Start);
  bind(*closeButton_, Close);
}

void KWLStartBroadcastView::updateStartButtonTitle(const std::string& title, bool enabled) {
  startButton_->setTitle(title);
  startButton_->setEnabled(enabled);
  startButton_->setAlpha(enabled ? 1.0 : 0.6);
}

void KWLStartBroadcastView::beginProcessing() {
  closeButton_->setHidden(true);
  closeButton_->setEnabled(false);
  spinner_->startAnimating();
}

void KWLStartBroadcastView::endProcessing() {
  closeButton_->setHidden(false);
  closeButton_->setEnabled(true);
  spinner_->stopAnimating();
}
