#include "discovery/cells/KWLHomePageLiveFooterCell.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

KWLHomePageLiveFooterCell::KWLHomePageLiveFooterCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  contentView().setBackgroundColor(KWLConfig::defaultBackgroudColor());
  rankButton_ = std::make_shared<ui::Button>();
  rankButton_->setTitleColor(KWLConfig::defaultTintColor());
  rankButton_->setTitleColor(KWLConfig::defaultHighlightedColor(), ui::ControlStates::Highlighted);
  rankButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(13));
  contentView().addSubview(rankButton_);
  setTitle();
}

void KWLHomePageLiveFooterCell::setTitle() { rankButton_->setTitle(KWLLocalizedString("去排行榜发现更多用户 »")); }

void KWLHomePageLiveFooterCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  rankButton_->removeAllTargets();
  setTitle();
}

void KWLHomePageLiveFooterCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  rankButton_->setFrame(contentView().bounds());
}
