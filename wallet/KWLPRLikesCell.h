#pragma once
// A likes exchange in the records: the kind as the server describes it, the date, and the
// likes exchanged (grouped by thousands). Main queue only.
#include <memory>

#include "wallet/KWLPRRecordCell.h"

class KWLDeposit;

class KWLPRLikesCell : public KWLPRRecordCell {
 public:
  explicit KWLPRLikesCell(std::string reuseIdentifier) : KWLPRRecordCell(std::move(reuseIdentifier)) {}
  static std::shared_ptr<KWLPRLikesCell> cellForTableView(ui::TableView& table);

  const std::shared_ptr<KWLDeposit>& deposit() const { return deposit_; }
  void setDeposit(std::shared_ptr<KWLDeposit> deposit);
  ui::Label& lWayLabel() { return *wayLabel_; }
  ui::Label& lDateLabel() { return *dateLabel_; }
  ui::Label& lNumLabel() { return *numLabel_; }

 private:
  std::shared_ptr<KWLDeposit> deposit_;
};
