#pragma once
// The wallet screen in its gold-bar purchase kind: the gold bars the user has in a header,
// the packages on sale as rows (title "购置金条"), and a tap on a package buys it. After a
// successful purchase the header shows the new total and
// KWLPropertyGoldBarNumberUpdateNotification tells the gift screens. Made modal
// (setPresentedModal before it loads) it has a "关闭" text button on the right that
// dismisses it and no button on the left. Other screens open it with
// presentGoldBarPurchaseFrom. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/TableView.h"

class KWLGoldBarPackage;
namespace ui {
class Label;
}

class KWLPropertyBaseController : public KWLBaseViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  enum class Kind : unsigned { receivedLike = 0, fundBalance = 1, goldBarPurchase = 2, userExperience = 3 };

  static std::shared_ptr<KWLPropertyBaseController> initGoldBarPurchaseController();
  // Wraps a modal purchase screen in a navigation controller and presents it animated.
  static void presentGoldBarPurchaseFrom(ui::ViewController& presenter);

  explicit KWLPropertyBaseController(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  void setPresentedModal(bool modal) { presentedModal_ = modal; }
  bool presentedModal() const { return presentedModal_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  std::optional<std::int64_t> availableGoldBarNumber() const { return availableGoldBarNumber_; }
  const std::vector<std::shared_ptr<KWLGoldBarPackage>>& packages() const { return packages_; }
  ui::TableView& tableView() { return *tableView_; }
  ui::Label& goldBarLabel() { return *goldBarLabel_; }
  // Buys the package of that row.
  void purchasePackage(std::size_t row);

  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 56; }
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  void loadFigures();
  void showGoldBars();

  Kind kind_;
  bool presentedModal_ = false;
  bool purchasing_ = false;
  std::optional<std::int64_t> availableGoldBarNumber_;
  std::vector<std::shared_ptr<KWLGoldBarPackage>> packages_;
  std::string tip_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::Label> goldBarLabel_;
  std::shared_ptr<ui::Label> tipLabel_;
};
