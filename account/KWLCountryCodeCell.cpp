/*
 * Lays out a calling-code row from the screen width, fills it from a record and clears it for
 * reuse. The labels are 38 points high from y 1, which fits the picker's 40-point rows.
 */
#include "account/KWLCountryCodeCell.h"

#include "app/ui/KWLConfig.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

KWLCountryCodeCell::KWLCountryCodeCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  const double W = ui::Screen::main().bounds().width();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  auto label = [](ui::Rect frame, ui::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setTextAlignment(alignment);
    l->setFont(KWLConfig::baseRegularFontWithSize(14));
    l->setTextColor(KWLConfig::liveTitleColor());
    return l;
  };
  countryLabel_ = label({10, 1, W - 70, 38}, ui::TextAlignment::Left);
  // On a 320-point screen the code runs from 250 to 300, which leaves 20 points free at the right
  // edge.
  codeLabel_ = label({W - 70, 1, 50, 38}, ui::TextAlignment::Right);
  lineView_ = std::make_shared<ui::View>(ui::Rect{10, 0.5, W - 20, 0.5});
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  contentView().addSubview(countryLabel_);
  contentView().addSubview(codeLabel_);
  contentView().addSubview(lineView_);
}

void KWLCountryCodeCell::setupCountryCodeCell(const foundation::Value& record, ui::IndexPath indexPath) {
  // A missing field empties its label, so a reused cell cannot show the previous country.
  countryLabel_->setText(foundation::textAt(record, "country").value_or(""));
  codeLabel_->setText(foundation::textAt(record, "code").value_or(""));
  lineView_->setHidden(indexPath.row == 0);
}

// The selection style is None, so the touch feedback comes from this colour change.
void KWLCountryCodeCell::setHighlighted(bool highlighted, bool animated) {
  ui::TableViewCell::setHighlighted(highlighted, animated);
  contentView().setBackgroundColor(highlighted ? KWLConfig::defaultCellHighlightedColor() : ui::Color::whiteColor());
}

void KWLCountryCodeCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  countryLabel_->setText("");
  codeLabel_->setText("");
  lineView_->setHidden(false);
}
