#pragma once
// The wallet screen: one class for the four views of the user's property, the kind fixed
// at creation — 0 received likes ("收到的赞"), 1 Tai notes ("我的台券"), 2 gold-bar purchase
// ("购置金条"), 3 experience ("我的等级"). It puts the kind's page under its title, loads
// the kind's figures every time it appears (a failed load changes nothing), hands the
// page the kind's actions, and offers "历史记录" where the server switched records on.
// Made modal (setPresentedModal before it loads) it has "关闭" on the right and no back
// or records button.
//
// The gold-bar kind buys: a tapped package gets the pay ways the server enabled (a single
// "iap" buys at once): the in-app purchase (the outcome arrives as a notification of this
// screen's order only; at most one failure card when the web-page fallback is on), Alipay
// or WeChat Pay through the aggregator with the server's charge, or Tai notes. A new
// balance is shown and posted as KWLPropertyGoldBarNumberUpdateNotification. Balances are
// whole numbers; Tai notes are kept exactly.
//
// Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"

class KWLGoldBarPackage;
class KWLInAppPurchaseFailureView;
class KWLPropertyPageTableView;
class KWLPropertyGoldBarTableView;
class KWLWaitingView;
namespace foundation {
struct Error;
}

class KWLPropertyBaseController : public KWLBaseViewController {
 public:
  enum class Kind : unsigned { receivedLike = 0, fundBalance = 1, goldBarPurchase = 2, userExperience = 3 };

  static std::shared_ptr<KWLPropertyBaseController> initReceivedLikeController();
  static std::shared_ptr<KWLPropertyBaseController> initFundBalanceController();
  static std::shared_ptr<KWLPropertyBaseController> initGoldBarPurchaseController();
  static std::shared_ptr<KWLPropertyBaseController> initUserExperienceController();
  // Wraps a modal purchase screen in a navigation controller and presents it animated.
  static void presentGoldBarPurchaseFrom(ui::ViewController& presenter);

  explicit KWLPropertyBaseController(Kind kind);
  ~KWLPropertyBaseController() override;
  Kind kind() const { return kind_; }
  void setPresentedModal(bool modal) { presentedModal_ = modal; }
  bool presentedModal() const { return presentedModal_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // The figures as last loaded.
  std::optional<std::int64_t> availableGoldBarNumber() const { return availableGoldBarNumber_; }
  std::optional<std::int64_t> stationNotes() const { return stationNotes_; }
  std::optional<std::int64_t> availableLikesNumber() const { return availableLikesNumber_; }
  std::optional<std::int64_t> likesForStationNotesMax() const { return likesForStationNotesMax_; }
  std::optional<std::int64_t> availableRevenueNumber() const { return availableRevenueNumber_; }
  std::optional<std::int64_t> InAppPurchaseOrderID() const { return orderID_; }
  const std::vector<std::shared_ptr<KWLGoldBarPackage>>& packages() const;
  KWLPropertyPageTableView& page() { return *page_; }
  KWLWaitingView& waitingView() { return *waitingView_; }
  std::shared_ptr<KWLInAppPurchaseFailureView> failureCard() const { return failureCard_.lock(); }

  // The purchase entry of a tapped package (the page's block), and of the package of a row.
  void didSelectGoldBarPackage(const std::shared_ptr<KWLGoldBarPackage>& package);
  void purchasePackage(std::size_t row);
  void purchaseProductInApp();
  void exchangeWithPackage(const std::shared_ptr<KWLGoldBarPackage>& package);

  // Records.
  void showLikesRecords();
  void showFundBalanceRecords();
  void showGoldBarPurchaseRecords();
  void dismissSelf();

 private:
  void networkRequest();
  void loadGoldBars();
  void loadTaiNotes();
  void loadLikes();
  void loadExperience();
  void payWith(const std::string& way);
  void purchaseWithAggregator(const std::string& channel, const std::string& scheme);
  void successPurchaseGoldBarIAP(const foundation::Notification& note);
  void failurePurchaseGoldBarIAP(const foundation::Notification& note);
  void raiseBalanceBy(const KWLGoldBarPackage& package);
  void postNotificationUpdateAvailableGoldBarNumber();
  void reportFailedOrder(std::int64_t orderID);
  void showAlert(const std::string& title, const std::string& message, const std::string& cancel);
  void cashOutLikeAction();
  void exchangeLikes();
  void cashout();
  void openTaiNoteExchange();
  void bindPhoneNumber();
  void bindWechat();
  KWLPropertyGoldBarTableView* goldBarPage();

  Kind kind_;
  bool presentedModal_ = false;
  std::shared_ptr<KWLPropertyPageTableView> page_;
  std::shared_ptr<KWLWaitingView> waitingView_;
  std::optional<std::int64_t> availableGoldBarNumber_, stationNotes_, availableLikesNumber_, likesForStationNotesMax_,
      availableRevenueNumber_, orderID_;
  std::shared_ptr<KWLGoldBarPackage> selectedPackage_;
  std::weak_ptr<KWLInAppPurchaseFailureView> failureCard_;
  std::vector<foundation::Observer> observers_;
};
