#pragma once
// A Tai-note transaction in the records: the channel as the server describes it, the date
// and the Tai notes moved (grouped by thousands). Main queue only.
#include <memory>

#include "wallet/KWLPRRecordCell.h"

class KWLPRTaiNoteRecord;

class KWLPRTaiNoteCell : public KWLPRRecordCell {
 public:
  explicit KWLPRTaiNoteCell(std::string reuseIdentifier) : KWLPRRecordCell(std::move(reuseIdentifier)) {}
  static std::shared_ptr<KWLPRTaiNoteCell> cellForTableView(ui::TableView& table);

  const std::shared_ptr<KWLPRTaiNoteRecord>& taiNoteRecord() const { return record_; }
  void setTaiNoteRecord(std::shared_ptr<KWLPRTaiNoteRecord> record);
  ui::Label& tnWayLabel() { return *wayLabel_; }
  ui::Label& tnDateLabel() { return *dateLabel_; }
  ui::Label& tnNumLabel() { return *numLabel_; }

 private:
  std::shared_ptr<KWLPRTaiNoteRecord> record_;
};
