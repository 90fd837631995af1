#pragma once
// The sponsor boards of one user, titled "排行榜": "周榜" (this week) and "总榜" (all
// time). Presented (showCloseButton: a close button on the right) or pushed (a back button);
// with scrollToPageTotal the screen turns to "总榜" each time it comes on screen. Main
// queue only.
#include <memory>

#include "discovery/ranks/KWLRankBoardsContainer.h"

class KWLSponsorsPageViewController : public KWLRankBoardsContainer {
 public:
  explicit KWLSponsorsPageViewController(std::shared_ptr<KWLUser> user);
  static std::shared_ptr<KWLSponsorsPageViewController> initWithUser(std::shared_ptr<KWLUser> user) {
    return std::make_shared<KWLSponsorsPageViewController>(std::move(user));
  }

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  bool showCloseButton() const { return showCloseButton_; }
  void setShowCloseButton(bool show) { showCloseButton_ = show; }
  bool scrollToPageTotal() const { return scrollToPageTotal_; }
  void setScrollToPageTotal(bool total) { scrollToPageTotal_ = total; }

  void viewDidAppear(bool animated) override;
  std::vector<std::string> titleArray() const override;
  void dismiss();

 protected:
  std::vector<std::string> boardClassNames() const override;
  void prepareBoard(KWLRankBaseViewModel& board) override;
  double segmentedControlWidth() const override { return 130; }
  void styleBarButtons() override;

 private:
  std::shared_ptr<KWLUser> user_;
  bool showCloseButton_ = false;
  bool scrollToPageTotal_ = false;
};
