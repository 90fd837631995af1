#include "sharing/KWLActivityView.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sharing/KWLButtonView.h"

namespace {
constexpr double kCell = 90, kRowGap = 6, kSide = 10, kButtonHeight = 40;
}

KWLActivityView::KWLActivityView(std::string title, std::weak_ptr<KWLActivityViewDelegate> delegate,
                                 std::string cancelTitle, std::optional<std::string> otherTitle)
    : ui::View(ui::Screen::main().bounds()), title_(std::move(title)), cancelTitle_(std::move(cancelTitle)),
      otherTitle_(std::move(otherTitle)), delegate_(std::move(delegate)) {
  setNumberOfButtonPerLine(3);
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.3));
  auto plain = [this](const std::string& text, void (KWLActivityView::*action)()) {
    auto b = std::make_shared<ui::Button>();
    b->setTitle(text);
    b->titleLabel().setFont(KWLConfig::baseBoldFontWithSize(15));
    b->layer().setCornerRadius(6);
    b->addAction(ui::ControlEvent::TouchUpInside, [this, action](ui::Control&) { (this->*action)(); });
    return b;
  };
  closeButton_ = std::make_shared<ui::Button>();
  closeButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { cancelButtonClicked(); });
  addSubview(closeButton_);
  contentView_ = std::make_shared<ui::View>();
  contentView_->layer().setCornerRadius(6);
  contentView_->setClipsToBounds(true);
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setBackgroundColor(ui::Color::clearColor());
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setFont(KWLConfig::baseBoldFontWithSize(15));
  titleLabel_->setText(title_);
  iconView_ = std::make_shared<ui::View>();
  contentView_->addSubview(titleLabel_);
  contentView_->addSubview(iconView_);
  addSubview(contentView_);
  if (otherTitle_) {
    otherButton_ = plain(*otherTitle_, &KWLActivityView::otherButtonClicked);
    addSubview(otherButton_);
  }
  cancelButton_ = plain(cancelTitle_, &KWLActivityView::cancelButtonClicked);
  addSubview(cancelButton_);
  setBgColor(ui::Color::whiteColor());
  setTextColor(KWLConfig::liveTitleColor());
}

void KWLActivityView::addButtonView(const std::shared_ptr<KWLButtonView>& button) {
  buttonArray_.push_back(button);
  button->setActivityView(sharedAs<KWLActivityView>());
}

void KWLActivityView::setNumberOfButtonPerLine(long n) {
  numberOfButtonPerLine_ = n;
  calculateButtonSpace(n);
}

void KWLActivityView::calculateButtonSpace(long n) {
  const double width = ui::Screen::main().bounds().width();
  const double space = (width - 2 * kSide - static_cast<double>(n) * kCell) / static_cast<double>(n + 1);
  if (space < 0 && n != 3) {
    calculateButtonSpace(3);
    return;
  }
  buttonSpace_ = space;
  working_ = static_cast<unsigned long>(n);
}

void KWLActivityView::setBgColor(const ui::Color& color) {
  contentView_->setBackgroundColor(color);
  if (otherButton_) otherButton_->setBackgroundColor(color);
  cancelButton_->setBackgroundColor(color);
}

void KWLActivityView::setTextColor(const ui::Color& color) {
  titleLabel_->setTextColor(color);
  cancelButton_->setTitleColor(color);
  if (otherButton_) otherButton_->setTitleColor(color);
}

void KWLActivityView::layoutSubviews() { layoutContent(up_); }

void KWLActivityView::layoutContent(bool up) {
  const auto b = bounds();
  const double iconHeight = static_cast<double>(lines_) * kCell + static_cast<double>(lines_ + 1) * kRowGap;
  const double contentHeight = 12 + 24 + 8 + iconHeight;
  const double buttonsHeight = (otherButton_ ? 4 + kButtonHeight : 0) + 4 + kButtonHeight;
  const double bottom = up ? b.height() - 8 : b.height() + contentHeight + buttonsHeight;
  double y = bottom - kButtonHeight;
  cancelButton_->setFrame({kSide, y, b.width() - 2 * kSide, kButtonHeight});
  if (otherButton_) {
    y -= 4 + kButtonHeight;
    otherButton_->setFrame({kSide, y, b.width() - 2 * kSide, kButtonHeight});
  }
  y -= 4 + contentHeight;
  contentView_->setFrame({kSide, y, b.width() - 2 * kSide, contentHeight});
  closeButton_->setFrame({0, 0, b.width(), y});
  titleLabel_->setFrame({0, 12, contentView_->bounds().width(), 24});
  iconView_->setFrame({0, 44, contentView_->bounds().width(), iconHeight});
  for (std::size_t i = 0; i < buttonArray_.size(); ++i) {
    const auto r = static_cast<double>(i / working_), c = static_cast<double>(i % working_);
    buttonArray_[i]->setFrame({c * kCell + (c + 1) * buttonSpace_, r * kCell + (r + 1) * kRowGap, KWLButtonView::kWidth,
                               KWLButtonView::kHeight});
  }
}

void KWLActivityView::show() {
  if (show_) return;
  if (!overlayWindow_) {
    overlayWindow_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    overlayWindow_->setBackgroundColor(ui::Color::clearColor());
    overlayWindow_->setWindowLevel(ui::Window::kLevelStatusBar);
  }
  overlayWindow_->setHidden(false);
  setFrame(overlayWindow_->bounds());
  overlayWindow_->addSubview(sharedAs<ui::View>());
  setAlpha(0);
  lines_ = working_ ? (buttonArray_.size() + working_ - 1) / working_ : 0;
  for (const auto& b : buttonArray_) iconView_->addSubview(b);
  up_ = false;
  layoutContent(false);
  show_ = true;
  ui::View::animate(0.25, [this] {
    setAlpha(1);
    up_ = true;
    layoutContent(true);
  });
}

void KWLActivityView::hide() {
  if (!show_) return;
  auto self = sharedAs<KWLActivityView>();
  ui::View::animate(
      0.25,
      [self] {
        self->setAlpha(0);
        self->up_ = false;
        self->layoutContent(false);
      },
      [self](bool) {
        self->show_ = false;
        self->removeFromSuperview();
        if (self->overlayWindow_) self->overlayWindow_->setHidden(true);
        self->overlayWindow_.reset();
        if (auto d = self->delegate_.lock()) d->activityViewDidHide(*self);
      });
}

void KWLActivityView::cancelButtonClicked() {
  hide();
  if (auto d = delegate_.lock()) d->activityViewCancel(*this);
}

void KWLActivityView::otherButtonClicked() {
  hide();
  if (auto d = delegate_.lock()) d->activityViewClickedButtonAtIndex(*this, 0);
}
