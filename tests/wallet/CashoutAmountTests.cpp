// The yuan a slider position buys: whole yuan, exact for balances a float cannot hold, and
// nothing for an empty range.
#include <gtest/gtest.h>

#include "wallet/KWLTaiNotesCashoutController.h"

namespace {

TEST(CashoutAmountTest, WholeYuanInExactArithmetic) {
  struct Row {
    std::int64_t notes, availableNotes, availableYuan, yuan;
  };
  const Row rows[] = {
      {0, 100, 10, 0},
      {100, 100, 10, 10},            // the slider's end buys the whole amount
      {55, 100, 10, 5},              // the fraction of a yuan is dropped
      {5, 0, 0, 0},                  // an empty range buys nothing
      {-3, 100, 10, 0},
      {200, 100, 10, 10},            // beyond the end: the whole amount, no more
      {33554433, 50000000, 5000000, 3355443},  // above 2^24, where single precision rounds
      {16777217, 16777217, 16777217, 16777217},
  };
  for (const auto& row : rows) {
    KWLTaiNoteCashoutModel model;
    model.coAvailableTaiNoteNumber = row.availableNotes;
    model.coAvailableCashoutNumber = row.availableYuan;
    EXPECT_EQ(KWLTaiNotesCashoutController::cashoutResultFromValue(row.notes, model), row.yuan)
        << row.notes << " of " << row.availableNotes;
  }
}

}  // namespace
