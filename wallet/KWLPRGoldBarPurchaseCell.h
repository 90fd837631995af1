#pragma once
// A gold-bar purchase in the records: "购置金条", the pay way as the server describes it,
// the date and the bars bought (grouped by thousands). Main queue only.
#include <memory>

#include "wallet/KWLPRRecordCell.h"

class KWLBarPurchase;

class KWLPRGoldBarPurchaseCell : public KWLPRRecordCell {
 public:
  explicit KWLPRGoldBarPurchaseCell(std::string reuseIdentifier) : KWLPRRecordCell(std::move(reuseIdentifier)) {}
  static std::shared_ptr<KWLPRGoldBarPurchaseCell> cellForTableView(ui::TableView& table);

  const std::shared_ptr<KWLBarPurchase>& barPurchase() const { return purchase_; }
  void setBarPurchase(std::shared_ptr<KWLBarPurchase> purchase);
  ui::Label& gbRecWayLabel() { return *wayLabel_; }
  ui::Label& gbRecPayWayLabel() { return *secondLabel_; }
  ui::Label& gbRecDateLabel() { return *dateLabel_; }
  ui::Label& gbRecNumLabel() { return *numLabel_; }

 private:
  std::shared_ptr<KWLBarPurchase> purchase_;
};
