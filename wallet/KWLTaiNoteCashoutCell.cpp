/*
 * Lays out a row with a title in the left half and a right-aligned value in the right half, taking
 * a recycled cell when the table has one.
 */
#include "wallet/KWLTaiNoteCashoutCell.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

KWLTaiNoteCashoutCell::KWLTaiNoteCashoutCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  titleL_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 0, 0});
  titleL_->setFont(KWLConfig::baseRegularFontWithSize(16));
  titleL_->setTextColor(ui::Color::rgb255(51, 51, 51));
  contentView().addSubview(titleL_);
  subTitleL_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 0, 0});
  subTitleL_->setFont(KWLConfig::baseMediumFontWithSize(16));
  subTitleL_->setTextColor(KWLConfig::defaultTintColor());
  subTitleL_->setTextAlignment(ui::TextAlignment::Right);
  contentView().addSubview(subTitleL_);
}

std::shared_ptr<KWLTaiNoteCashoutCell> KWLTaiNoteCashoutCell::cellForTableView(ui::TableView& table) {
  // The cast gives null both when there is no cell to reuse and when it is of another class;
  // either way a new one is made.
  if (auto recycled = std::dynamic_pointer_cast<KWLTaiNoteCashoutCell>(table.dequeueReusableCell("KWLTaiNoteCashoutCell"))) {
    return recycled;
  }
  return std::make_shared<KWLTaiNoteCashoutCell>("KWLTaiNoteCashoutCell");
}

void KWLTaiNoteCashoutCell::setModel(KWLDefaultCellModel model) {
  // Both texts are read before the model is moved away.
  titleL_->setText(model.title);
  subTitleL_->setText(model.subTitle.value_or(""));
  model_ = std::move(model);
}

void KWLTaiNoteCashoutCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect b = contentView().bounds();
  // At a width of 320 the title spans 15 to 160 and the value 160 to 312.
  titleL_->setFrame({15, 0, b.width() / 2 - 15, b.height()});
  subTitleL_->setFrame({b.width() / 2, 0, b.width() / 2 - 8, b.height()});
}
