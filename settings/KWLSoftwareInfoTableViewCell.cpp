/*
 * Builds a cell from fixed frames measured against the main screen's width, then fills it by row
 * number. Filling only ever hides the line, and prepareForReuse shows it again, so the two have to
 * stay in step.
 */
#include "settings/KWLSoftwareInfoTableViewCell.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {
constexpr double kRowHeight = 55;
// The index is the row number, so a further title also needs the bound in
// setupSoftwareInfoCellWith raised.
constexpr const char* kTitles[] = {"关于我们", "帮助中心", "用户协议"};
}  // namespace

KWLSoftwareInfoTableViewCell::KWLSoftwareInfoTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  // With a width of 320 the title spans 20 to 230 and the arrow 305 to 314, which leaves 6 at the
  // right edge.
  const double width = ui::Screen::main().bounds().width();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  contentView().setBackgroundColor(ui::Color::whiteColor());
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 0, width - 110, kRowHeight});
  titleLabel_->setTextColor(KWLConfig::liveTitleColor());
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  accessory_ = std::make_shared<ui::ImageView>(ui::Rect{width - 6 - 9, (kRowHeight - 12) / 2, 9, 12});
  accessory_->setImage(ui::Image::named("icon-arrow"));
  accessory_->setContentMode(ui::ContentMode::Center);
  lineView_ = std::make_shared<ui::View>(ui::Rect{20, kRowHeight - 0.5, width - 20, 0.5});
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  contentView().addSubview(titleLabel_);
  contentView().addSubview(accessory_);
  contentView().addSubview(lineView_);
}

void KWLSoftwareInfoTableViewCell::setupSoftwareInfoCellWith(ui::IndexPath path) {
  // Any other row has no entry in kTitles and leaves the cell as it was.
  if (path.row < 0 || path.row > 2) return;
  titleLabel_->setText(KWLLocalizedString(kTitles[path.row]));
  if (path.row == 2) lineView_->setHidden(true);
}

void KWLSoftwareInfoTableViewCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  titleLabel_->setText("");
  lineView_->setHidden(false);
}

void KWLSoftwareInfoTableViewCell::setHighlighted(bool highlighted, bool animated) {
  ui::TableViewCell::setHighlighted(highlighted, animated);
  contentView().setBackgroundColor(highlighted ? KWLConfig::defaultCellHighlightedColor() : ui::Color::whiteColor());
}
