#include "account/KWLAccBindOptCell.h"

#include "account/KWLAccAuthenRightButton.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

KWLAccBindOptCell::KWLAccBindOptCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  iconImageView_ = std::make_shared<ui::ImageView>();
  iconImageView_->setClipsToBounds(true);
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(15));
  titleLabel_->setTextColor(KWLConfig::defaultBlackColor());
  bindButton_ = std::make_shared<KWLAccAuthenRightButton>();
  contentView().addSubview(iconImageView_);
  contentView().addSubview(titleLabel_);
  contentView().addSubview(bindButton_);
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

std::shared_ptr<KWLAccBindOptCell> KWLAccBindOptCell::cellWithTableView(ui::TableView& table) {
  auto cell = std::dynamic_pointer_cast<KWLAccBindOptCell>(table.dequeueReusableCell(kReuseIdentifier));
  return cell ? cell : std::make_shared<KWLAccBindOptCell>();
}

void KWLAccBindOptCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  const double icon = 40;
  iconImageView_->setFrame({15, (b.height() - icon) / 2, icon, icon});
  iconImageView_->layer().setCornerRadius(icon / 2);
  bindButton_->setFrame({b.width() - 15 - 64, (b.height() - 28) / 2, 64, 28});
  titleLabel_->setFrame({15 + icon + 12, 0, b.width() - (15 + icon + 12) - 64 - 25, b.height()});
}
