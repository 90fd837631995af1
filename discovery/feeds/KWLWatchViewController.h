#pragma once
// The Watch tab, the first tab of the root tab bar: the following, hot and recent feeds as
// pages of a paging container, a segmented title ("关注", "热门", "最新") kept in step with
// the page shown, a chat button carrying the unread count ("···" from 100, none at 0) and a
// search button. Only the visible page takes the status-bar tap; tapping the selected Watch
// tab again scrolls the visible page to the top (the feed then refreshes). A language change
// rebuilds the bar, keeping the page shown and the last count. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "app/ui/KWLPageViewController.h"
#include "discovery/feeds/KWLLiveDelegate.h"
#include "platform/foundation/NotificationCenter.h"

class KWLSegmentedControl;
class KWLHomePageViewController;
namespace ui {
class BarButtonItem;
class Button;
class Label;
}  // namespace ui

class KWLWatchViewController : public KWLBaseViewController,
                               public KWLPageViewControllerDelegate,
                               public KWLLiveDelegate {
 public:
  using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
  // The conversation list and the user search, made by the subsystems that own them.
  static void setConversationListFactory(ScreenFactory factory);
  static void setSearchScreenFactory(ScreenFactory factory);

  KWLWatchViewController();
  ~KWLWatchViewController() override;
  void viewDidLoad() override;

  void chatList();
  void searchAction();
  void segmentedControlChangedValue(long index);
  void pageViewController(KWLPageViewController& controller, long scrollToPage) override;
  void changeLanguage();

  const std::shared_ptr<KWLPageViewController>& pageViewController() const { return pageViewController_; }
  const std::shared_ptr<KWLSegmentedControl>& segmentedControl() const { return segmentedControl_; }
  // The chat button's badge text ("" when none shows).
  std::string chatBadgeText() const;
  const std::shared_ptr<ui::BarButtonItem>& leftItem() const { return leftItem_; }
  const std::shared_ptr<ui::BarButtonItem>& rightItem() const { return rightItem_; }

 private:
  void setupNavigationBar();
  void updateMessageButtonBadge(long count);
  std::shared_ptr<KWLHomePageViewController> followingPage() const;

  std::shared_ptr<KWLPageViewController> pageViewController_;
  std::shared_ptr<KWLSegmentedControl> segmentedControl_;
  std::shared_ptr<ui::BarButtonItem> leftItem_;
  std::shared_ptr<ui::BarButtonItem> rightItem_;
  std::shared_ptr<ui::Label> badgeLabel_;
  std::optional<long> unread_;
  long currentPage_ = 0;
  std::vector<foundation::Observer> observers_;
};
