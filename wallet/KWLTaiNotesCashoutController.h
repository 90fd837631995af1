#pragma once
// The cash-out of Tai notes to WeChat ("提现"). A value slider from 0 to the Tai notes the
// available amount corresponds to chooses a number of Tai notes; its pop-up shows the
// number and the row "提现" the whole yuan it buys (n / notes × amount, in exact integer
// arithmetic). A tap on the row passes the identity checks the server requires
// (real-name, then video), then "超出可提取额度", "不足最小可提取额度" or the confirmation
// "你将提现…元" with "立即提现", which sends the cash-out and lowers the amount left.
// Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "wallet/NCValueTrackingSlider.h"

class KWLAccAuthenticationModel;
namespace ui {
class Label;
}  // namespace ui

// "data" of "/api/v4/readCashout".
struct KWLTaiNoteCashoutModel {
  bool coBindPhoneNumber = false;
  bool coBindWechat = false;
  std::int64_t coAvailableCashoutNumber = 0;  // whole yuan
  std::int64_t coAvailableTaiNoteNumber = 0;  // the Tai notes of that amount
  std::optional<std::string> coTips;
  static KWLTaiNoteCashoutModel fromValue(const foundation::Value& data);
};

class KWLTaiNotesCashoutController : public KWLBaseViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public NCValueTrackingSliderDataSource,
                                     public NCValueTrackingSliderDelegate {
 public:
  explicit KWLTaiNotesCashoutController(KWLTaiNoteCashoutModel model);
  const KWLTaiNoteCashoutModel& model() const { return model_; }
  std::optional<std::int64_t> wantCashoutNumber() const { return want_; }
  NCValueTrackingSlider& slider() { return *slider_; }
  ui::TableView& tableView() { return *table_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // The whole yuan that `notes` Tai notes buy.
  static std::int64_t cashoutResultFromValue(std::int64_t notes, const KWLTaiNoteCashoutModel& model);
  void sliderChanged();
  // The pop-up's text: the whole Tai notes of the position; the row follows with its yuan.
  std::optional<std::string> sliderStringForValue(NCValueTrackingSlider& slider, float value) override;
  void sliderWillDisplayPopUpView(NCValueTrackingSlider&) override {}
  void goCashout();
  // The decision on a refreshed verification state.
  void decide(const KWLAccAuthenticationModel& state);
  void didCashout();

  long numberOfRows(ui::TableView&, long) override { return 1; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForHeader(ui::TableView&, long section) override { return section == 0 ? 20 : 0.00001; }
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  void realNameStep(const KWLAccAuthenticationModel& state);
  void showRealNameAlertView(const KWLAccAuthenticationModel& state);
  void showVedioAlertView(const KWLAccAuthenticationModel& state);
  void sendCashout();

  KWLTaiNoteCashoutModel model_;
  std::optional<std::int64_t> want_;
  std::shared_ptr<ui::TableView> table_;
  void showAmount(std::int64_t notes);
  std::shared_ptr<NCValueTrackingSlider> slider_;
  std::shared_ptr<ui::Label> maxLabel_, amountLabel_;
};
