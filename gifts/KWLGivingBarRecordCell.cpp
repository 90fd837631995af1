/*
 * Builds the row's views once in the constructor, fills them from a record and places them by hand
 * in layoutSubviews. The note is the only part whose height varies: the static height method and
 * the layout both measure it with the same function and the same side margins, so the table's row
 * and the views inside it agree. Setting a record requests a new layout because the note may then
 * need a different height.
 */
#include "gifts/KWLGivingBarRecordCell.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLSponsorRecord.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace {

constexpr double kMargin = 10;
constexpr double kTitleTop = 13;
constexpr double kTitleHeight = 20;
constexpr double kSmallHeight = 12;

}  // namespace

KWLGivingBarRecordCell::KWLGivingBarRecordCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  // Grey is given from 0 to 255 and scaled to 0 to 1, so 30 becomes about 0.12; a line count of 0
  // sets no limit.
  auto label = [](double size, double grey, ui::TextAlignment alignment, int lines) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(KWLConfig::baseRegularFontWithSize(size));
    l->setTextColor(ui::Color::white(grey / 255));
    l->setTextAlignment(alignment);
    l->setNumberOfLines(lines);
    return l;
  };
  titleLabel_ = label(16, 30, ui::TextAlignment::Left, 1);
  titleLabel_->setText(KWLLocalizedString("赠送金条"));
  barImageView_ = std::make_shared<ui::ImageView>();
  barImageView_->setImage(ui::Image::named("profile_goldbar_icon"));
  barNumberLabel_ = label(16, 30, ui::TextAlignment::Right, 1);
  noteLabel_ = label(14, 100, ui::TextAlignment::Left, 0);
  giftNameLabel_ = label(10, 150, ui::TextAlignment::Left, 1);
  sponsorTimeLabel_ = label(10, 150, ui::TextAlignment::Right, 1);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(ui::Color::white(228.0 / 255));
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           titleLabel_, barImageView_, barNumberLabel_, noteLabel_, giftNameLabel_, sponsorTimeLabel_, lineView_}) {
    contentView().addSubview(v);
  }
}

std::shared_ptr<KWLGivingBarRecordCell> KWLGivingBarRecordCell::cellForTableView(ui::TableView& tableView,
                                                                                 const std::string& reuseIdentifer) {
  // The cast gives null when nothing can be reused or the cell is of another type; a new cell then
  // takes its place.
  auto cell = std::dynamic_pointer_cast<KWLGivingBarRecordCell>(tableView.dequeueReusableCell(reuseIdentifer));
  return cell ? cell : std::make_shared<KWLGivingBarRecordCell>(reuseIdentifer);
}

double KWLGivingBarRecordCell::cellHeightWithViewModel(const KWLSponsorRecord& record, double width) {
  // The fixed parts add up to 13 + 20 + 10 + 10 + 12 + 10 = 75, so a note 34 points high gives
  // 109. A change to the positions in layoutSubviews has to be repeated here.
  return kTitleTop + kTitleHeight + kMargin + kwl_sponsorRecordNoteHeight(record, width - 2 * kMargin) + kMargin +
         kSmallHeight + kMargin;
}

void KWLGivingBarRecordCell::setSponsorRecord(std::shared_ptr<KWLSponsorRecord> record) {
  sponsorRecord_ = std::move(record);
  if (!sponsorRecord_) return;
  const auto bars = sponsorRecord_->barNumber();
  // A missing number leaves the minus sign alone.
  barNumberLabel_->setText("-" + (bars ? std::to_string(*bars) : std::string()));
  noteLabel_->setText(sponsorRecord_->note().value_or(""));
  const auto& gift = sponsorRecord_->gift();
  const auto count = sponsorRecord_->sponsorNumber();
  giftNameLabel_->setText((gift ? gift->giftDescription().value_or("") : std::string()) + "x" +
                          (count ? std::to_string(*count) : std::string()));
  sponsorTimeLabel_->setText(kwl_sponsorRecordTime(*sponsorRecord_));
  setNeedsLayout();
}

void KWLGivingBarRecordCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const double w = contentView().bounds().width();
  titleLabel_->setFrame({kMargin, kTitleTop, w / 2, kTitleHeight});
  barImageView_->setFrame({w - kMargin - 15, kTitleTop + (kTitleHeight - 12) / 2, 15, 12});
  // Ends 30 points before the right edge, 5 short of the icon, which starts at w - 25.
  barNumberLabel_->setFrame({w / 2, kTitleTop, w / 2 - kMargin - 15 - 5, kTitleHeight});
  const double noteHeight = sponsorRecord_ ? kwl_sponsorRecordNoteHeight(*sponsorRecord_, w - 2 * kMargin) : 0;
  noteLabel_->setFrame({kMargin, kTitleTop + kTitleHeight + kMargin, w - 2 * kMargin, noteHeight});
  // The lower line moves with the note: it starts at 53 for a note of no height and at 87 for one
  // of 34 points.
  const double bottomY = noteLabel_->frame().maxY() + kMargin;
  giftNameLabel_->setFrame({kMargin, bottomY, w / 2, kSmallHeight});
  sponsorTimeLabel_->setFrame({w / 2, bottomY, w / 2 - kMargin, kSmallHeight});
  lineView_->setFrame({0, 0, w, 0.5});
}
