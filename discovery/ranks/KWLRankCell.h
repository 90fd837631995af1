#pragma once
// The row of the rank and sponsor boards: the user row with a place column in front of the
// avatar, showing the medal of the first three places or the place number after them.
// Main queue only.
#include <memory>
#include <string>

#include "profile/lists/KWLSearchFriendCell.h"

class KWLRankCellViewModel;

class KWLRankCell : public KWLSearchFriendCell {
 public:
  static constexpr const char* kReuseIdentifier = "RankingTableViewCell";
  explicit KWLRankCell(const std::string& reuseIdentifier);

  // Fills the row from `viewModel`, its place included (null is ignored).
  void setRankViewModel(std::shared_ptr<KWLRankCellViewModel> viewModel);
  static double cellHeightWithViewModel(KWLRankCellViewModel& viewModel);
  static KWLRankCell& fakeCell();

  ui::Button& rankingButton() { return *rankingButton_; }

 protected:
  double place(double width) override;

 private:
  std::shared_ptr<ui::Button> rankingButton_;
};
