#pragma once
// What the rank boards and the sponsor boards share: a paging container of ranked list
// screens, one per board made by class name, with a segmented control in the navigation bar
// that turns the pages and follows them. After a language change the bar is built again in
// the new language and the new control keeps marking the page shown. Main queue only.
#include <memory>
#include <string>
#include <vector>

#include "app/ui/KWLPageViewController.h"
#include "platform/foundation/NotificationCenter.h"

class KWLSegmentedControl;
class KWLRankBaseViewModel;
class KWLUser;

class KWLRankBoardsContainer : public KWLPageViewController, public KWLPageViewControllerDelegate {
 public:
  ~KWLRankBoardsContainer() override;

  void viewDidLoad() override;
  const std::shared_ptr<KWLSegmentedControl>& topSegmentedControl() const { return topSegmentedControl_; }
  // The localised page titles.
  virtual std::vector<std::string> titleArray() const = 0;
  void styleNavigationBar();
  void loadViewControllers();
  void registerNotifications();
  void changeLanguage();
  void backAction();
  void pageViewController(KWLPageViewController& controller, long scrollToPage) override;

 protected:
  // The board class names, in page order.
  virtual std::vector<std::string> boardClassNames() const = 0;
  // Sets up the board made for one page (the sponsor boards give it their user).
  virtual void prepareBoard(KWLRankBaseViewModel&) {}
  virtual double segmentedControlWidth() const = 0;
  // The bar buttons beside the control.
  virtual void styleBarButtons() = 0;

 private:
  std::shared_ptr<KWLSegmentedControl> topSegmentedControl_;
  foundation::Observer languageObserver_;
};
