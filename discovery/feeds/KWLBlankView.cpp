/*
 * Shows a picture with a description line and a bordered prompt box below it. The box starts
 * hidden and the description without text, so a caller fills or reveals them through the
 * accessors. The box takes its size from the measured prompt, which is why setTexts requests
 * layout after each language change.
 */
#include "discovery/feeds/KWLBlankView.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kPictureBottomInset = 90;
}  // namespace

KWLBlankView::KWLBlankView(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  backgroundImageView_ = std::make_shared<ui::ImageView>();
  backgroundImageView_->setImage(ui::Image::named("s_bg_b_live_empty"));
  backgroundImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
  descriptionLabel_ = std::make_shared<ui::Label>();
  descriptionLabel_->setFont(KWLConfig::baseFontWithSize(14, KWLConfig::fontWeight("Regular")));
  descriptionLabel_->setTextAlignment(ui::TextAlignment::Center);
  descriptionLabel_->setTextColor(KWLConfig::liveTitleColor());
  buttonView_ = std::make_shared<ui::View>();
  buttonView_->setBackgroundColor(ui::Color::whiteColor());
  buttonView_->layer().setCornerRadius(4);
  buttonView_->layer().setBorderWidth(0.5);
  buttonView_->layer().setBorderColor(ui::Color::rgb255(192, 192, 192));
  buttonView_->setHidden(true);
  prompt_ = std::make_shared<ui::Label>();
  prompt_->setFont(KWLConfig::baseLightFontWithSize(12));
  prompt_->setTextColor(ui::Color::rgb255(124, 120, 120));
  prompt_->setUserInteractionEnabled(true);
  button_ = std::make_shared<ui::Button>();
  button_->titleLabel().setFont(KWLConfig::baseFontWithSize(14, KWLConfig::fontWeight("Regular")));
  button_->setTitleColor(ui::Color::rgb255(254, 87, 62));
  // Runs as soon as the finger lands, not on release. showHot reads the block at that moment, so
  // one set after construction counts too.
  button_->addAction(ui::ControlEvent::TouchDown, [this](ui::Control&) { showHot(); });
  buttonView_->addSubview(prompt_);
  buttonView_->addSubview(button_);
  addSubview(backgroundImageView_);
  addSubview(descriptionLabel_);
  addSubview(buttonView_);
  setTexts();
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeLanguageNotification, [this](const foundation::Notification&) { setTexts(); });
}

void KWLBlankView::setTexts() {
  prompt_->setText(KWLLocalizedString("关注的人都没有在直播"));
  button_->setTitle(KWLLocalizedString("查看最热直播"));
  setNeedsLayout();
}

void KWLBlankView::showHot() {
  if (showHotBlock_) showHotBlock_();
}

void KWLBlankView::layoutSubviews() {
  const ui::Rect b = bounds();
  // Keeps the bottom 90 pt for the texts. A view lower than that gets a picture of height 0
  // instead of a negative one.
  backgroundImageView_->setFrame({0, 0, b.width(), std::max(0.0, b.height() - kPictureBottomInset)});
  const double pictureBottom = backgroundImageView_->frame().maxY();
  descriptionLabel_->setFrame({0, pictureBottom + 20, b.width(), 20});
  const ui::Size promptSize = prompt_->sizeThatFits({b.width(), 20});
  // Leaves 20 pt on either side of the prompt, up to the view's width: a prompt 150 wide gives a
  // box of 190.
  const double boxWidth = std::min(b.width(), promptSize.width + 40);
  const double buttonHeight = 30;
  // A prompt 15 high gives 13 + 15 + 4 + 30 = 62, with the button filling the lowest 30.
  const double boxHeight = 13 + promptSize.height + 4 + buttonHeight;
  // The box starts 5 pt below the description's top and overlaps it, so the two suit being shown
  // one at a time.
  buttonView_->setFrame({(b.width() - boxWidth) / 2, pictureBottom + 25, boxWidth, boxHeight});
  prompt_->setFrame({20, 13, promptSize.width, promptSize.height});
  button_->setFrame({0, 13 + promptSize.height + 4, boxWidth, buttonHeight});
}
