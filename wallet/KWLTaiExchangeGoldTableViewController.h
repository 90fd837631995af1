#pragma once
// Tai notes to gold bars ("购置金条"): the balance in a header, the packages priced in Tai
// notes ("getBarProducts" with "purchase_type" "station_note") under "兑换", and a tap that
// asks "确定用…台券换…根金条？" and exchanges; too few Tai notes give "台券不足", a refusal
// "兑换失败". The balance is whole Tai notes, lowered exactly by the server's cost, and
// reported through updateRevenueBalance. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/TableView.h"

class KWLGoldBarPackage;
class KWLWaitingView;
namespace ui {
class Label;
}

class KWLTaiExchangeGoldTableViewController : public KWLBaseViewController,
                                              public ui::TableViewDataSource,
                                              public ui::TableViewDelegate {
 public:
  explicit KWLTaiExchangeGoldTableViewController(std::optional<std::int64_t> balance);
  void setUpdateRevenueBalance(std::function<void(std::int64_t)> f) { updateRevenueBalance_ = std::move(f); }
  std::optional<std::int64_t> balance() const { return balance_; }
  const std::vector<std::shared_ptr<KWLGoldBarPackage>>& goldBarPackageModelArray() const { return packages_; }
  ui::TableView& tableView() { return *table_; }
  ui::Label& fundBalanceLabel() { return *balanceLabel_; }
  ui::Label& fundLabel() { return *fundLabel_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void exchangeWithPackage(const std::shared_ptr<KWLGoldBarPackage>& package);

  long numberOfRows(ui::TableView&, long) override { return static_cast<long>(packages_.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 56; }
  std::optional<double> heightForHeader(ui::TableView&, long) override { return 25; }
  std::optional<double> heightForFooter(ui::TableView&, long) override { return 0.0001; }
  std::shared_ptr<ui::View> viewForHeader(ui::TableView&, long section) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  void showBalance();
  std::optional<std::int64_t> balance_;
  std::vector<std::shared_ptr<KWLGoldBarPackage>> packages_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::Label> balanceLabel_, fundLabel_;
  std::shared_ptr<KWLWaitingView> waitingView_;
  std::function<void(std::int64_t)> updateRevenueBalance_;
};
