#pragma once
// The users the server recommends to someone who follows nobody ("推荐关注"): one row per
// user with its own follow button, a bottom bar whose "全部关注" follows every listed user
// not yet followed and closes the screen half a second later, and a right bar button
// ("跳过", "完成" once something was followed) that closes it. A row opens the profile card.
//
// A follow that fails leaves the row showing the state the server holds, and a follow-all
// that fails can be tried again. Whoever presents the screen may ask to hear, once it has
// closed and no follow request of it runs any more, that it changed whom the user follows
// (the following feed then shows the new follows at once). Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "discovery/feeds/KWLScrollToTopProtocol.h"
#include "discovery/search/KWLRecommendFocusTableViewCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"

class KWLUser;
namespace foundation {
class Timer;
}
namespace ui {
class Button;
}

class KWLRecommendFocusViewController : public KWLBaseViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public KWLRecommendFocusTableViewCellDelegate,
                                        public KWLScrollToTopProtocol {
 public:
  static constexpr long kFollowAllTag = 1000;
  static constexpr long kSkipTag = 20000;

  KWLRecommendFocusViewController();
  ~KWLRecommendFocusViewController() override;
  void viewDidLoad() override;

  const std::vector<std::shared_ptr<KWLUser>>& dataArr() const { return dataArr_; }
  const std::vector<std::int64_t>& unFocusUserIdArr() const { return unFocusUserIdArr_; }
  ui::TableView& tableView();
  ui::View& footerView();
  ui::Button* followAllButton();
  ui::Button* skipButton();

  void requestServer();
  void requestServerFocusOrNoWithUser(const std::shared_ptr<KWLUser>& user);
  void requestServerFocusOrNoWithUserArray(const std::vector<std::int64_t>& userIDs);
  void allfollowBtnEable();
  void updateCurrentUser();
  void skipBtnClicked();
  void focusAllBtnClicked();
  void showProfile(const std::shared_ptr<KWLUser>& user);
  void RecommendFocusDidTapWithUser(const std::shared_ptr<KWLUser>& user) override;
  void setScrollToTopEnabled(bool enabled) override;
  void scrollToTop() override {}
  // Runs once after the screen closed when a follow or unfollow of it succeeded, after its
  // last follow request ended (also when the screen is gone by then); again for a later one.
  void setFollowingChanged(std::function<void()> changed) { followingChanged_ = std::move(changed); }

  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

 private:
  void configNav();
  void setUpView();
  void reloadSoon();
  void followChanged(const foundation::Notification& notification);
  // A follow request ended; `changed` when the server took it.
  void followRequestEnded(bool changed);
  void reportFollowingChange();

  std::vector<std::shared_ptr<KWLUser>> dataArr_;
  std::vector<std::int64_t> unFocusUserIdArr_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::View> footerView_;
  std::shared_ptr<ui::Button> skipButton_;
  std::shared_ptr<foundation::Timer> closeTimer_;
  foundation::Observer followObserver_;
  std::function<void()> followingChanged_;
  int followRequestsRunning_ = 0;
  bool followingDidChange_ = false;
  bool closed_ = false;
};
