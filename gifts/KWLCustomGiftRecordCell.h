#pragma once
// A row of the received custom gifts: the sender's avatar and name, the gift's name and
// count ("<name> x<count>", the count with comma grouping), the note on as many lines as it
// needs and the time; a hair line at the top (hidden on the first row). Also the helpers
// both record rows share. Main queue only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/TableViewCell.h"

class KWLSponsorRecord;
namespace ui {
class Button;
class Label;
class TableView;
}  // namespace ui

inline constexpr const char* KWLCustomGiftRecordCellReuseID = "KWLCustomGiftRecordCellReuseID";

// "<name> x<count>": the name in `nameColor`, regular 16; a space; "x" and the count with
// comma grouping in `numberColor`, medium 16.
ui::AttributedString kwl_attribuedStringWithGiftName(const std::string& name, const ui::Color& nameColor,
                                                     std::int64_t number, const ui::Color& numberColor);
// The record's gift name (empty when none) and count (0 when none), grey 30 and the tint colour.
ui::AttributedString kwl_sponsorRecordNameAndNumber(const KWLSponsorRecord& record);
// The record's time as "yyyy-MM-dd HH:mm:ss" in local time; empty when it cannot be read.
std::string kwl_sponsorRecordTime(const KWLSponsorRecord& record);
// The height of a note of any number of lines in a row of `width`.
double kwl_sponsorRecordNoteHeight(const KWLSponsorRecord& record, double width);

class KWLCustomGiftRecordCell : public ui::TableViewCell {
 public:
  explicit KWLCustomGiftRecordCell(std::string reuseIdentifier = KWLCustomGiftRecordCellReuseID);
  static std::shared_ptr<KWLCustomGiftRecordCell> cellForTableView(ui::TableView& tableView,
                                                                   const std::string& reuseIdentifer);
  static double cellHeightWithViewModel(const KWLSponsorRecord& record, double width);

  void setSponsorRecord(std::shared_ptr<KWLSponsorRecord> record);
  const std::shared_ptr<KWLSponsorRecord>& sponsorRecord() const { return sponsorRecord_; }

  ui::Button& iconViewButton() { return *iconViewButton_; }
  ui::Label& usernameLabel() { return *usernameLabel_; }
  ui::Label& giftNameLabel() { return *giftNameLabel_; }
  ui::Label& bioLabel() { return *bioLabel_; }
  ui::Label& timeLabel() { return *timeLabel_; }
  ui::View& lineView() { return *lineView_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLSponsorRecord> sponsorRecord_;
  std::shared_ptr<ui::Button> iconViewButton_;
  std::shared_ptr<ui::Label> usernameLabel_;
  std::shared_ptr<ui::Label> giftNameLabel_;
  std::shared_ptr<ui::Label> bioLabel_;
  std::shared_ptr<ui::Label> timeLabel_;
  std::shared_ptr<ui::View> lineView_;
};
