/*
 * Lays out a text field beside a cancel button and turns the return key and the button into two
 * callbacks set by the owner. Create it with make, which connects the field's delegate; a bar
 * built by the constructor alone would not hear the return key.
 */
#include "discovery/search/KWLSearchBar.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

std::shared_ptr<KWLSearchBar> KWLSearchBar::make(const ui::Rect& frame) {
  auto bar = std::make_shared<KWLSearchBar>(frame);
  // This has to wait until a shared_ptr owns the bar, so the constructor cannot do it.
  bar->textField_->setDelegate(bar);
  return bar;
}

KWLSearchBar::KWLSearchBar(const ui::Rect& frame) : ui::View(frame) {
  textField_ = std::make_shared<ui::TextField>();
  textField_->setPlaceholder(KWLLocalizedString("查找用户"));
  textField_->setReturnKeyType(ui::ReturnKeyType::Search);
  textField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
  textField_->setBackgroundColor(ui::Color::whiteColor());
  textField_->setFont(KWLConfig::baseRegularFontWithSize(14));
  textField_->setTextColor(KWLConfig::liveTitleColor());
  textField_->setTintColor(KWLConfig::defaultTintColor());
  textField_->layer().setCornerRadius(5);
  textField_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
  textField_->setAccessibilityIdentifier("search.field");
  addSubview(textField_);
  cancelButton_ = std::make_shared<ui::Button>();
  cancelButton_->setTitle(KWLLocalizedString("取消"));
  cancelButton_->setTitleColor(KWLConfig::defaultWhiteColor());
  cancelButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(15));
  cancelButton_->setAccessibilityIdentifier("search.cancel");
  cancelButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (cancel_) cancel_();
  });
  addSubview(cancelButton_);
  setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
}

std::string KWLSearchBar::text() const { return textField_->text(); }
void KWLSearchBar::setText(const std::string& text) { textField_->setText(text); }

// Returning false declines the field's default handling of the return key. Putting the keyboard
// away is left to the search action.
bool KWLSearchBar::textFieldShouldReturn(ui::TextField&) {
  if (search_) search_();
  return false;
}

void KWLSearchBar::layoutSubviews() {
  ui::View::layoutSubviews();
  const auto b = bounds();
  const double cancelWidth = 44;
  // For a bar of 345 by 44 the field is 345 - 44 - 8 = 293 wide and starts at y = 8, and the
  // cancel button starts at x = 301. Below a width of 52 the field shrinks to zero instead of
  // going negative.
  textField_->setFrame({0, (b.height() - 28) / 2, std::max(0.0, b.width() - cancelWidth - 8), 28});
  cancelButton_->setFrame({b.width() - cancelWidth, 0, cancelWidth, b.height()});
}
