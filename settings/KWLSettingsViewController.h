#pragma once
// The user's settings: a grouped table of rows (blacklist, language, account bindings; the
// screenshot, gift sound and night no-disturb switches; the agent's team or the own agent;
// cache size and clearing, software information, test mode; rating; sign-out) and a footer
// with the app's name, version and build. Rows are rebuilt on every appearance and after
// the user is read again. A tap on a navigation row runs the operation its row names.
//
// Sign-out is local and leaves nothing of the user: the push alias is reset, the
// messaging flags go, the session (and its secrets, with the messaging credentials) is
// removed, the social network of the last sign-in signs out, and a new sign-in screen
// becomes the window's root. Main queue only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/TableView.h"
#include "settings/KWLPickerView.h"

class KWLSettingsModel;
class KWLUser;
namespace ui {
class AlertView;
class Label;
}

class KWLSettingsViewController : public KWLBaseViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public KWLSettingsDelegate {
 public:
  using Sections = std::vector<std::vector<std::shared_ptr<KWLSettingsModel>>>;
  KWLSettingsViewController();
  ~KWLSettingsViewController() override;

  void setUser(std::shared_ptr<KWLUser> user) { user_ = std::move(user); }
  const std::shared_ptr<KWLUser>& user() const { return user_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewDidAppear(bool animated) override;
  void viewWillAppear(bool animated) override;

  void loadData();
  long clearCacheSection() const { return showAgentCell_ ? 3 : 2; }
  const Sections& dataSourceArray() const { return dataSourceArray_; }
  bool processing() const { return processing_; }
  // Runs the operation of that name, as a tap on its row does; false for an unknown name.
  bool performSelector(const std::string& name);

  void showCalculation();
  void clearCache();
  void setLanguageCell();
  void languageSelected(const std::string& language) override;
  void showBlackList();
  void showThirdPart();
  void showSoftwareInformationViewController();
  void showBrimcastItunes();
  void showAgentViewController();
  void showAgent();
  void showLogoutAlertView();
  // What "退出" in the sign-out alert does.
  void logout();

  ui::TableView& tableView() { return *tableView_; }
  ui::Label& footerLabel() { return *footerLabel_; }
  const std::shared_ptr<KWLPickerView>& pickerView() const { return pickerView_; }
  const std::shared_ptr<ui::AlertView>& logoutAlert() const { return logoutAlert_; }

  // Table.
  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44; }
  std::optional<double> heightForHeader(ui::TableView&, long) override { return 20; }
  std::optional<double> heightForFooter(ui::TableView&, long section) override { return section == 1 ? 20 : 0.01; }
  std::shared_ptr<ui::View> viewForHeader(ui::TableView&, long) override;
  std::shared_ptr<ui::View> viewForFooter(ui::TableView&, long) override;
  bool shouldHighlightRow(ui::TableView&, ui::IndexPath) override { return true; }
  void didHighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didUnhighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  std::shared_ptr<KWLSettingsViewController> self() {
    return std::static_pointer_cast<KWLSettingsViewController>(shared_from_this());
  }
  void setCacheDetailDirectly(const std::string& text);
  void reload();
  void setupTableView();
  void setupFooterView();
  void styleNavigationBar();
  std::shared_ptr<KWLSettingsModel> cacheRow() const;

  std::shared_ptr<KWLUser> user_;
  std::shared_ptr<KWLUser> agentUser_;
  std::string broadcasterNumber_;  // "data.n_braodcasters" as text
  Sections dataSourceArray_;
  std::map<std::string, std::string> languageDictionary_;
  std::shared_ptr<KWLPickerView> pickerView_;
  bool processing_ = false;
  bool showAgentCell_ = false;
  std::optional<std::string> cacheDetail_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::Label> footerLabel_;
  std::shared_ptr<ui::AlertView> logoutAlert_;
  rx::DisposablePtr readMe_;
  rx::DisposablePtr languageRequest_;
};
