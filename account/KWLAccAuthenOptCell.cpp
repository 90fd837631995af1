#include "account/KWLAccAuthenOptCell.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

KWLAccAuthenOptCell::KWLAccAuthenOptCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(15));
  titleLabel_->setTextColor(KWLConfig::defaultBlackColor());
  subTitleLabel_ = std::make_shared<ui::Label>();
  subTitleLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  subTitleLabel_->setTextAlignment(ui::TextAlignment::Right);
  contentView().addSubview(titleLabel_);
  contentView().addSubview(subTitleLabel_);
  setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
}

std::shared_ptr<KWLAccAuthenOptCell> KWLAccAuthenOptCell::cellWithTableView(ui::TableView& table) {
  auto cell = std::dynamic_pointer_cast<KWLAccAuthenOptCell>(table.dequeueReusableCell(kReuseIdentifier));
  return cell ? cell : std::make_shared<KWLAccAuthenOptCell>();
}

void KWLAccAuthenOptCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  titleLabel_->setFrame({15, 0, b.width() * 0.6 - 15, b.height()});
  subTitleLabel_->setFrame({b.width() * 0.6, 0, b.width() * 0.4 - 8, b.height()});
}
