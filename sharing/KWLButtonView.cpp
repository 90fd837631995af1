#include "sharing/KWLButtonView.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "sharing/KWLActivityView.h"

KWLButtonView::KWLButtonView(std::string text, ui::Color textColor, std::shared_ptr<const ui::Image> image, Action action)
    : ui::View(ui::Rect{0, 0, kWidth, kHeight}), text_(std::move(text)), action_(std::move(action)) {
  imageButton_ = std::make_shared<ui::Button>(ui::Rect{23, 0, 44, 44});
  imageButton_->setImage(std::move(image));
  imageButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { buttonClicked(); });
  addSubview(imageButton_);
  textLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 46, kWidth, kHeight - 46});
  textLabel_->setBackgroundColor(ui::Color::clearColor());
  textLabel_->setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
  textLabel_->setTextAlignment(ui::TextAlignment::Center);
  textLabel_->setTextColor(textColor);
  textLabel_->setText(text_);
  addSubview(textLabel_);
}

void KWLButtonView::buttonClicked() {
  if (action_) action_(*this);
  if (auto sheet = activityView_.lock()) sheet->hide();
}
