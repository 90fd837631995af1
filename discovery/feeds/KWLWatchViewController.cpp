/*
 * Hosts the following, hot and recent pages in a page container under a segmented title, with a
 * chat button and a search button in the navigation bar. A segment tap asks the container to
 * scroll, and the container reports the page back through pageViewController(), which updates the
 * title control and the pages' flags. Notifications drive the unread badge, the chat list,
 * scrolling to the top and the language change. The last page and unread count are kept as
 * members, so the navigation bar can be rebuilt at any time without losing them. The chat and
 * search screens come from factories that must be installed before those buttons can open
 * anything.
 */
#include "discovery/feeds/KWLWatchViewController.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLAppKey.h"
#include "app/core/KWLSelectImageManager.h"
#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIBarButtonItem+KWLAdditions.h"
#include "chat/KWLEaseSDKHelper.h"
#include "discovery/feeds/KWLHomePageViewController.h"
#include "discovery/feeds/KWLHomePageViewModel.h"
#include "discovery/feeds/KWLLiveHotViewModel.h"
#include "discovery/feeds/KWLLivePrimaryHotViewController.h"
#include "discovery/feeds/KWLLiveRecentViewController.h"
#include "discovery/feeds/KWLLiveSecondaryHotViewController.h"
#include "discovery/feeds/KWLLiveRecentViewModel.h"
#include "discovery/feeds/KWLScrollToTopProtocol.h"
#include "discovery/feeds/KWLSegmentedControl.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"

namespace {

constexpr const char* kLog = "KWLWatchViewController";

struct Factories {
  KWLWatchViewController::ScreenFactory conversationList;
  KWLWatchViewController::ScreenFactory search;
};

// The function-local static is created on first use, so the factories can be installed before any
// instance of this controller exists.
Factories& factories() {
  static Factories instance;
  return instance;
}

// "5", "99", "···" from 100; "" (no badge) for 0.
std::string badgeText(long count) {
  // Negative counts also give no badge.
  if (count <= 0) return "";
  return count < 100 ? std::to_string(count) : "\u00b7\u00b7\u00b7";
}

}  // namespace

void KWLWatchViewController::setConversationListFactory(ScreenFactory factory) {
  factories().conversationList = std::move(factory);
}

void KWLWatchViewController::setSearchScreenFactory(ScreenFactory factory) { factories().search = std::move(factory); }

KWLWatchViewController::KWLWatchViewController() {
  // The tab item is set up here and not in viewDidLoad(), because the tab bar shows it before this
  // page's view is loaded.
  auto& item = tabBarItem();
  item.setTitle(KWLLocalizedString("Watch"));
  item.setImage(ui::Image::named(KWLSelectImageManager::selectImageWithImage("tabbar_tv_normal")));
  item.setSelectedImage(ui::Image::named(KWLSelectImageManager::selectImageWithImage("tabbar_tv_selected")));
}

KWLWatchViewController::~KWLWatchViewController() = default;

void KWLWatchViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  // Runs before the page container exists; segmentedControlChangedValue() therefore checks for a
  // null container.
  setupNavigationBar();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());

  auto following = std::make_shared<KWLHomePageViewController>(KWLHomePageViewModel::create());
  following->setIsShowRecommendUsers(true);
  std::shared_ptr<ui::ViewController> hot;
  if (KWLAppKey::isPrimary() || KWLAppKey::isFourth() || KWLAppKey::isFifth()) {
    hot = std::make_shared<KWLLivePrimaryHotViewController>(KWLLiveHotViewModel::create());
  } else {
    hot = std::make_shared<KWLLiveSecondaryHotViewController>(KWLLiveHotViewModel::create());
  }
  auto recent = std::make_shared<KWLLiveRecentViewController>(KWLLiveRecentViewModel::create());
  pageViewController_ = std::make_shared<KWLPageViewController>();
  // The order has to match the segment titles in setupNavigationBar(), since the segment index is
  // used as the page index. followingPage() also relies on the following page being first.
  pageViewController_->addViewControllers({following, hot, recent});
  pageViewController_->setDelegate(weakAs<KWLWatchViewController>());
  addChildViewController(pageViewController_);
  pageViewController_->view()->setFrame(view()->bounds());
  view()->addSubview(pageViewController_->view());
  // Completes the containment sequence: add the child, place its view, then tell it that it has
  // moved to its parent.
  pageViewController_->didMoveToParentViewController(this);
  // A strip inside a page that scrolls sideways by itself (a feed's banner pager) keeps its
  // swipes: the pages turn only for swipes that start elsewhere.
  if (const auto& pages = pageViewController_->scrollView()) {
    // A raw pointer is enough because the closure is stored in this scroll view's own pan
    // recognizer; a shared pointer would make the scroll view keep itself alive.
    const ui::ScrollView* container = pages.get();
    pages->panGestureRecognizer().shouldReceiveTouch = [container](ui::GestureRecognizer&, const ui::Touch& touch) {
      // Climbs from the touched view up to the container. One visible, enabled strip that can
      // scroll sideways on the way is enough to refuse the touch; a list that scrolls only
      // vertically is passed over and the climb goes on.
      for (const ui::View* v = touch.view(); v && v != container; v = v->superview()) {
        const auto* strip = dynamic_cast<const ui::ScrollView*>(v);
        if (strip && strip->isScrollEnabled() && strip->canScrollHorizontally() && !strip->isHidden()) return false;
      }
      return true;
    };
  }

  std::weak_ptr<KWLWatchViewController> weak = weakAs<KWLWatchViewController>();
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLMessageNumberNotification, [weak](const foundation::Notification& n) {
    const foundation::Value& info = n.userInfo();
    if (!info.is_object()) return;
    // "normalUnread" wins over "count": with 4 and 9 the badge shows 4. If "normalUnread" is
    // present but not a number, the notification is ignored and "count" is not tried.
    auto count = info.find("normalUnread");
    if (count == info.end()) count = info.find("count");
    if (count == info.end() || !count->is_number()) return;
    const long value = count->get<long>();
    // Moves the label update to the main queue, whichever queue posted the notification. The weak
    // pointer is locked again there, as the controller may be gone by then.
    foundation::mainQueue().async([weak, value] {
      if (auto self = weak.lock()) self->updateMessageButtonBadge(value);
    });
  }));
  observers_.push_back(center.addObserver(KWLShowConversationListNotification, [weak](const foundation::Notification&) {
    if (auto self = weak.lock()) self->chatList();
  }));
  observers_.push_back(center.addObserver(KWLTabBarItemClickedNotification, [weak](const foundation::Notification& n) {
    auto self = weak.lock();
    if (!self || !n.userInfo().is_object()) return;
    const auto index = n.userInfo().find("index");
    // Reacts to tab index 0 alone; a missing or non-numeric index is ignored too.
    if (index == n.userInfo().end() || !index->is_number() || index->get<long>() != 0) return;
    if (auto page = std::dynamic_pointer_cast<KWLScrollToTopProtocol>(self->pageViewController_->currentViewController())) {
      page->scrollToTop();
    }
  }));
  observers_.push_back(center.addObserver(KWLChangeLanguageNotification, [weak](const foundation::Notification&) {
    foundation::mainQueue().async([weak] {
      if (auto self = weak.lock()) self->changeLanguage();
    });
  }));
  // Called by hand to apply the state of the first page: the marked segment, which page takes the
  // status-bar tap, and the recommended users flag.
  pageViewController(*pageViewController_, 0);
}

// Runs at load and again after each language change, replacing the title control and both buttons
// with newly localized ones.
void KWLWatchViewController::setupNavigationBar() {
  // The wider English control gives each of the three segments about 73.3 pt, against 53.3 pt
  // otherwise.
  const bool english = KWLUtility::checkLanguageEN();
  KWLSegmentedControl::Style style{KWLConfig::baseLightFontWithSize(18), KWLConfig::baseMediumFontWithSize(18),
                                   KWLConfig::segmentTitleNormalColor(), KWLConfig::segmentTitleSelectedColor(),
                                   KWLConfig::segmentSelectionIndicatorColor()};
  segmentedControl_ = std::make_shared<KWLSegmentedControl>(
      ui::Rect{0, 0, english ? 220.0 : 160.0, 44},
      std::vector<std::string>{KWLLocalizedString("关注"), KWLLocalizedString("热门"), KWLLocalizedString("最新")},
      style);
  // A rebuilt control keeps marking the page shown.
  segmentedControl_->setSelectedSegmentIndex(currentPage_, false);
  // The control and the buttons are held by this controller, so their actions take a weak pointer
  // to avoid a cycle.
  std::weak_ptr<KWLWatchViewController> weak = weakAs<KWLWatchViewController>();
  segmentedControl_->setIndexChangeBlock([weak](long index) {
    if (auto self = weak.lock()) self->segmentedControlChangedValue(index);
  });
  navigationItem().setTitleView(segmentedControl_);

  auto chat = std::make_shared<ui::Button>(ui::Rect{0, 0, 30, 30});
  chat->setImage(ui::Image::named("chat_normal"));
  chat->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->chatList();
  });
  // The badge spans x 18 to 40 and starts at y -2, so it hangs over the top right corner of the
  // 30-pt button. Its corner radius of 8 is half the height, which gives it round ends.
  badgeLabel_ = std::make_shared<ui::Label>(ui::Rect{18, -2, 22, 16});
  badgeLabel_->setBackgroundColor(KWLConfig::defaultRedColor());
  badgeLabel_->setTextColor(ui::Color::whiteColor());
  badgeLabel_->setFont(KWLConfig::baseMediumFontWithSize(10));
  badgeLabel_->setTextAlignment(ui::TextAlignment::Center);
  badgeLabel_->setClipsToBounds(true);
  badgeLabel_->layer().setCornerRadius(8);
  chat->addSubview(badgeLabel_);
  leftItem_ = ui::BarButtonItem::withCustomView(chat);
  navigationItem().setLeftBarButtonItems({kwl_negativeSpacerWithWidth(-10), leftItem_});
  // A rebuilt button keeps the last count.
  updateMessageButtonBadge(unread_.value_or(0));

  rightItem_ = ui::BarButtonItem::withImage(ui::Image::named("s_title_search"), [weak](auto&) {
    if (auto self = weak.lock()) self->searchAction();
  });
  navigationItem().setRightBarButtonItems({kwl_negativeSpacerWithWidth(-10), rightItem_});
}

void KWLWatchViewController::updateMessageButtonBadge(long count) {
  // Stored before the label check, so a count that arrives without a label is shown when
  // setupNavigationBar() builds one.
  unread_ = count;
  if (!badgeLabel_) return;
  badgeLabel_->setText(badgeText(count));
  badgeLabel_->setHidden(badgeText(count).empty());
}

std::string KWLWatchViewController::chatBadgeText() const {
  // Empty when the badge is hidden or not built yet, so callers need not tell the two apart.
  return badgeLabel_ && !badgeLabel_->isHidden() ? badgeLabel_->text() : std::string();
}

void KWLWatchViewController::chatList() {
  auto* navigation = navigationController();
  // Pushing needs a navigation controller. Without one, without an installed factory, or when the
  // factory returns null, the call ends with nothing shown.
  if (!navigation) return;
  if (!factories().conversationList) {
    foundation::logError(kLog, "no conversation list screen is installed");
    return;
  }
  auto screen = factories().conversationList();
  if (!screen) return;
  screen->setHidesBottomBarWhenPushed(true);
  navigation->pushViewController(screen, true);
}

void KWLWatchViewController::searchAction() {
  if (!factories().search) {
    foundation::logError(kLog, "no user search screen is installed");
    return;
  }
  auto screen = factories().search();
  if (!screen) return;
  // Search is presented modally in a navigation controller of its own, so unlike chatList() it
  // does not depend on this page being inside one.
  auto navigation = std::make_shared<KWLBaseNavigationController>(screen);
  navigation->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
  presentViewController(navigation, true);
}

void KWLWatchViewController::segmentedControlChangedValue(long index) {
  // currentPage_ is left alone here; it changes when the container reports the page through
  // pageViewController().
  if (pageViewController_) pageViewController_->scrollToPage(index, true);
}

void KWLWatchViewController::pageViewController(KWLPageViewController& controller, long scrollToPage) {
  currentPage_ = scrollToPage;
  // Selecting from code does not run the change action, so this cannot start another
  // scrollToPage() and loop.
  if (segmentedControl_) segmentedControl_->setSelectedSegmentIndex(scrollToPage, true);
  const auto current = controller.currentViewController();
  for (const auto& child : controller.viewControllers()) {
    // Turns the status-bar tap on for the current page and off for the others; pages without the
    // protocol are skipped.
    if (auto page = std::dynamic_pointer_cast<KWLScrollToTopProtocol>(child)) page->setScrollToTopEnabled(child == current);
  }
  // Recommended users are switched on while the following page is the current one and off when
  // another page takes over.
  if (auto following = followingPage()) following->setIsShowRecommendUsers(current == following);
}

std::shared_ptr<KWLHomePageViewController> KWLWatchViewController::followingPage() const {
  // Null until the container exists and has pages, so callers have to check the result.
  if (!pageViewController_ || pageViewController_->viewControllers().empty()) return nullptr;
  return std::dynamic_pointer_cast<KWLHomePageViewController>(pageViewController_->viewControllers().front());
}

void KWLWatchViewController::changeLanguage() {
  tabBarItem().setTitle(KWLLocalizedString("Watch"));
  // The rebuild picks up currentPage_ and unread_, so the marked segment and the badge survive the
  // change; the pages themselves are not recreated.
  setupNavigationBar();
}
