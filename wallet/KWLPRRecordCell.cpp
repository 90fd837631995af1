/*
 * Lays out one row of the records: a title with a second text beside it, the date below, an amount
 * at the right and a thin line on top. Derived cells such as KWLPRLikesCell expose these labels
 * under their own names. The title is measured during layout, so a changed text moves its
 * neighbour only at the next layout pass.
 */
#include "wallet/KWLPRRecordCell.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/base/KWLServerDateFormatter.h"
#include "platform/ui/Label.h"

KWLPRRecordCell::KWLPRRecordCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  const auto label = [this](const ui::Font& font, const ui::Color& color) {
    auto l = std::make_shared<ui::Label>(ui::Rect{0, 0, 0, 0});
    l->setFont(font);
    l->setTextColor(color);
    contentView().addSubview(l);
    return l;
  };
  wayLabel_ = label(KWLConfig::baseRegularFontWithSize(15), ui::Color::rgb255(51, 51, 51));
  secondLabel_ = label(KWLConfig::baseRegularFontWithSize(12), ui::Color::rgb255(150, 150, 150));
  dateLabel_ = label(KWLConfig::baseRegularFontWithSize(11), ui::Color::rgb255(150, 150, 150));
  numLabel_ = label(KWLConfig::baseMediumFontWithSize(16), KWLConfig::defaultTintColor());
  numLabel_->setTextAlignment(ui::TextAlignment::Right);
  lineView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 0, 0.5});
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  contentView().addSubview(lineView_);
}

void KWLPRRecordCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  // A line hidden for an earlier row would otherwise stay hidden when the cell is reused.
  lineView_->setHidden(false);
}

void KWLPRRecordCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect b = contentView().bounds();
  // At width 375 the amount takes 160 and starts at x 200; at width 300 it takes half, 150.
  const double numWidth = std::min(160.0, b.width() / 2);
  numLabel_->setFrame({b.width() - 15 - numWidth, 0, numWidth, b.height()});
  const double wayWidth = std::min(wayLabel_->sizeThatFits({0, 0}).width, b.width() - 30 - numWidth);
  wayLabel_->setFrame({15, 9, wayWidth, 20});
  // Fills the gap between title and amount: at width 375 a title 60 wide gives x 83 and width 117.
  // A title at its limit of 185 would give -8, hence the floor of 0.
  secondLabel_->setFrame({15 + wayWidth + 8, 11, std::max(0.0, b.width() - 15 - numWidth - (23 + wayWidth)), 16});
  dateLabel_->setFrame({15, 31, b.width() - 30 - numWidth, 14});
  lineView_->setFrame({15, 0, b.width() - 15, 0.5});
}

// A missing date and one that cannot be parsed both give an empty text.
std::string KWLPRRecordCell::dateText(const std::optional<std::string>& serverDate) {
  if (!serverDate) return "";
  const auto date = KWLServerDateFormatter::dateFromStringForServer(*serverDate);
  return date ? KWLUtility::stringByDate(*date) : std::string();
}
