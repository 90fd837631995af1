#pragma once
// The rank boards of all users, titled "排行榜": "新人榜", "人气榜", "赞助榜" and "收券榜".
// Pushed with the bottom bar hidden; the back button pops it. A status-bar tap scrolls
// only the board on screen. Main queue only.
#include "discovery/ranks/KWLRankBoardsContainer.h"

class KWLRankPageViewController : public KWLRankBoardsContainer {
 public:
  void viewDidAppear(bool animated) override;
  std::vector<std::string> titleArray() const override;
  void pageViewController(KWLPageViewController& controller, long scrollToPage) override;

 protected:
  std::vector<std::string> boardClassNames() const override;
  double segmentedControlWidth() const override;
  void styleBarButtons() override;
};
