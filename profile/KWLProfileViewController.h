#pragma once
// The own profile tab (the root of the tab bar's third tab): the signed-in user's header
// band over a table of rows (level, broadcasting eligibility, sponsors, broadcasting time,
// following, followers, likes, station notes, gold bars, custom gifts, the server's
// campaigns, settings). Every appearance, and every new-follower announcement, reads the
// user and the campaigns together and rebuilds the rows; a read older than one already
// applied is dropped, and a failed read changes nothing. A row's tap runs the operation its
// model names. Screens of subsystems this one may not include (the avatar picker, the rank
// and sponsor boards, the debug screen) come from the shell's screen factory; where the
// factory has none the tap shows the row's title in the top-bar message.
// Main queue only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/TableView.h"
#include "profile/edit/KWLProfileUpdateDelegate.h"
#include "profile/tab/KWLProfileSections.h"

class KWLProfileModel;
class KWLProfileTableViewHeaderView;
class KWLUser;

class KWLProfileViewController : public KWLBaseViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public KWLProfileUpdateDelegate {
 public:
  using Sections = KWLProfileSections::Sections;
  KWLProfileViewController();
  ~KWLProfileViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  // In 0.2 s the navigation bar to y 20 and the tab bar to the screen's bottom less 49.
  void animateNavbarAndTabbar();

  // Starts a combined read of the user and the campaigns.
  void reloadTableViewData();
  void updateUser(std::shared_ptr<KWLUser> user);
  void updateMeWithUser(const std::shared_ptr<KWLUser>& user) override;
  // Runs the row operation of that name with the model; false for an unknown name.
  bool performSelector(const std::string& name, const std::shared_ptr<KWLProfileModel>& model);

  // Row operations.
  void showMyRankViewController();
  void showRealNameAuthentication();
  void showSponsorViewController();
  void showProfileFollower() { showProfileDetailViewController(0); }
  void showProfileFans() { showProfileDetailViewController(1); }
  void showReceivedHeartViewController();
  void showMoneyBalancesViewController();
  void showPurchaseBarViewController();
  void showCustomGiftViewController();
  void showCampaignViewController(const std::shared_ptr<KWLProfileModel>& model);
  void showSettingsViewController();
  void showProfileDetailViewController(int type);
  void editorAction();
  void showTestViewController();
  // The running variant's store page, handed to the system.
  void showBrimcastItunes();

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  const Sections& dataSourceArray() const { return dataSourceArray_; }
  ui::TableView& tableView() { return *tableView_; }
  KWLProfileTableViewHeaderView& headerView() { return *headerView_; }
  // How many combined reads were applied.
  int appliedReads() const { return appliedReads_; }

  // Table.
  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44; }
  std::optional<double> heightForHeader(ui::TableView&, long) override { return 0; }
  std::optional<double> heightForFooter(ui::TableView&, long) override { return 20; }
  std::shared_ptr<ui::View> viewForFooter(ui::TableView&, long) override;
  void didHighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didUnhighlightRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;

 private:
  std::shared_ptr<KWLProfileViewController> self();
  KWLProfileSectionInputs inputs() const;
  void rebuild();
  void push(std::shared_ptr<ui::ViewController> screen, bool hideBottomBar = true);
  // The shell's screen of that name, pushed; without one the title shows as a message.
  void pushFactoryScreen(const std::string& name, const std::string& title);
  void styleNavigationBar();
  void changeLanguage();
  std::shared_ptr<KWLProfileModel> modelAt(ui::IndexPath path) const;

  std::shared_ptr<KWLUser> user_;
  std::vector<std::shared_ptr<KWLUser>> topSponsors_;
  std::vector<std::shared_ptr<KWLProfileModel>> campaigns_;
  Sections dataSourceArray_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<KWLProfileTableViewHeaderView> headerView_;
  std::map<std::uint64_t, rx::DisposablePtr> reads_;
  rx::DisposablePtr headerRead_, shareSubscription_;
  std::uint64_t readGeneration_ = 0;
  std::uint64_t appliedGeneration_ = 0;
  int appliedReads_ = 0;
  std::vector<foundation::Observer> observers_;
};
