/*
 * Fills and lays out one table row for a gift record, and holds the text and height helpers behind
 * it. Setting a record turns it into label texts at once, while the frames follow in the layout
 * pass. The table gets the row height from a static sum that needs no cell, so that sum and
 * layoutSubviews() must use the same margins, note font and note width. A change to one of them
 * alone cuts off the note or leaves a gap.
 */
#include "gifts/KWLCustomGiftRecordCell.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLServerDateFormatter.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLSponsorRecord.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextLayout.h"

namespace {

constexpr double kMargin = 10;
constexpr double kAvatar = 32;
constexpr double kTimeHeight = 12;
// Three pixels for each of the avatar's 32 points.
constexpr int kAvatarPixels = 96;

}  // namespace

ui::AttributedString kwl_attribuedStringWithGiftName(const std::string& name, const ui::Color& nameColor,
                                                     std::int64_t number, const ui::Color& numberColor) {
  ui::TextAttributes nameStyle;
  nameStyle.font = KWLConfig::baseRegularFontWithSize(16);
  nameStyle.foregroundColor = nameColor;
  ui::TextAttributes numberStyle;
  numberStyle.font = KWLConfig::baseMediumFontWithSize(16);
  numberStyle.foregroundColor = numberColor;
  ui::AttributedString text(name, nameStyle);
  text.append(" ");
  text.append("x" + kwl_formatStringWithComma(number), numberStyle);
  return text;
}

// A record without a gift still gives a text: with no count either, the empty name, the space and
// the count make " x0".
ui::AttributedString kwl_sponsorRecordNameAndNumber(const KWLSponsorRecord& record) {
  const auto& gift = record.gift();
  return kwl_attribuedStringWithGiftName(gift ? gift->giftDescription().value_or("") : std::string(),
                                         ui::Color::white(30.0 / 255), record.sponsorNumber().value_or(0),
                                         KWLConfig::defaultTintColor());
}

std::string kwl_sponsorRecordTime(const KWLSponsorRecord& record) {
  if (!record.sponsorTime()) return {};
  const auto date = KWLServerDateFormatter::dateFromStringForServer(*record.sponsorTime());
  return date ? KWLUtility::stringByDate(*date) : std::string();
}

double kwl_sponsorRecordNoteHeight(const KWLSponsorRecord& record, double width) {
  const std::string note = record.note().value_or("");
  if (note.empty()) return 0;
  // The font must stay the one the constructor gives bioLabel_, since the label is drawn in
  // exactly the height measured here.
  return ui::TextLayout::measure(note, KWLConfig::baseRegularFontWithSize(14), width).height;
}

KWLCustomGiftRecordCell::KWLCustomGiftRecordCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  iconViewButton_ = std::make_shared<ui::Button>();
  iconViewButton_->layer().setCornerRadius(kAvatar / 2);
  iconViewButton_->setClipsToBounds(true);
  usernameLabel_ = std::make_shared<ui::Label>();
  usernameLabel_->setFont(KWLConfig::baseRegularFontWithSize(16));
  usernameLabel_->setTextColor(ui::Color::white(30.0 / 255));
  giftNameLabel_ = std::make_shared<ui::Label>();
  giftNameLabel_->setTextAlignment(ui::TextAlignment::Right);
  bioLabel_ = std::make_shared<ui::Label>();
  bioLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  bioLabel_->setTextColor(ui::Color::white(100.0 / 255));
  // Zero lifts the limit on lines, so the measured frame height decides how much of the note
  // shows.
  bioLabel_->setNumberOfLines(0);
  timeLabel_ = std::make_shared<ui::Label>();
  timeLabel_->setFont(KWLConfig::baseRegularFontWithSize(10));
  timeLabel_->setTextColor(ui::Color::white(150.0 / 255));
  timeLabel_->setTextAlignment(ui::TextAlignment::Right);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(ui::Color::white(228.0 / 255));
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{iconViewButton_, usernameLabel_, giftNameLabel_,
                                                                        bioLabel_, timeLabel_, lineView_}) {
    contentView().addSubview(v);
  }
}

std::shared_ptr<KWLCustomGiftRecordCell> KWLCustomGiftRecordCell::cellForTableView(ui::TableView& tableView,
                                                                                   const std::string& reuseIdentifer) {
  // The cast gives null both when the table has no spare cell and when the spare one is of another
  // class; either way a new cell is made.
  auto cell = std::dynamic_pointer_cast<KWLCustomGiftRecordCell>(tableView.dequeueReusableCell(reuseIdentifer));
  return cell ? cell : std::make_shared<KWLCustomGiftRecordCell>(reuseIdentifer);
}

// The fixed parts come to 10 + 32 + 10 + 10 + 12 + 10 = 84, so a row without a note is 84 high and
// a note measured at 40 makes it 124.
double KWLCustomGiftRecordCell::cellHeightWithViewModel(const KWLSponsorRecord& record, double width) {
  return kMargin + kAvatar + kMargin + kwl_sponsorRecordNoteHeight(record, width - 2 * kMargin) + kMargin +
         kTimeHeight + kMargin;
}

void KWLCustomGiftRecordCell::setSponsorRecord(std::shared_ptr<KWLSponsorRecord> record) {
  sponsorRecord_ = std::move(record);
  // After a null record the views keep what they last showed, since nothing below runs.
  if (!sponsorRecord_) return;
  const auto& from = sponsorRecord_->fromUser();
  const auto placeholder = ui::Image::named("default_user_icon");
  // A reused row may still hold the previous sender's picture. Setting the placeholder first
  // clears it even when this sender has no usable avatar URL.
  iconViewButton_->setImage(placeholder);
  if (from && from->avatarURL()) {
    if (auto url = KWLUtility::imageURL(*from->avatarURL(), 1, kAvatarPixels, kAvatarPixels)) {
      iconViewButton_->setImageWithURL(*url, ui::ControlStates::Normal, placeholder);
    }
  }
  usernameLabel_->setText(from ? from->userName().value_or("") : std::string());
  giftNameLabel_->setAttributedText(kwl_sponsorRecordNameAndNumber(*sponsorRecord_));
  bioLabel_->setText(sponsorRecord_->note().value_or(""));
  timeLabel_->setText(kwl_sponsorRecordTime(*sponsorRecord_));
  // The gift label's width and the note's height depend on the new texts, so the old frames no
  // longer fit.
  setNeedsLayout();
}

void KWLCustomGiftRecordCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const double w = contentView().bounds().width();
  iconViewButton_->setFrame({kMargin, kMargin, kAvatar, kAvatar});
  // The gift text takes the width it needs and the user name gets what is left. With w = 320 and a
  // gift text of 100, the name runs from 52 to 200 and the gift from 210 to 310.
  const double nameWidth = giftNameLabel_->sizeThatFits({w, kAvatar}).width;
  giftNameLabel_->setFrame({w - kMargin - nameWidth, kMargin, nameWidth, kAvatar});
  usernameLabel_->setFrame({kMargin + kAvatar + kMargin, kMargin, w - nameWidth - 4 * kMargin - kAvatar, kAvatar});
  const double noteHeight = sponsorRecord_ ? kwl_sponsorRecordNoteHeight(*sponsorRecord_, w - 2 * kMargin) : 0;
  bioLabel_->setFrame({kMargin, 2 * kMargin + kAvatar, w - 2 * kMargin, noteHeight});
  // The time ends at 74 plus the note height, which leaves the last margin of 10 in the height
  // given to the table.
  timeLabel_->setFrame({kMargin, bioLabel_->frame().maxY() + kMargin, w - 2 * kMargin, kTimeHeight});
  lineView_->setFrame({0, 0, w, 0.5});
}
