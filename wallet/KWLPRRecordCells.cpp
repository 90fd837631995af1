// The three record rows: what each fills from its record.
#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "models/wallet/KWLBarPurchase.h"
#include "models/wallet/KWLDeposit.h"
#include "models/wallet/KWLPRTaiNoteRecord.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "wallet/KWLPRGoldBarPurchaseCell.h"
#include "wallet/KWLPRLikesCell.h"
#include "wallet/KWLPRTaiNoteCell.h"

// The body of this template is visible in this source file only, so a row class that calls dequeue
// has to be implemented here as well.
template <class Cell>
std::shared_ptr<Cell> KWLPRRecordCell::dequeue(ui::TableView& table, const std::string& identifier) {
  // The cast gives null both when the table hands back nothing and when the recycled row is of
  // another class; either way a new row is made below.
  if (auto recycled = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(identifier))) return recycled;
  return std::make_shared<Cell>(identifier);
}

namespace {
// Keeps an absent number apart from 0: it gives empty text instead of a figure the record did not
// hold.
template <class T>
std::string grouped(const std::optional<T>& number) {
  return number ? kwl_formatStringWithComma(*number) : std::string();
}
}  // namespace

std::shared_ptr<KWLPRLikesCell> KWLPRLikesCell::cellForTableView(ui::TableView& table) {
  return dequeue<KWLPRLikesCell>(table, "KWLPRLikesCell");
}

// Writes its three labels even when a field is absent, since a recycled row may still carry the
// previous record's texts. A null deposit is stored but leaves the labels as they are.
void KWLPRLikesCell::setDeposit(std::shared_ptr<KWLDeposit> deposit) {
  deposit_ = std::move(deposit);
  if (!deposit_) return;
  wayLabel_->setText(deposit_->sourceTypeDescription().value_or(""));
  dateLabel_->setText(dateText(deposit_->createdOn()));
  numLabel_->setText(grouped(deposit_->likeNumber()));
  setNeedsLayout();
}

std::shared_ptr<KWLPRTaiNoteCell> KWLPRTaiNoteCell::cellForTableView(ui::TableView& table) {
  return dequeue<KWLPRTaiNoteCell>(table, "KWLPRTaiNoteCell");
}

void KWLPRTaiNoteCell::setTaiNoteRecord(std::shared_ptr<KWLPRTaiNoteRecord> record) {
  record_ = std::move(record);
  if (!record_) return;
  wayLabel_->setText(record_->channelDescription().value_or(""));
  dateLabel_->setText(dateText(record_->createdOn()));
  numLabel_->setText(grouped(record_->stationNoteAmount()));
  setNeedsLayout();
}

std::shared_ptr<KWLPRGoldBarPurchaseCell> KWLPRGoldBarPurchaseCell::cellForTableView(ui::TableView& table) {
  return dequeue<KWLPRGoldBarPurchaseCell>(table, "KWLPRGoldBarPurchaseCell");
}

// The first text is the same for each purchase, so the payment method goes into the second label,
// which the other two setters leave alone.
void KWLPRGoldBarPurchaseCell::setBarPurchase(std::shared_ptr<KWLBarPurchase> purchase) {
  purchase_ = std::move(purchase);
  if (!purchase_) return;
  wayLabel_->setText(KWLLocalizedString("购置金条"));
  secondLabel_->setText(purchase_->paymentMethodDescription().value_or(""));
  dateLabel_->setText(dateText(purchase_->createdOn()));
  numLabel_->setText(grouped(purchase_->barNumber()));
  setNeedsLayout();
}
