/*
 * Lists recommended users and sends the follow requests for one of them or for all. dataArr_ holds
 * the user objects the rows share: a successful reply or a follow notification changes isFollowing
 * in them, queues a table reload and rebuilds unFocusUserIdArr_, the ids that follow-all sends.
 * followRequestsRunning_, followingDidChange_ and closed_ together decide when followingChanged_
 * may run. Each follow request therefore raises the counter when it starts and, while the screen
 * lives, ends through followRequestEnded.
 */
#include "discovery/search/KWLRecommendFocusViewController.h"

#include <set>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager+User.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "profile/KWLProfileCardView.h"
#include "profile/KWLProfileNotifications.h"

KWLRecommendFocusViewController::KWLRecommendFocusViewController() = default;
KWLRecommendFocusViewController::~KWLRecommendFocusViewController() = default;

// Builds the table on first use, so setScrollToTopEnabled can reach it before viewDidLoad. The
// bottom 50 points are left to footerView: on a screen 667 high the table ends at 617, where the
// bar starts.
ui::TableView& KWLRecommendFocusViewController::tableView() {
  if (!tableView_) {
    const auto screen = ui::Screen::main().bounds();
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, screen.width(), screen.height() - 50},
                                                 ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // Stays hidden until requestServer gets a reply or an error, so no empty list shows while
    // loading.
    tableView_->setHidden(true);
    // The rows start below the navigation bar, as the bar's automatic insets would place them.
    tableView_->setContentInset({64, 0, 0, 0});
    tableView_->setContentOffset({0, -64});
    tableView_->registerCell(KWLRecommendFocusTableViewCell::kReuseIdentifier, [](const std::string& id) {
      return std::make_shared<KWLRecommendFocusTableViewCell>(id);
    });
    tableView_->setDataSource(weakAs<KWLRecommendFocusViewController>());
    tableView_->setDelegate(weakAs<KWLRecommendFocusViewController>());
  }
  return *tableView_;
}

ui::View& KWLRecommendFocusViewController::footerView() {
  if (!footerView_) {
    const auto screen = ui::Screen::main().bounds();
    footerView_ = std::make_shared<ui::View>(ui::Rect{0, screen.height() - 50, screen.width(), 50});
    footerView_->setBackgroundColor(KWLConfig::defaultWhiteColor());
    auto line = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width(), 0.5});
    line->setBackgroundColor(KWLConfig::divideLineColor());
    footerView_->addSubview(line);
    auto button = std::make_shared<ui::Button>(ui::Rect{15, 7, screen.width() - 30, 36});
    button->layer().setCornerRadius(4);
    button->setClipsToBounds(true);
    button->setBackgroundImage(kwl_createImageWithColor(KWLConfig::defaultTintColor()));
    button->setTitle(KWLLocalizedString("全部关注"));
    button->setTitleColor(KWLConfig::defaultWhiteColor());
    button->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(16));
    // requestServer enables the button when the list arrives; a failed load leaves it disabled.
    button->setEnabled(false);
    // No member keeps this button, so followAllButton finds it again by the tag.
    button->setTag(kFollowAllTag);
    button->setAccessibilityIdentifier("recommend.followAll");
    // The button belongs to the footer and the footer to this screen, so a strong capture would
    // form a cycle that never frees the screen.
    std::weak_ptr<KWLRecommendFocusViewController> weak = weakAs<KWLRecommendFocusViewController>();
    button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto self = weak.lock()) self->focusAllBtnClicked();
    });
    footerView_->addSubview(button);
  }
  return *footerView_;
}

// Builds the footer when it does not exist yet. The result is null if no button carries the tag,
// which is why callers test it.
ui::Button* KWLRecommendFocusViewController::followAllButton() {
  return dynamic_cast<ui::Button*>(footerView().viewWithTag(kFollowAllTag));
}

ui::Button* KWLRecommendFocusViewController::skipButton() { return skipButton_.get(); }

void KWLRecommendFocusViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  configNav();
  setUpView();
  requestServer();
  std::weak_ptr<KWLRecommendFocusViewController> weak = weakAs<KWLRecommendFocusViewController>();
  // The handler holds the screen weakly because the screen itself keeps the observer.
  followObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLDisturbStatusChangeNotification, [weak](const foundation::Notification& n) {
        if (auto self = weak.lock()) self->followChanged(n);
      });
}

void KWLRecommendFocusViewController::configNav() {
  auto title = std::make_shared<ui::Label>(ui::Rect{0, 0, 80, 20});
  title->setText(KWLLocalizedString("推荐关注"));
  title->setTextColor(KWLConfig::defaultWhiteColor());
  title->setFont(KWLConfig::baseRegularFontWithSize(20));
  title->setTextAlignment(ui::TextAlignment::Center);
  navigationItem().setTitleView(title);
  skipButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 32, 16});
  skipButton_->setTitle(KWLLocalizedString("跳过"));
  skipButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(16));
  skipButton_->setTitleColor(KWLConfig::defaultWhiteColor());
  skipButton_->setTitleColor(KWLConfig::defaultHighlightedColor(), ui::ControlStates::Highlighted);
  skipButton_->setTag(kSkipTag);
  skipButton_->setAccessibilityIdentifier("recommend.skip");
  std::weak_ptr<KWLRecommendFocusViewController> weak = weakAs<KWLRecommendFocusViewController>();
  skipButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->skipBtnClicked();
  });
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(skipButton_));
}

void KWLRecommendFocusViewController::setUpView() {
  // These two calls are needed for their effect: they create tableView_ and footerView_, which
  // would still be null in the lines below.
  tableView();
  footerView();
  view()->addSubview(tableView_);
  view()->addSubview(footerView_);
}

// Replaces the whole list with the server's answer. A reply without an array at data.users leaves
// an empty list on show, and an error keeps whatever rows were there.
void KWLRecommendFocusViewController::requestServer() {
  std::weak_ptr<KWLRecommendFocusViewController> weak = weakAs<KWLRecommendFocusViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getRecommendedUsers", foundation::Value::object(),
      [weak](const foundation::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        self->tableView().setHidden(false);
        // Clearing both lists first lets the request be repeated without doubling the rows or the
        // ids.
        self->dataArr_.clear();
        self->unFocusUserIdArr_.clear();
        if (auto* b = self->followAllButton()) b->setEnabled(true);
        if (const auto* users = foundation::findPath(reply, "data.users"); users && users->is_array()) {
          for (const auto& item : *users) {
            auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(item);
            if (!user) continue;
            // A user without a following state counts as not followed. One without an id still
            // gets a row but cannot take part in follow-all.
            if (!user->isFollowing().value_or(false) && user->userID()) self->unFocusUserIdArr_.push_back(*user->userID());
            self->dataArr_.push_back(std::move(user));
          }
        }
        self->reloadSoon();
      },
      [weak](const net::HttpError&) {
        if (auto self = weak.lock()) self->tableView().setHidden(false);
      });
}

// Queues the reload behind the work now running on the main queue, so the rows are drawn from the
// state the caller leaves when it is done, including changes it makes after this call.
void KWLRecommendFocusViewController::reloadSoon() {
  std::weak_ptr<KWLRecommendFocusViewController> weak = weakAs<KWLRecommendFocusViewController>();
  foundation::mainQueue().async([weak] {
    if (auto self = weak.lock()) self->tableView().reloadData();
  });
}

void KWLRecommendFocusViewController::requestServerFocusOrNoWithUser(const std::shared_ptr<KWLUser>& user) {
  if (!user) return;
  // The direction comes from the user object and not from the button, which has already flipped at
  // the tap. An unknown state counts as not followed, so it leads to a follow.
  const bool follow = !user->isFollowing().value_or(false);
  auto request = follow ? KWLNetworkingManagerUser::followUserByUserID(user->userID(), false)
                        : KWLNetworkingManagerUser::unfollowUserByUserID(user->userID());
  std::weak_ptr<KWLRecommendFocusViewController> weak = weakAs<KWLRecommendFocusViewController>();
  // Counted before subscribing, so that even a reply delivered at once finds its request in the
  // count.
  ++followRequestsRunning_;
  // The screen may be gone when the reply comes; whoever asked still hears of the change.
  auto changed = followingChanged_;
  request.subscribe(
      [weak, user, follow, changed](bool) {
        auto self = weak.lock();
        if (!self) {
          if (changed) changed();
          return;
        }
        self->followRequestEnded(true);
        self->updateCurrentUser();
        // The shared object changes after the server has accepted, never at the tap. That is what
        // lets the reload in the error branch put the old look back.
        user->setIsFollowing(follow);
        self->reloadSoon();
        // Runs after setIsFollowing because it rebuilds the follow-all ids from the users' states.
        self->allfollowBtnEable();
      },
      [weak](const rx::Error&) {
        // The row took the new look at the tap; it shows the state the server holds again.
        if (auto self = weak.lock()) {
          self->followRequestEnded(false);
          self->reloadSoon();
        }
      });
}

// Follows many users in one request and closes the screen after success. An empty list sends
// nothing, so it neither counts as a running request nor starts the close timer.
void KWLRecommendFocusViewController::requestServerFocusOrNoWithUserArray(const std::vector<std::int64_t>& userIDs) {
  if (userIDs.empty()) return;
  std::weak_ptr<KWLRecommendFocusViewController> weak = weakAs<KWLRecommendFocusViewController>();
  ++followRequestsRunning_;
  auto changed = followingChanged_;
  KWLNetworkingManagerUser::followUsersNamingFollowed(userIDs).subscribe(
      [weak, changed](const std::vector<std::int64_t>& followed) {
        auto self = weak.lock();
        if (!self) {
          if (changed) changed();
          return;
        }
        self->followRequestEnded(true);
        if (self->skipButton_) self->skipButton_->setTitle(KWLLocalizedString("完成"));
        self->updateCurrentUser();
        // Only the users the server followed: it skips those who block the caller.
        const std::set<std::int64_t> now(followed.begin(), followed.end());
        // Rebuilds the ids still open from the server's answer. If 1, 2 and 3 were sent and the
        // answer names 1 and 3, those two become followed and the list ends as 2. Users who were
        // already followed are left as they are.
        self->unFocusUserIdArr_.clear();
        for (const auto& user : self->dataArr_) {
          if (user->userID() && now.count(*user->userID())) {
            user->setIsFollowing(true);
          } else if (user->userID() && !user->isFollowing().value_or(false)) {
            self->unFocusUserIdArr_.push_back(*user->userID());
          }
        }
        self->reloadSoon();
        // The reload queued above gets its turn before the timer fires, so the new states are on
        // show for about half a second.
        self->closeTimer_ = foundation::afterSeconds(0.5, [weak] {
          if (auto s = weak.lock()) s->skipBtnClicked();
        });
      },
      [weak](const rx::Error&) {
        // Nothing was followed: the button can be tapped again.
        if (auto self = weak.lock()) {
          self->followRequestEnded(false);
          self->allfollowBtnEable();
        }
      });
}

// Derives the ids and the button state afresh from dataArr_, so it has to be called after the
// users have changed. One unfollowed user is enough to enable the button; with everyone followed,
// or an empty list, it is disabled.
void KWLRecommendFocusViewController::allfollowBtnEable() {
  unFocusUserIdArr_.clear();
  for (const auto& user : dataArr_) {
    if (!user->isFollowing().value_or(false) && user->userID()) unFocusUserIdArr_.push_back(*user->userID());
  }
  bool anyUnfollowed = false;
  for (const auto& user : dataArr_) anyUnfollowed = anyUnfollowed || !user->isFollowing().value_or(false);
  if (auto* b = followAllButton()) b->setEnabled(anyUnfollowed);
}

// Reads the signed-in user again and stores it for the whole app. The handler captures nothing of
// the screen, so it does not depend on the screen still being open. A reply without a user keeps
// the stored one.
void KWLRecommendFocusViewController::updateCurrentUser() {
  KWLNetworkingManagerUser::readMe().subscribe([](const KWLOwnTuple& own) {
    if (auto me = std::get<0>(own)) KWLUtility::setCurrentUser(me);
  });
}

void KWLRecommendFocusViewController::skipBtnClicked() {
  // When there is a navigation controller, the dismissal goes through it and not through this
  // screen.
  if (auto navigation = navigationController()) {
    navigation->dismissViewController(true);
  } else {
    dismissViewController(true);
  }
  // Must be set before the report, which does nothing while the screen counts as open. If requests
  // are still running, the last of them to end makes the report instead.
  closed_ = true;
  reportFollowingChange();
}

void KWLRecommendFocusViewController::followRequestEnded(bool changed) {
  --followRequestsRunning_;
  // One success is enough and a later failure does not undo it. With two requests running after
  // the close, a success brings the count to 1 and reports nothing; a failure then brings it to 0
  // and the callback runs once.
  followingDidChange_ = followingDidChange_ || changed;
  reportFollowingChange();
}

void KWLRecommendFocusViewController::reportFollowingChange() {
  if (!closed_ || followRequestsRunning_ > 0 || !followingDidChange_ || !followingChanged_) return;
  // Reset before the call, so that this change is reported once and a later success can be
  // reported again.
  followingDidChange_ = false;
  // Calling a copy keeps the function alive even if the callback replaces or clears
  // followingChanged_ while it runs.
  auto changed = followingChanged_;
  changed();
}

void KWLRecommendFocusViewController::focusAllBtnClicked() {
  // Blocks a second tap while the request runs. The error branch enables the button again through
  // allfollowBtnEable.
  if (auto* b = followAllButton()) b->setEnabled(false);
  requestServerFocusOrNoWithUserArray(unFocusUserIdArr_);
}

void KWLRecommendFocusViewController::showProfile(const std::shared_ptr<KWLUser>& user) {
  KWLProfileCardView::showProfileCardWithUser(user, nullptr);
}

void KWLRecommendFocusViewController::RecommendFocusDidTapWithUser(const std::shared_ptr<KWLUser>& user) {
  // The title changes at the tap, before the server has answered, and for an unfollow as well.
  if (skipButton_) skipButton_->setTitle(KWLLocalizedString("完成"));
  requestServerFocusOrNoWithUser(user);
}

void KWLRecommendFocusViewController::setScrollToTopEnabled(bool enabled) { tableView().setScrollsToTop(enabled); }

// Takes over a follow state announced by notification. A payload with a missing or wrongly typed
// field changes no user, yet the reload, the button update and the refresh of the current user
// still run.
void KWLRecommendFocusViewController::followChanged(const foundation::Notification& n) {
  const auto* id = foundation::find(n.userInfo(), "user_id");
  const auto* following = foundation::find(n.userInfo(), "is_following");
  if (id && id->is_number_integer() && following && following->is_boolean()) {
    // The loop does not stop at the first match, so a user listed twice is updated in both rows.
    for (const auto& user : dataArr_) {
      if (user->userID() == id->get<std::int64_t>()) user->setIsFollowing(following->get<bool>());
    }
  }
  reloadSoon();
  allfollowBtnEable();
  updateCurrentUser();
}

long KWLRecommendFocusViewController::numberOfRows(ui::TableView&, long) { return static_cast<long>(dataArr_.size()); }

std::shared_ptr<ui::TableViewCell> KWLRecommendFocusViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLRecommendFocusTableViewCell>(
      table.dequeueReusableCell(KWLRecommendFocusTableViewCell::kReuseIdentifier, path));
  // A plain cell stands in when the dequeued one has another type, as the table needs some cell
  // for the row.
  if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
  cell->setDelegate(weakAs<KWLRecommendFocusViewController>());
  if (path.row >= 0 && path.row < static_cast<long>(dataArr_.size())) cell->setUser(dataArr_[static_cast<std::size_t>(path.row)]);
  return cell;
}

std::optional<double> KWLRecommendFocusViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  // The row is checked because dataArr_ can change before a queued reload has run; a row past its
  // end gets no height.
  if (path.row < 0 || path.row >= static_cast<long>(dataArr_.size())) return 0.0;
  return KWLRecommendFocusTableViewCell::cellHeightWithUser(*dataArr_[static_cast<std::size_t>(path.row)]);
}

void KWLRecommendFocusViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  if (path.row >= 0 && path.row < static_cast<long>(dataArr_.size())) showProfile(dataArr_[static_cast<std::size_t>(path.row)]);
  // Deselecting even when the row was out of range keeps the selection from sticking.
  table.deselectRow(path, true);
}
