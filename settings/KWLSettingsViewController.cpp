/*
 * Drives the settings table from dataSourceArray_, which loadData rebuilds from the user, the
 * stored preferences and the last cache size. Entering the screen first shows the user held
 * locally, then reads the user from the server, reloads and measures the cache. A tap runs the
 * operation named by the row's selector string through performSelector; switch rows carry no
 * selector and act in their own cell. Some steps depend on fixed positions: the switches are
 * section 1, and the cache section must be where clearCacheSection() says. A language change goes
 * to the server before anything local changes.
 */
#include "settings/KWLSettingsViewController.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLAppKey.h"
#include "app/core/KWLCacheManager.h"
#include "app/core/KWLINTLVersion.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/core/NSURL+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "models/app/KWLUser.h"
#include "models/settings/KWLSettings.h"
#include "models/settings/KWLSettingsModel.h"
#include "models/wallet/KWLAgencyRelation.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager+Settings.h"
#include "network/KWLNetworkingManager+User.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PushClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "settings/KWLSettingsCell.h"
#include "settings/KWLSettingsSwitchCell.h"
#include "settings/KWLSoftwareInformationViewController.h"
#include "settings/KWLTopBarInset.h"
#include "sharing/KWLShareHelper.h"

using foundation::Value;

namespace {
constexpr const char* kFetchChatFollowerGroupKey = "KWLFetchChatFollowerGroup";
constexpr const char* kFetchChatGroupKey = "KWLFetchChatGroup";

// The selector must be a key of the table in performSelector, or a tap on the row does nothing. A
// missing detail leaves its key out, and the cell shows that as blank, just like an empty string.
Value navigationRow(const std::string& title, const std::optional<std::string>& detail, const char* selector) {
  Value row{{"titleLabelString", KWLLocalizedString(title)},
            {"cellIdentifier", KWLSettingsCell::kReuseIdentifier},
            {"selector", selector}};
  if (detail) row["detailLabelString"] = *detail;
  return row;
}

// Without a function name the row depends on the flags cellForRow sets by position; with one, the
// switch cell picks its operation by that name.
Value switchRow(const std::string& title, bool on, const char* function = nullptr) {
  Value row{{"titleLabelString", KWLLocalizedString(title)},
            {"cellIdentifier", KWLSettingsSwitchCell::kReuseIdentifier},
            {"switchIsOn", on}};
  if (function) row["uiSwitchFunction"] = function;
  return row;
}

// Accepts a whole number, a fraction or text: 12 and 12.7 both give "12", the string "12" passes
// unchanged, and null or another type gives an empty string.
std::string numberText(const Value& v) {
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return std::to_string(static_cast<std::int64_t>(v.get<double>()));
  if (v.is_string()) return v.get<std::string>();
  return "";
}
}  // namespace

KWLSettingsViewController::KWLSettingsViewController() = default;

// Detaches the table, so that it makes no further calls to a controller being destroyed. The table
// is null when viewDidLoad never ran.
KWLSettingsViewController::~KWLSettingsViewController() {
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

void KWLSettingsViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  processing_ = false;
  // getLanguages() maps code to name; the picker reports a name, so languageSelected needs the
  // reverse map. If two codes shared a name, the one visited last would win.
  for (const auto& [code, name] : KWLUtility::getLanguages()) languageDictionary_[name] = code;
  styleNavigationBar();
  // Before the footer, which is attached to the table built here.
  setupTableView();
  setupFooterView();
  std::weak_ptr<KWLSettingsViewController> weak = self();
  kwl_addBackButtonWithAction(*this, [weak](auto) {
    auto self = weak.lock();
    if (self && self->navigationController()) self->navigationController()->popViewController(true);
  });
}

void KWLSettingsViewController::styleNavigationBar() { setTitle(KWLLocalizedString("设置")); }

void KWLSettingsViewController::setupTableView() {
  tableView_ = std::make_shared<ui::TableView>(ui::Screen::main().bounds(), ui::TableViewStyle::Grouped);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setContentInset({0, 0, 20, 0});
  tableView_->setAccessibilityIdentifier("settingsTable");
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  view()->addSubview(tableView_);
}

void KWLSettingsViewController::setupFooterView() {
  const double width = ui::Screen::main().bounds().width();
  auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, width, 50});
  footer->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  footerLabel_ = std::make_shared<ui::Label>(ui::Rect{(width - 200) / 2, 20, 200, 15});
  footerLabel_->setTextAlignment(ui::TextAlignment::Center);
  footerLabel_->setFont(KWLConfig::baseRegularFontWithSize(10));
  footerLabel_->setTextColor(ui::Color::rgb255(178, 178, 178));
  const auto& info = KWLInfoPlistManager::sharedInstance();
  // With version 2.1 and build 7 the line ends in "v2.1 (7)"; a value missing from the property
  // list leaves its place empty.
  footerLabel_->setText(kwl_stringWithFormat("%@ v%@ (%@)", {KWLLocalizedString("Brimcast"),
                                                              info.text("CFBundleShortVersionString").value_or(""),
                                                              info.text("CFBundleVersion").value_or("")}));
  footer->addSubview(footerLabel_);
  tableView_->setTableFooterView(footer);
}

void KWLSettingsViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  // loadData raises this flag but never lowers it, so each appearance starts again from false.
  showAgentCell_ = false;
  user_ = KWLUtility::currentUser();
  reload();
  std::weak_ptr<KWLSettingsViewController> weak = self();
  readMe_ = KWLNetworkingManagerUser::readMe().subscribe([weak](const KWLOwnTuple& me) {
    auto self = weak.lock();
    if (!self) return;
    // An answer without a user keeps the one shown, while the agent user is replaced even by an
    // empty one.
    if (std::get<0>(me)) self->user_ = std::get<0>(me);
    self->agentUser_ = std::get<3>(me);
    self->broadcasterNumber_ = numberText(std::get<4>(me));
    self->reload();
    // After the reload, which would overwrite the "正在计算" text this writes straight into the cell.
    self->showCalculation();
  });
}

void KWLSettingsViewController::reload() {
  loadData();
  if (tableView_) tableView_->reloadData();
}

// Collects the rows as dictionaries and turns them into models at the end. The models are new on
// each call, so text set on an old row survives only if a member holds it too, as cacheDetail_
// does for the cache size. Without an agent row the sections are account, switches, cache, rating
// and logout, which makes the cache section 2; an agent row moves it to 3.
void KWLSettingsViewController::loadData() {
  auto& defaults = foundation::UserDefaults::standard();
  std::vector<Value> account;
  account.push_back(navigationRow("黑名单", user_ && user_->blockingNumber() ? std::to_string(*user_->blockingNumber())
                                                                           : std::string(),
                                  "showBlackList"));
  if (!KWLINTLVersion::isINTLVersion()) {
    const auto languages = KWLUtility::getLanguages();
    const auto stored = defaults.string(KWLLanguageSettingsKey).value_or("");
    // A stored code that is absent or unknown leaves the detail blank.
    const auto name = languages.find(stored);
    account.push_back(
        navigationRow("语言选择", name == languages.end() ? std::string() : name->second, "setLanguageCell"));
  }
  account.push_back(navigationRow("第三方账号", std::string(), "showThirdPart"));

  std::vector<Value> switches;
  // cellForRow recognises this row and the next by their places, section 1 rows 0 and 1; moving
  // them means changing it as well.
  switches.push_back(switchRow("开启大礼物截屏", defaults.boolean(KWLPreciousGiftAutoScreenShotsKey)));
  switches.push_back(switchRow("开启金条音效", defaults.boolean(KWLGiftSoundOnKey)));
  Value quiet = switchRow("开启免打扰", KWLPreferences::sharedInstance().isEnableNoDisturbAtNight(), "control_no_disturb");
  quiet["detailLabelString"] = KWLLocalizedString("晚上11点到次日早晨8点不接收通知");
  switches.push_back(quiet);

  std::vector<std::vector<Value>> sections{account, switches};
  // Being an agent comes first: an agent who also has an agency relation gets the team row and not
  // the row naming an agent.
  if (user_ && user_->isAgent().value_or(false)) {
    showAgentCell_ = true;
    sections.push_back(std::vector<Value>{navigationRow("我旗下的直播台", broadcasterNumber_, "showAgentViewController")});
  } else if (user_ && user_->agencyRelation()) {
    showAgentCell_ = true;
    Value row = navigationRow("我的经纪人", agentUser_ ? agentUser_->userName().value_or("") : "", "showAgent");
    // KWLSettingsCell reads this status and shows its red dot for "invited".
    if (auto status = user_->agencyRelation()->status()) row["status"] = *status;
    sections.push_back(std::vector<Value>{row});
  }
  std::vector<Value> cache{navigationRow("清理缓存", cacheDetail_.value_or(""), "clearCache:")};
  if (KWLAppKey::isPrimary()) {
    cache.push_back(navigationRow("软件信息", std::nullopt, "showSoftwareInformationViewController"));
  }
  // Sits outside section 1, so the position flags stay false and the function name selects the
  // operation.
  if (user_ && user_->isTester().value_or(false)) {
    cache.push_back(switchRow("测试模式", KWLPreferences::sharedInstance().isTestModeEnabled(), "control_test_mode"));
  }
  sections.push_back(cache);
  sections.push_back(std::vector<Value>{navigationRow("给我们好评", std::string(), "showBrimcastItunes")});
  sections.push_back(std::vector<Value>{navigationRow("退出", std::string(), "showLogoutAlertView")});

  dataSourceArray_.clear();
  for (const auto& section : sections) {
    std::vector<std::shared_ptr<KWLSettingsModel>> rows;
    for (const auto& row : section) rows.push_back(KWLSettingsModel::modelWithDictionary(row));
    dataSourceArray_.push_back(std::move(rows));
  }
}

// The row for clearing the cache is the first of its section. The result is null before the rows
// are built or when the index is past the end.
std::shared_ptr<KWLSettingsModel> KWLSettingsViewController::cacheRow() const {
  const auto section = std::size_t(clearCacheSection());
  if (section >= dataSourceArray_.size() || dataSourceArray_[section].empty()) return nullptr;
  return dataSourceArray_[section].front();
}

long KWLSettingsViewController::numberOfSections(ui::TableView&) { return long(dataSourceArray_.size()); }

long KWLSettingsViewController::numberOfRows(ui::TableView&, long section) {
  if (section < 0 || std::size_t(section) >= dataSourceArray_.size()) return 0;
  return long(dataSourceArray_[std::size_t(section)].size());
}

std::shared_ptr<ui::TableViewCell> KWLSettingsViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  std::shared_ptr<KWLSettingsModel> model;
  // The last row of a section hides its divider. A path outside the data counts as last and gets a
  // KWLSettingsCell with a null model.
  bool last = true;
  if (path.section >= 0 && std::size_t(path.section) < dataSourceArray_.size()) {
    const auto& rows = dataSourceArray_[std::size_t(path.section)];
    if (path.row >= 0 && std::size_t(path.row) < rows.size()) {
      model = rows[std::size_t(path.row)];
      last = std::size_t(path.row) + 1 == rows.size();
    }
  }
  if (model && model->cellIdentifier() == KWLSettingsSwitchCell::kReuseIdentifier) {
    auto cell = KWLSettingsSwitchCell::cellWithTableView(table);
    // Both flags are set on each use because a recycled cell still has those of its former row: a
    // cell from the gift sound row would otherwise store the gift sound setting when it serves as
    // the test mode row.
    cell->setIsPreciousGiftShotsSwitch(path.section == 1 && path.row == 0);
    cell->setIsGiftSoundSwitch(path.section == 1 && path.row == 1);
    cell->setModel(model);
    cell->lineView().setHidden(last);
    return cell;
  }
  auto cell = KWLSettingsCell::cellWithTableView(table);
  cell->setModel(model);
  cell->lineView().setHidden(last);
  return cell;
}

std::shared_ptr<ui::View> KWLSettingsViewController::viewForHeader(ui::TableView&, long) {
  return std::make_shared<ui::View>(ui::Rect{0, 0, ui::Screen::main().bounds().width(), 20});
}

std::shared_ptr<ui::View> KWLSettingsViewController::viewForFooter(ui::TableView&, long) {
  return std::make_shared<ui::View>(ui::Rect{0, 0, ui::Screen::main().bounds().width(), 0.01});
}

void KWLSettingsViewController::didHighlightRow(ui::TableView& table, ui::IndexPath path) {
  // The switches don't light up. A switch row elsewhere, such as test mode, is left out by the
  // cast below.
  if (path.section == 1) return;
  if (auto cell = std::dynamic_pointer_cast<KWLSettingsCell>(table.cellForRow(path))) {
    cell->containerView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
  }
}

void KWLSettingsViewController::didUnhighlightRow(ui::TableView& table, ui::IndexPath path) {
  if (auto cell = std::dynamic_pointer_cast<KWLSettingsCell>(table.cellForRow(path))) {
    cell->containerView().setBackgroundColor(ui::Color::whiteColor());
  }
}

void KWLSettingsViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  std::shared_ptr<KWLSettingsModel> model;
  if (path.section >= 0 && std::size_t(path.section) < dataSourceArray_.size()) {
    const auto& rows = dataSourceArray_[std::size_t(path.section)];
    if (path.row >= 0 && std::size_t(path.row) < rows.size()) model = rows[std::size_t(path.row)];
  }
  // Switch rows have no selector, so a tap on them only removes the selection.
  if (model && model->selector()) performSelector(*model->selector());
  table.deselectRow(path, true);
}

// Maps the selector strings from loadData to methods. The names must match exactly, the colon of
// "clearCache:" included; an unknown name runs nothing and returns false.
bool KWLSettingsViewController::performSelector(const std::string& name) {
  static const std::map<std::string, void (KWLSettingsViewController::*)()> operations{
      {"showBlackList", &KWLSettingsViewController::showBlackList},
      {"setLanguageCell", &KWLSettingsViewController::setLanguageCell},
      {"showThirdPart", &KWLSettingsViewController::showThirdPart},
      {"showAgentViewController", &KWLSettingsViewController::showAgentViewController},
      {"showAgent", &KWLSettingsViewController::showAgent},
      {"clearCache:", &KWLSettingsViewController::clearCache},
      {"showSoftwareInformationViewController", &KWLSettingsViewController::showSoftwareInformationViewController},
      {"showBrimcastItunes", &KWLSettingsViewController::showBrimcastItunes},
      {"showLogoutAlertView", &KWLSettingsViewController::showLogoutAlertView},
  };
  auto it = operations.find(name);
  if (it == operations.end()) return false;
  (this->*(it->second))();
  return true;
}

// Writes to the cell and not to the model, for text that is meant to pass: the next reload
// replaces it with the row's own detail. Nothing happens when the table gives no cell for the row.
void KWLSettingsViewController::setCacheDetailDirectly(const std::string& text) {
  const ui::IndexPath path{clearCacheSection(), 0};
  if (auto cell = std::dynamic_pointer_cast<KWLSettingsCell>(tableView_->cellForRow(path))) {
    cell->detailLabel().setText(text);
  }
}

void KWLSettingsViewController::showCalculation() {
  setCacheDetailDirectly(KWLLocalizedString("正在计算"));
  std::weak_ptr<KWLSettingsViewController> weak = self();
  KWLCacheManager::cacheSizeExceptFileList(std::nullopt, [weak](float megabytes) {
    auto self = weak.lock();
    if (!self) return;
    // Kept in the member for later calls of loadData, and put on the current row so that the
    // reload below shows it without rebuilding the rows.
    self->cacheDetail_ = kwl_stringWithSize(megabytes);
    if (auto row = self->cacheRow()) row->setDetailLabelString(self->cacheDetail_);
    self->tableView_->reloadData();
  });
}

// Clears, measures, reads the user and rebuilds the rows, one after another. processing_ is raised
// here and lowered in finish, so taps in between are ignored.
void KWLSettingsViewController::clearCache() {
  if (processing_) return;
  processing_ = true;
  setCacheDetailDirectly(KWLLocalizedString("正在清理"));
  // Strong, so the controller lives until the cache is cleared and measured even if the screen is
  // left.
  auto strong = self();
  KWLCacheManager::clearCacheExceptFileList(std::nullopt, [strong] {
    KWLCacheManager::cacheSizeExceptFileList(std::nullopt, [strong](float megabytes) {
      const std::string size = kwl_stringWithSize(megabytes);
      // Weak from here on: finish is held by the subscription in readMe_, which this controller
      // owns, and a strong pointer would tie the two together in a cycle.
      std::weak_ptr<KWLSettingsViewController> weak = strong;
      // The clearing ends whatever the read of the user gives: a failed read keeps the
      // user shown so far.
      auto finish = [weak, size](std::shared_ptr<KWLUser> user) {
        auto self = weak.lock();
        if (!self) return;
        if (user) self->user_ = std::move(user);
        // Before loadData, which takes the cache row's text from this member.
        self->cacheDetail_ = size;
        self->loadData();
        if (auto row = self->cacheRow()) row->setDetailLabelString(size);
        self->tableView_->reloadData();
        self->processing_ = false;
      };
      strong->readMe_ = KWLNetworkingManagerUser::readMe().subscribe(
          [finish](const KWLOwnTuple& me) { finish(std::get<0>(me)); }, [finish](const rx::Error&) { finish(nullptr); });
    });
  });
}

void KWLSettingsViewController::setLanguageCell() {
  if (!pickerView_) {
    pickerView_ = KWLPickerView::make();
    pickerView_->setDelegate(std::static_pointer_cast<KWLSettingsDelegate>(self()));
  }
  pickerView_->showPickerView();
  const auto languages = KWLUtility::getLanguages();
  const auto stored = foundation::UserDefaults::standard().string(KWLLanguageSettingsKey).value_or("");
  // Row 0 stands in when the stored code is absent or unknown. A code whose name is "正體中文" gives
  // row 1.
  long row = 0;
  if (auto name = languages.find(stored); name != languages.end()) {
    const auto& rows = pickerView_->languages();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == name->second) row = long(i);
    }
  }
  // Also sets the picker's selected name, so a choice left over from a cancelled opening is
  // dropped.
  pickerView_->selectRow(row, true);
}

void KWLSettingsViewController::languageSelected(const std::string& language) {
  auto code = languageDictionary_.find(language);
  if (language.empty() || code == languageDictionary_.end()) return;
  std::weak_ptr<KWLSettingsViewController> weak = self();
  languageRequest_ =
      KWLNetworkingManagerSettings::updatePreferredLanguage(code->second).subscribe([weak](std::shared_ptr<KWLUser> me) {
        auto self = weak.lock();
        if (!self || !me) return;
        KWLUtility::setCurrentUser(me);
        self->user_ = me;
        const auto settings = me->settingsJson();
        // The new user is kept even so, but without a language in the answer the stored code and
        // the texts stay.
        if (!settings || !settings->preferredLanguage()) return;
        auto& defaults = foundation::UserDefaults::standard();
        // Stored before the reload and the notification: loadData reads this key for the language
        // row, and observers that read it find the new code.
        defaults.setString(KWLLanguageSettingsKey, *settings->preferredLanguage());
        defaults.synchronize();
        self->reload();
        self->styleNavigationBar();
        foundation::NotificationCenter::defaultCenter().post(KWLChangeLanguageNotification);
      });
}

void KWLSettingsViewController::showBlackList() {
  auto screen = KWLShellHooks::makeScreen("blacklist", user_);
  if (screen && navigationController()) navigationController()->pushViewController(screen, true);
}

void KWLSettingsViewController::showThirdPart() {
  auto screen = KWLShellHooks::makeScreen("thirdPart", user_);
  if (screen && navigationController()) navigationController()->pushViewController(screen, true);
}

void KWLSettingsViewController::showSoftwareInformationViewController() {
  auto screen = std::make_shared<KWLSoftwareInformationViewController>();
  screen->setHidesBottomBarWhenPushed(true);
  if (navigationController()) navigationController()->pushViewController(screen, true);
}

void KWLSettingsViewController::showBrimcastItunes() {
  if (auto url = kwl_brimcastItunesURL()) ui::Application::shared().openURL(*url);
}

void KWLSettingsViewController::showAgentViewController() {
  auto screen = KWLShellHooks::makeScreen("agentTeam", KWLUtility::currentUser());
  if (!screen || !navigationController()) return;
  screen->setHidesBottomBarWhenPushed(true);
  navigationController()->pushViewController(screen, true);
}

// Opens the invitation while it waits for an answer and the agent's profile card once it is
// accepted; any other status, or none, does nothing.
void KWLSettingsViewController::showAgent() {
  if (!user_ || !user_->agencyRelation()) return;
  const auto status = user_->agencyRelation()->status().value_or("");
  if (status == "invited") {
    auto screen = KWLShellHooks::makeScreen("agentInvitation", agentUser_);
    if (!screen || !navigationController()) return;
    screen->setHidesBottomBarWhenPushed(true);
    navigationController()->pushViewController(screen, true);
  } else if (status == "accepted") {
    KWLShellHooks::showProfileCard(agentUser_);
  }
}

void KWLSettingsViewController::showLogoutAlertView() {
  logoutAlert_ = ui::AlertView::alert("", KWLLocalizedString("你确定要退出吗？"), {}, KWLLocalizedString("取消"),
                                      {KWLLocalizedString("退出")});
  logoutAlert_->setTag(151);
  std::weak_ptr<KWLSettingsViewController> weak = self();
  // The controller owns the alert and the alert this closure, so a strong pointer would make a
  // cycle. Index 0 is cancel, index 1 logs out.
  logoutAlert_->onClick = [weak](ui::AlertView&, long index) {
    auto self = weak.lock();
    if (self && index == 1) self->logout();
  };
  logoutAlert_->show();
}

// Reached through the confirmation alert. logoutSession has to precede logoutSuccess, and the
// login screen is asked for last, once the other steps have been started.
void KWLSettingsViewController::logout() {
  services::PushClient::shared()->clearAlias(nullptr);
  auto& defaults = foundation::UserDefaults::standard();
  defaults.remove(kFetchChatFollowerGroupKey);
  defaults.remove(kFetchChatGroupKey);
  KWLNetworkingManagerSession::logoutSession();  // the server ends the key before it is forgotten
  KWLUtility::logoutSuccess();
  KWLShareHelper::shareInstance().logoutWithType(defaults.integer(KWLLoginTypeKey), nullptr, nullptr);
  KWLShellHooks::showLoginScreen();
}

void KWLSettingsViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  // The check covers a layout pass that comes before viewDidLoad has built the table.
  if (tableView_) KWLApplyTopBarInset(*this, *tableView_);
}

void KWLSettingsViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  if (tableView_) KWLApplyTopBarInset(*this, *tableView_);
}
