#include "discovery/cells/KWLHomePageLiveHeaderCell.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Label.h"

KWLHomePageLiveHeaderCell::KWLHomePageLiveHeaderCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setClipsToBounds(true);
  contentView().setBackgroundColor(KWLConfig::defaultBackgroudColor());
  title_ = std::make_shared<ui::Label>();
  title_->setFont(KWLConfig::baseRegularFontWithSize(12));
  title_->setTextColor(ui::Color::rgb255(150, 150, 150));
  contentView().addSubview(title_);
}

void KWLHomePageLiveHeaderCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect bounds = contentView().bounds();
  title_->setFrame({10, 0, std::max(0.0, bounds.width() - 20), bounds.height()});
  // A row lower than one line (the feed's 8-pt spacer) shows no slice of the title.
  title_->setHidden(bounds.height() < title_->font().lineHeight());
}
