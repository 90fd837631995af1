/*
 * Lays out one settings row in the constructor and fills it from a KWLSettingsModel. A row goes
 * through cellWithTableView, which takes a queued cell or builds one, and then setModel;
 * prepareForReuse brings a queued cell back to a blank row between uses. The detail text and the
 * red dot share one spot, so setModel shows one or the other.
 */
#include "settings/KWLSettingsCell.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "models/settings/KWLSettingsModel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

KWLSettingsCell::KWLSettingsCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  const double width = ui::Screen::main().bounds().width();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  contentView().setBackgroundColor(KWLConfig::defaultBackgroudColor());
  containerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, 44});
  containerView_->setBackgroundColor(ui::Color::whiteColor());
  contentView().addSubview(containerView_);
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 0, width - 140, 44});
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  titleLabel_->setTextColor(KWLConfig::liveTitleColor());
  accessory_ = std::make_shared<ui::ImageView>(ui::Rect{width - 6 - 9, (44 - 12) / 2.0, 9, 12});
  accessory_->setImage(ui::Image::named("icon-arrow"));
  accessory_->setContentMode(ui::ContentMode::Center);
  detailLabel_ = std::make_shared<ui::Label>(ui::Rect{width / 2, 0, width / 2 - 20, 44});
  detailLabel_->setTextAlignment(ui::TextAlignment::Right);
  detailLabel_->setFont(KWLConfig::baseLightFontWithSize(14));
  detailLabel_->setTextColor(KWLConfig::fieldLabelColor());
  lineView_ = std::make_shared<ui::View>(ui::Rect{20, 44 - 1, width - 20, 0.5});
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  // At a width of 320 the arrow starts at 305, the dot spans 285 to 295 and the detail text ends
  // at 300, so dot and text would overlap if both showed.
  circleView_ = std::make_shared<ui::View>(ui::Rect{width - 6 - 9 - 10 - 10, (44 - 10) / 2.0, 10, 10});
  circleView_->setBackgroundColor(ui::Color::rgb255(255, 59, 48));
  circleView_->layer().setCornerRadius(5);
  circleView_->setHidden(true);
  // The element type is spelled out because the pointers differ in type and a bare braced list
  // could not be deduced.
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{titleLabel_, detailLabel_, accessory_, lineView_,
                                                                         circleView_}) {
    containerView_->addSubview(v);
  }
  setAccessibilityIdentifier(kReuseIdentifier);
}

std::shared_ptr<KWLSettingsCell> KWLSettingsCell::cellWithTableView(ui::TableView& table) {
  auto cell = std::dynamic_pointer_cast<KWLSettingsCell>(table.dequeueReusableCell(kReuseIdentifier));
  return cell ? cell : std::make_shared<KWLSettingsCell>();
}

// setModel returns early on a null model, so what the former row set has to be cleared here; the
// arrow and the divider may have been hidden from outside through their accessors.
void KWLSettingsCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  titleLabel_->setText("");
  detailLabel_->setText("");
  detailLabel_->setHidden(false);
  accessory_->setHidden(false);
  lineView_->setHidden(false);
  circleView_->setHidden(true);
}

void KWLSettingsCell::setModel(std::shared_ptr<KWLSettingsModel> model) {
  model_ = std::move(model);
  if (!model_) return;
  auto me = KWLUtility::currentUser();
  const bool agent = me && me->isAgent().value_or(false);
  // An absent status never equals "invited", so rows without one keep the detail text. An agent
  // never gets the dot, whatever the status.
  const bool invited = !agent && model_->status() == std::optional<std::string>("invited");
  circleView_->setHidden(!invited);
  detailLabel_->setHidden(invited);
  titleLabel_->setText(model_->titleLabelString());
  detailLabel_->setText(model_->detailLabelString().value_or(""));
}
