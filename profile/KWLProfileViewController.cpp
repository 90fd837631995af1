/*
 * Runs the signed-in user's profile page: a table of rows, a header band lying over its top and
 * the bar buttons. Reads of the account and the campaigns fill the user, sponsors and campaigns;
 * rebuild() turns these into sections through inputs(), and the table methods only look at the
 * resulting array. A tap travels the other way: the row's model carries a method name,
 * performSelector() finds the method, and that method opens a screen. A new read starts whenever
 * the page is about to appear, and growing generation numbers keep a late, older answer from
 * replacing a newer one. Handlers hold the controller weakly, so they do nothing once it is gone.
 */
#include "profile/KWLProfileViewController.h"

#include "platform/foundation/Json.h"

#include "account/KWLAccAuthenticationController.h"
#include "app/core/KWLINTLVersion.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLSelectImageManager.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/core/NSURL+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIBarButtonItem+KWLAdditions.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "gifts/KWLCustomGiftRecordViewController.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLProfileModel.h"
#include "network/KWLNetworkingManager+User.h"
#include "network/KWLPing.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/rx/Signal.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "profile/edit/KWLEditProfileViewController.h"
#include "profile/edit/KWLEditViewController.h"
#include "profile/tab/KWLNetworkingManager+Profile.h"
#include "profile/tab/KWLProfileCell.h"
#include "profile/tab/KWLProfileTableViewHeaderView.h"
#include "settings/KWLSettingsViewController.h"
#include "settings/KWLWebViewController.h"
#include "sharing/KWLMakeRedEnvelopeViewController.h"
#include "sharing/KWLShareActivityViewController.h"
#include "wallet/KWLPropertyBaseController.h"

namespace {
constexpr const char* kLog = "KWLProfileViewController";
// Holds the link tips of the last applied account read; the key is removed when that read brings
// none.
constexpr const char* kExternalLinkTipsKey = "external_link_tips";
}  // namespace

// The tab item is filled in here and not in viewDidLoad(), because the tab bar can show it before
// this page's view is loaded.
KWLProfileViewController::KWLProfileViewController() {
  auto& item = tabBarItem();
  item.setTitle(KWLLocalizedString("直播台"));
  item.setImage(ui::Image::named(KWLSelectImageManager::selectImageWithImage("tabbar_profile_normal")));
  item.setSelectedImage(ui::Image::named(KWLSelectImageManager::selectImageWithImage("tabbar_profile_selected")));
  // Opposite top and bottom insets move the image down 2 points without resizing it.
  item.setImageInsets({2, 0, -2, 0});
  item.setTitlePositionAdjustment({0, 0});
}

KWLProfileViewController::~KWLProfileViewController() {
  // Null when the view was never loaded, as are the subscriptions made in viewDidLoad().
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
  // Disposing inside this loop cannot change the map: the handler that erases entries locks a weak
  // pointer first, and that pointer has already expired when the destructor runs.
  for (auto& [id, read] : reads_) {
    if (read) read->dispose();
  }
  if (headerRead_) headerRead_->dispose();
  if (shareSubscription_) shareSubscription_->dispose();
}

// Works only while a shared_ptr owns the controller, so neither the constructor nor the destructor
// may call it.
std::shared_ptr<KWLProfileViewController> KWLProfileViewController::self() {
  return std::static_pointer_cast<KWLProfileViewController>(shared_from_this());
}

// Collects a snapshot for the section builder. The three flags are read afresh at each call, so a
// changed setting reaches the rows at the next rebuild.
KWLProfileSectionInputs KWLProfileViewController::inputs() const {
  KWLProfileSectionInputs in;
  in.user = user_;
  in.topSponsors = topSponsors_;
  in.campaigns = campaigns_;
  in.international = KWLINTLVersion::isINTLVersion();
  in.taiNoteEnabled = foundation::UserDefaults::standard().boolean(KWLPropertyTaiNoteEnableKey);
  in.haveNewFollower = KWLPreferences::sharedInstance().isHaveNewFollower();
  return in;
}

void KWLProfileViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  user_ = KWLUtility::currentUser();
  // The first rows are built from the stored user, which may be null, so the table has content
  // before the server answers. The first applied read replaces them through rebuild().
  dataSourceArray_ = KWLProfileSections::originDatasource(inputs());
  styleNavigationBar();

  const ui::Rect screen = ui::Screen::main().bounds();
  // The 49 points left out are the tab bar's height: on a screen 667 points high the table is 618.
  tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, screen.width(), screen.height() - 49},
                                               ui::TableViewStyle::Plain);
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto background = std::make_shared<ui::View>(view()->bounds());
  background->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  tableView_->setBackgroundView(background);
  tableView_->setRowHeight(44);
  // The table runs under the navigation bar; its content starts below it.
  tableView_->setContentInset({64, 0, 0, 0});
  tableView_->setContentOffset({0, -64});
  tableView_->setAccessibilityIdentifier("profileTable");
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
  view()->addSubview(tableView_);

  headerView_ = std::make_shared<KWLProfileTableViewHeaderView>(ui::Rect{0, 64, screen.width(), 100}, user_);
  // The header and the notification center keep the handlers below. As this controller owns the
  // header, a strong capture would form a cycle and its destructor would never run.
  std::weak_ptr<KWLProfileViewController> weak = self();
  headerView_->container().addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->editorAction();
  });
  shareSubscription_ = headerView_->shareSubject().signal().subscribe([weak](const std::optional<std::string>& slug) {
    auto s = weak.lock();
    // Goes on only for a missing or blank number: no value and "  " both open the editor, while
    // "88" ends here.
    if (!s || (slug && !kwl_trim(*slug).empty())) return;
    // No station number yet: its editor, with the bottom bar left in place.
    auto editor = std::make_shared<KWLEditViewController>();
    editor->setDelegate(std::static_pointer_cast<KWLProfileUpdateDelegate>(s));
    editor->setUser(s->user_);
    editor->setEditType(KWLEditViewController::kStationNumber);
    s->push(editor, false);
  });
  // The band slides up under the navigation bar: a clip below the bar hides what has gone.
  auto clip = std::make_shared<ui::View>(ui::Rect{0, 64, screen.width(), 100});
  clip->setClipsToBounds(true);
  // Coordinates now count from the clip: y 0 inside a clip placed at 64 keeps the band at 64 on
  // the screen.
  headerView_->setFrame({0, 0, screen.width(), 100});
  clip->addSubview(headerView_);
  view()->addSubview(clip);
  // An empty header reserves the room the band covers. Rows start at 64 + 120 = 184 and the band
  // ends at 64 + 100 = 164, which leaves a gap of 20. A change of the band's height must be made
  // here and in the clip as well.
  tableView_->setTableHeaderView(std::make_shared<ui::View>(ui::Rect{0, 0, screen.width(), 120}));
  // The combined read in reloadTableViewData() waits for the campaigns too; this one lets the
  // header show the user as soon as the account alone has arrived. It leaves the rows and the
  // stored user alone.
  if (!user_) {
    headerRead_ = KWLNetworkingManagerUser::readMe().subscribe([weak](const KWLOwnTuple& me) {
      if (auto s = weak.lock(); s && std::get<0>(me)) s->updateUser(std::get<0>(me));
    });
  }

  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLChangeLanguageNotification, [weak](auto&) {
    if (auto s = weak.lock()) s->changeLanguage();
  }));
  observers_.push_back(center.addObserver(KWLTabBarItemClickedNotification, [weak](const foundation::Notification& n) {
    auto s = weak.lock();
    if (!s) return;
    // The object check comes first because value() needs an object. A missing index reads as -1
    // and so does not count as this tab, whose index is 2.
    const bool ours = n.userInfo().is_object() && n.userInfo().value("index", -1) == 2;
    if (ours && s->tableView_) kwl_scrollToTopAnimated(*s->tableView_, true);
  }));
  observers_.push_back(center.addObserver(KWLHaveNewFollowerNotification, [weak](auto&) {
    if (auto s = weak.lock()) s->reloadTableViewData();
  }));
  tableView_->reloadData();
}

void KWLProfileViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  auto& right = navigationItem().rightBarButtonItems();
  // styleNavigationBar() puts the share item first, so the front item is the one to retitle;
  // reordering the items there would break this.
  if (!right.empty() && right.front()) right.front()->setTitle(KWLLocalizedString("分享"));
  // Reading at every appearance means that changes made on a pushed screen show after the return.
  reloadTableViewData();
  animateNavbarAndTabbar();
}

void KWLProfileViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  animateNavbarAndTabbar();
}

void KWLProfileViewController::animateNavbarAndTabbar() {
  // Screens that hide the bars may leave them moved: both return to their places.
  std::shared_ptr<ui::View> navigationBar, tabBar;
  // The animation block captures these shared pointers, so both bars stay alive until it is
  // released.
  if (auto* nav = navigationController()) navigationBar = std::static_pointer_cast<ui::View>(nav->navigationBar().shared_from_this());
  if (auto* tabs = tabBarController()) tabBar = std::static_pointer_cast<ui::View>(tabs->tabBar().shared_from_this());
  if (!navigationBar && !tabBar) return;
  const double screenHeight = ui::Screen::main().bounds().height();
  ui::View::animate(0.2, [navigationBar, tabBar, screenHeight] {
    if (navigationBar) {
      ui::Rect frame = navigationBar->frame();
      // Only the vertical origin is changed. A bar 44 points high placed at 20 ends at 64, which
      // is where the table's content and the band begin.
      frame.origin.y = 20;
      navigationBar->setFrame(frame);
    }
    if (tabBar) {
      ui::Rect frame = tabBar->frame();
      // On a screen 667 points high the tab bar returns to 618, exactly the table's lower edge.
      frame.origin.y = screenHeight - 49;
      tabBar->setFrame(frame);
    }
  });
}

// Called again after a language change, so it has to replace the title and both sets of items
// rather than add to them.
void KWLProfileViewController::styleNavigationBar() {
  setTitle(KWLLocalizedString("我的直播台"));
  std::weak_ptr<KWLProfileViewController> weak = self();
  auto ranks = ui::BarButtonItem::withTitle(KWLLocalizedString("排行榜"), ui::BarButtonItemStyle::Plain, [weak](auto&) {
    if (auto s = weak.lock()) s->pushFactoryScreen("rankPage", KWLLocalizedString("排行榜"));
  });
  auto share = ui::BarButtonItem::withTitle(KWLLocalizedString("分享"), ui::BarButtonItemStyle::Plain, [weak](auto&) {
    auto s = weak.lock();
    if (!s || !s->user_) return;
    std::shared_ptr<ui::ViewController> root;
    if (auto* window = ui::Application::shared().keyWindow()) root = window->rootViewController();
    // Presented from the key window's root screen when there is one, otherwise from this
    // controller.
    KWLShareActivityViewController::showInViewController(root ? root : s, s->user_->shareKvs());
  });
  navigationItem().setLeftBarButtonItems({ranks, kwl_negativeSpacerWithWidth(-10)});
  navigationItem().setRightBarButtonItems({share, ui::BarButtonItem::fixedSpace(10)});
}

void KWLProfileViewController::changeLanguage() {
  styleNavigationBar();
  tabBarItem().setTitle(KWLLocalizedString("直播台"));
  if (tableView_) tableView_->reloadData();
}

void KWLProfileViewController::reloadTableViewData() {
  // Every call starts a read with a number of its own and leaves earlier ones running. If read 2
  // answers before read 1, the applied number becomes 2 and read 1 is dropped, as 1 <= 2; if they
  // answer in order, both are applied.
  const std::uint64_t generation = ++readGeneration_;
  std::weak_ptr<KWLProfileViewController> weak = self();
  // Lets go of the subscription when the read ends. Completion and error both come here, and an
  // error leaves the page as it is.
  auto finished = [weak, generation] {
    if (auto s = weak.lock()) s->reads_.erase(generation);
  };
  reads_[generation] =
      rx::combineLatest(KWLNetworkingManagerUser::readMe(), KWLNetworkingManagerProfile::obtainCampaigns())
          .subscribe(
              [weak, generation](const std::tuple<KWLOwnTuple, std::vector<std::shared_ptr<KWLProfileModel>>>& both) {
                auto s = weak.lock();
                // A read started before one already applied brings older data: dropped.
                if (!s || generation <= s->appliedGeneration_) return;
                // Since the test above also rejects an equal number, a second pair coming from
                // this same read is ignored.
                s->appliedGeneration_ = generation;
                const auto& [me, campaigns] = both;
                auto& defaults = foundation::UserDefaults::standard();
                const auto& tips = std::get<5>(me);
                // Null has to remove the key, or tips from an earlier read would stay in the
                // defaults.
                if (tips.is_null()) {
                  defaults.remove(kExternalLinkTipsKey);
                } else {
                  defaults.set(kExternalLinkTipsKey, tips);
                }
                // A failed write is only logged; the rest of the answer is still applied.
                if (!defaults.synchronize().ok()) foundation::logWarning(kLog, "the link tips were not written");
                auto user = std::get<0>(me);
                // An answer without a user keeps the present one, here and in KWLUtility, while
                // its sponsors and campaigns are still taken over below.
                if (user) {
                  KWLUtility::saveUpdateRemoteNotification(true);
                  KWLUtility::setCurrentUser(user);
                  s->updateUser(user);
                }
                s->topSponsors_ = std::get<1>(me);
                s->campaigns_ = campaigns;
                ++s->appliedReads_;
                // Must come last, because inputs() reads the members assigned above.
                s->rebuild();
              },
              [finished](const rx::Error&) { finished(); }, finished);
}

// Changes the header only. The rows keep showing the former user until rebuild() runs, so callers
// that want both call both.
void KWLProfileViewController::updateUser(std::shared_ptr<KWLUser> user) {
  user_ = std::move(user);
  if (headerView_) headerView_->updateViewWithUser(user_);
}

void KWLProfileViewController::rebuild() {
  // The array is replaced right before the reload because the table asks it for counts and cells;
  // without the reload the table could ask for rows that no longer exist.
  dataSourceArray_ = KWLProfileSections::build(inputs());
  if (tableView_) tableView_->reloadData();
}

// Takes over a user that is already up to date, without asking the server: header, login state,
// stored user and rows follow in turn. Null is ignored, so the page never loses its user this way.
void KWLProfileViewController::updateMeWithUser(const std::shared_ptr<KWLUser>& user) {
  if (!user) return;
  updateUser(user);
  KWLUtility::loginSucess(user);
  KWLUtility::setCurrentUser(user);
  rebuild();
}

// ---- Table.

std::shared_ptr<KWLProfileModel> KWLProfileViewController::modelAt(ui::IndexPath path) const {
  // Gives null for any position outside the array, negative ones included: in a section of 3 rows,
  // row 3 has no model.
  if (path.section < 0 || std::size_t(path.section) >= dataSourceArray_.size()) return nullptr;
  const auto& rows = dataSourceArray_[std::size_t(path.section)];
  if (path.row < 0 || std::size_t(path.row) >= rows.size()) return nullptr;
  return rows[std::size_t(path.row)];
}

long KWLProfileViewController::numberOfSections(ui::TableView&) { return long(dataSourceArray_.size()); }

long KWLProfileViewController::numberOfRows(ui::TableView&, long section) {
  if (section < 0 || std::size_t(section) >= dataSourceArray_.size()) return 0;
  return long(dataSourceArray_[std::size_t(section)].size());
}

std::shared_ptr<ui::TableViewCell> KWLProfileViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = KWLProfileCell::cellWithTableView(table);
  cell->setModel(modelAt(path));
  const long rows = numberOfRows(table, path.section);
  // The last row has no line under it: with 3 rows, row 2 gives 2 + 1 >= 3 and hides it.
  cell->lineView().setHidden(path.row + 1 >= rows);
  return cell;
}

std::shared_ptr<ui::View> KWLProfileViewController::viewForFooter(ui::TableView&, long) {
  auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, ui::Screen::main().bounds().width(), 20});
  // Clear, so that the table's pattern shows through between the sections.
  footer->setBackgroundColor(ui::Color::clearColor());
  return footer;
}

void KWLProfileViewController::didHighlightRow(ui::TableView& table, ui::IndexPath path) {
  // The table has no cell for a row that is off the screen, hence the check.
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
}

void KWLProfileViewController::didUnhighlightRow(ui::TableView& table, ui::IndexPath path) {
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(ui::Color::whiteColor());
}

void KWLProfileViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  // A row without a method name is simply not tappable, and an unknown name does nothing, as the
  // result is not looked at. The row is deselected in each case, so it does not stay marked.
  if (auto model = modelAt(path); model && model->selector()) performSelector(*model->selector(), model);
  table.deselectRow(path, true);
}

void KWLProfileViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // The band is not a subview of the table and would stay put by itself, so each scroll position
  // is passed on to it. At rest the vertical offset is -64, not 0.
  if (headerView_) headerView_->updateSubViewWithScrollOffset(scrollView.contentOffset());
}

// Names must match an entry exactly, with the colon at the end. A new kind of row therefore needs
// its name here as well as in its model; otherwise the lookup returns false and the tap has no
// effect.
bool KWLProfileViewController::performSelector(const std::string& name, const std::shared_ptr<KWLProfileModel>& model) {
  using Self = KWLProfileViewController;
  static const std::map<std::string, void (Self::*)()> plain{
      {"showMyRankViewController:", &Self::showMyRankViewController},
      {"showRealNameAuthentication:", &Self::showRealNameAuthentication},
      {"showSponsorViewController:", &Self::showSponsorViewController},
      {"showProfileFollower:", &Self::showProfileFollower},
      {"showProfileFans:", &Self::showProfileFans},
      {"showReceivedHeartViewController:", &Self::showReceivedHeartViewController},
      {"showMoneyBalancesViewController:", &Self::showMoneyBalancesViewController},
      {"showPurchaseBarViewController:", &Self::showPurchaseBarViewController},
      {"showCustomGiftViewController:", &Self::showCustomGiftViewController},
      {"showSettingsViewController:", &Self::showSettingsViewController},
      {"showTestViewController:", &Self::showTestViewController},
      {"showBrimcastItunes:", &Self::showBrimcastItunes},
  };
  // Kept out of the map because it is the one operation that needs the tapped model; the map holds
  // methods without parameters.
  if (name == "showCampaignViewController:") {
    showCampaignViewController(model);
    return true;
  }
  auto it = plain.find(name);
  if (it == plain.end()) return false;
  (this->*(it->second))();
  return true;
}

// ---- Row operations.

void KWLProfileViewController::push(std::shared_ptr<ui::ViewController> screen, bool hideBottomBar) {
  if (!screen || !navigationController()) return;
  // Has to be set before the push, as the navigation controller decides about the bottom bar while
  // pushing.
  screen->setHidesBottomBarWhenPushed(hideBottomBar);
  navigationController()->pushViewController(screen, true);
}

void KWLProfileViewController::pushFactoryScreen(const std::string& name, const std::string& title) {
  // The factory is asked by name and handed the current user. When it has no such screen the title
  // appears as a message at the top, so the tap still gets a visible answer.
  if (auto screen = KWLShellHooks::makeScreen(name, user_)) return push(screen);
  foundation::logInfo(kLog, "no screen \"" + name + "\" in this build");
  ui::TopBarMessage::show(*view(), title);
}

void KWLProfileViewController::showMyRankViewController() { push(KWLPropertyBaseController::initUserExperienceController()); }
void KWLProfileViewController::showRealNameAuthentication() { push(std::make_shared<KWLAccAuthenticationController>()); }
void KWLProfileViewController::showSponsorViewController() {
  pushFactoryScreen("sponsorsPageTotal", KWLLocalizedString("我的赞助人"));
}
void KWLProfileViewController::showReceivedHeartViewController() {
  push(KWLPropertyBaseController::initReceivedLikeController());
}
void KWLProfileViewController::showMoneyBalancesViewController() {
  push(KWLPropertyBaseController::initFundBalanceController());
}
void KWLProfileViewController::showPurchaseBarViewController() {
  push(KWLPropertyBaseController::initGoldBarPurchaseController());
}
void KWLProfileViewController::showCustomGiftViewController() {
  push(std::make_shared<KWLCustomGiftRecordViewController>(1));
}
void KWLProfileViewController::showSettingsViewController() {
  auto screen = std::make_shared<KWLSettingsViewController>();
  screen->setUser(user_);
  push(screen);
}
void KWLProfileViewController::showTestViewController() { pushFactoryScreen("test", "Test"); }
void KWLProfileViewController::showBrimcastItunes() {
  // Without an address the tap does nothing.
  if (auto url = kwl_brimcastItunesURL()) ui::Application::shared().openURL(*url);
}

void KWLProfileViewController::showProfileDetailViewController(int type) {
  // The own lists are ranked user lists, which the shell's factory builds.
  if (type == 0) pushFactoryScreen("profileFollowing", KWLLocalizedString("我的关注"));
  if (type == 1) pushFactoryScreen("profileFollowers", KWLLocalizedString("我的粉丝"));
}

void KWLProfileViewController::showCampaignViewController(const std::shared_ptr<KWLProfileModel>& model) {
  if (!model) return;
  // The campaign's action text picks the way to open it, and a text not listed here does nothing.
  // Both the "in_app" and the "in_browser" form hand the address to the application; only the
  // "in_webview" form stays inside this navigation stack.
  const std::string& action = model->action();
  if (action == "share_qrcode") {
    // The poster: the campaign's picture, its title and a QR code of its address.
    push(std::make_shared<KWLMakeRedEnvelopeViewController>(foundation::Value{
        {"backGroundURLStr", model->imageURL()}, {"titleStr", model->titleLabelText()}, {"qrURLStr", model->url()}}));
  } else if (action == "open_url_in_app" || action == "open_url_in_browser") {
    ui::Application::shared().openURL(model->url());
  } else if (action == "open_url_in_webview") {
    push(std::make_shared<KWLWebViewController>(model->titleLabelText(), model->url()));
  }
}

// A tap on the header band ends here; the editor is handed the user held at that moment.
void KWLProfileViewController::editorAction() { push(std::make_shared<KWLEditProfileViewController>(user_)); }
