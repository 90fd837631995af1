#pragma once
// A row of the custom gifts the user sent: "赠送金条" with "-<bars>" and the gold-bar icon on
// the right, the note on as many lines as it needs, "<gift name>x<count>" and the time; a
// hair line at the top (hidden on the first row). Main queue only.
#include <memory>
#include <string>

#include "gifts/KWLCustomGiftRecordCell.h"
#include "platform/ui/TableViewCell.h"

class KWLSponsorRecord;
namespace ui {
class ImageView;
class Label;
class TableView;
}  // namespace ui

class KWLGivingBarRecordCell : public ui::TableViewCell {
 public:
  explicit KWLGivingBarRecordCell(std::string reuseIdentifier = KWLCustomGiftRecordCellReuseID);
  static std::shared_ptr<KWLGivingBarRecordCell> cellForTableView(ui::TableView& tableView,
                                                                  const std::string& reuseIdentifer);
  static double cellHeightWithViewModel(const KWLSponsorRecord& record, double width);

  void setSponsorRecord(std::shared_ptr<KWLSponsorRecord> record);
  const std::shared_ptr<KWLSponsorRecord>& sponsorRecord() const { return sponsorRecord_; }

  ui::Label& titleLabel() { return *titleLabel_; }
  ui::Label& barNumberLabel() { return *barNumberLabel_; }
  ui::Label& noteLabel() { return *noteLabel_; }
  ui::Label& giftNameLabel() { return *giftNameLabel_; }
  ui::Label& sponsorTimeLabel() { return *sponsorTimeLabel_; }
  ui::View& lineView() { return *lineView_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLSponsorRecord> sponsorRecord_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> barImageView_;
  std::shared_ptr<ui::Label> barNumberLabel_;
  std::shared_ptr<ui::Label> noteLabel_;
  std::shared_ptr<ui::Label> giftNameLabel_;
  std::shared_ptr<ui::Label> sponsorTimeLabel_;
  std::shared_ptr<ui::View> lineView_;
};
