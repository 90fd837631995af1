/*
 * Turns a number of Tai notes chosen on a slider into whole yuan and cashes that amount out. The
 * slider feeds showAmount, which stores the result in want_ and writes it into the row's label;
 * the later steps read want_ rather than the slider. A tap on the row refreshes the user's
 * authentication state, and decide then sends the user to identity verification, to the video step
 * or on to didCashout. That step checks the limits and asks for confirmation before sendCashout
 * makes the request. Handlers hold the page weakly and do nothing once it is gone.
 */
#include "wallet/KWLTaiNotesCashoutController.h"

#include <cmath>
#include <cstdio>

#include "account/KWLAuthManager.h"
#include "account/KWLRealNameAuthStepOneViewController.h"
#include "account/KWLRealNameStatusViewController.h"
#include "account/KWLRealNameViewModel.h"
#include "account/KWLVideoCertController.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/account/KWLRealNameCertificate.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TopBarMessage.h"
#include "wallet/KWLTaiNoteCashoutCell.h"

namespace {
using Self = KWLTaiNotesCashoutController;
// Marks the confirmation alert; its click handler compares the tag before sending.
constexpr long kConfirmTag = 7000;
std::shared_ptr<Self> lock(const std::weak_ptr<ui::Responder>& weak) { return std::static_pointer_cast<Self>(weak.lock()); }
}  // namespace

// Missing flags read as false and missing amounts as 0, while a negative amount such as -5 is
// raised to 0, so the conversion and the slider range start from values that are not negative. The
// tips stay optional, because an absent text means no footer.
KWLTaiNoteCashoutModel KWLTaiNoteCashoutModel::fromValue(const foundation::Value& data) {
  KWLTaiNoteCashoutModel m;
  m.coBindPhoneNumber = foundation::boolAt(data, "bind_phonenumber").value_or(false);
  m.coBindWechat = foundation::boolAt(data, "bind_wechat").value_or(false);
  m.coAvailableCashoutNumber = std::max<std::int64_t>(0, foundation::integerAt(data, "cashout_amount").value_or(0));
  m.coAvailableTaiNoteNumber = std::max<std::int64_t>(0, foundation::integerAt(data, "station_note_cashout_amount").value_or(0));
  m.coTips = foundation::textAt(data, "tips");
  return m;
}

Self::KWLTaiNotesCashoutController(KWLTaiNoteCashoutModel model) : model_(std::move(model)) {}

// Scales notes by the ratio of available yuan to available notes and rounds down. With 1000 notes
// worth 30 yuan, 500 notes give 15, and 99 give 2970 / 1000 = 2.
std::int64_t Self::cashoutResultFromValue(std::int64_t notes, const KWLTaiNoteCashoutModel& model) {
  // An empty range buys nothing; the product fits 64 bits for any balance a server sends.
  if (model.coAvailableTaiNoteNumber <= 0 || notes <= 0) return 0;
  // Capping the notes at the available number keeps the result from exceeding the available yuan.
  const std::int64_t n = std::min(notes, model.coAvailableTaiNoteNumber);
  // Multiplying before dividing keeps the fraction until the end; dividing first would turn most
  // ratios below one into 0. The wide type holds the product of two 64-bit values.
  return static_cast<std::int64_t>((static_cast<__int128>(n) * model.coAvailableCashoutNumber) /
                                   model.coAvailableTaiNoteNumber);
}

void Self::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("提现"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
  table_->setBounces(false);
  table_->setRowHeight(44);
  auto self = weakAs<Self>();
  table_->setDataSource(self);
  table_->setDelegate(self);
  const double w = view()->bounds().width();
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, w, 160});
  header->setBackgroundColor(ui::Color::whiteColor());
  auto tip = std::make_shared<ui::Label>(ui::Rect{15, 15, w - 30, 20});
  tip->setText(KWLLocalizedString("今日最大领取额度"));
  tip->setFont(KWLConfig::baseRegularFontWithSize(13));
  tip->setTextColor(ui::Color::rgb255(150, 150, 150));
  header->addSubview(tip);
  slider_ = std::make_shared<NCValueTrackingSlider>(ui::Rect{30, 86, w - 60, 30});
  slider_->setThumbImage(ui::Image::named("thumb_handler"), ui::ControlStates::Normal);
  slider_->setPopUpViewColor(ui::Color::rgb255(255, 200, 200));
  slider_->setFont(ui::Font::systemFont(15));
  slider_->setMaxFractionDigitsDisplayed(0);
  slider_->setTextColor(ui::Color::whiteColor());
  slider_->setMinimumValue(0);
  // The slider counts Tai notes, not yuan, so its range ends at the same number that maxLabel_
  // shows.
  slider_->setMaximumValue(double(model_.coAvailableTaiNoteNumber));
  slider_->setValue(0);
  // Needs the page to be owned by a shared_ptr already, which is why this happens here and not in
  // the constructor. The casts then select the slider's two interfaces.
  const auto shared = std::static_pointer_cast<Self>(shared_from_this());
  slider_->setDataSource(std::static_pointer_cast<NCValueTrackingSliderDataSource>(shared));
  slider_->setDelegate(std::static_pointer_cast<NCValueTrackingSliderDelegate>(shared));
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // The page owns the slider, so a strong capture here would form a cycle and keep both alive.
  slider_->addAction(ui::ControlEvent::ValueChanged, [weak](ui::Control&) {
    if (auto self = lock(weak)) self->sliderChanged();
  });
  header->addSubview(slider_);
  auto minLabel = std::make_shared<ui::Label>(ui::Rect{15, 120, 100, 20});
  minLabel->setText("0");
  minLabel->setTextColor(ui::Color::rgb255(150, 150, 150));
  header->addSubview(minLabel);
  maxLabel_ = std::make_shared<ui::Label>(ui::Rect{w - 115, 120, 100, 20});
  maxLabel_->setTextAlignment(ui::TextAlignment::Right);
  maxLabel_->setTextColor(ui::Color::rgb255(150, 150, 150));
  maxLabel_->setText(std::to_string(model_.coAvailableTaiNoteNumber));
  header->addSubview(maxLabel_);
  table_->setTableHeaderView(header);
  if (model_.coTips) {
    auto footerLabel = std::make_shared<ui::Label>(ui::Rect{15, 10, w - 30, 0});
    footerLabel->setNumberOfLines(0);
    footerLabel->setFont(KWLConfig::baseRegularFontWithSize(9));
    footerLabel->setTextColor(ui::Color::lightGrayColor());
    footerLabel->setText(*model_.coTips);
    // Measures the wrapped text at the fixed width with a height limit large enough not to matter.
    // A text 40 high gives a footer 60 high, with 10 above and 10 below the label.
    const ui::Size size = footerLabel->sizeThatFits({w - 30, 100000});
    footerLabel->setFrame({15, 10, w - 30, size.height});
    auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, w, size.height + 20});
    footer->addSubview(footerLabel);
    table_->setTableFooterView(footer);
  }
  view()->addSubview(table_);
  // With the slider at 0 and no amount stored yet this changes nothing, so the row can start out
  // blank.
  sliderChanged();
}

void Self::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  const double top = navigationController() ? 64 : 0;
  table_->setFrame({0, top, b.width(), b.height() - top});
}

// Zero is ignored until an amount has been stored; after that, moving back to 0 does update the
// row, which then shows a zero amount instead of the last one.
void Self::sliderChanged() {
  if (slider_->value() > 0 || want_) showAmount(static_cast<std::int64_t>(std::floor(std::max(0.0, slider_->value()))));
}

// Supplies the slider's bubble text and also updates the row, so both follow the same floored
// number: a value of 12.9 counts as 12 notes.
std::optional<std::string> Self::sliderStringForValue(NCValueTrackingSlider&, float value) {
  const auto n = static_cast<std::int64_t>(std::floor(std::max(0.0f, value)));
  showAmount(n);
  return kwl_formatStringWithComma(n);
}

// Stores the amount even when no row has been built yet; cellForRow then picks it up from want_.
void Self::showAmount(std::int64_t notes) {
  want_ = cashoutResultFromValue(notes, model_);
  if (amountLabel_) amountLabel_->setText("¥" + kwl_formatStringWithComma(*want_));
}

std::shared_ptr<ui::TableViewCell> Self::cellForRow(ui::TableView& table, ui::IndexPath) {
  auto cell = KWLTaiNoteCashoutCell::cellForTableView(table);
  cell->titleL().setText(KWLLocalizedString("提现"));
  cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
  // Keeps the label of the most recently built cell so that showAmount can change it without a
  // table reload. The text is set at once, because a recycled cell may still carry an old one.
  amountLabel_ = std::static_pointer_cast<ui::Label>(cell->subTitleL().shared_from_this());
  amountLabel_->setText(want_ ? "¥" + kwl_formatStringWithComma(*want_) : std::string());
  return cell;
}

void Self::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  goCashout();
}

// The state is fetched again on each tap, so a verification finished since the last one counts. If
// no state is delivered, nothing happens.
void Self::goCashout() {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLAuthManager::sharedInstance().refreshAuthentication(
      [weak](const std::shared_ptr<KWLAccAuthenticationModel>& state) {
        auto self = lock(weak);
        if (self && state) self->decide(*state);
      },
      nullptr);
}

// R and V tell whether the real-name and video checks are switched on, r and v whether the user
// has passed them, and s is the status of the real-name certificate.
void Self::decide(const KWLAccAuthenticationModel& state) {
  const bool R = state.isRealNameCertEnable(), V = state.isVideoCertEnable();
  const bool r = state.isAuthRealName(), v = state.isAuthVideo();
  const std::int64_t s = kwl_realnameStatus(state.realNameCert());
  if (R && V) {
    if (r && v) return didCashout();
    // With both checks on, the video step comes next when the real name has passed, or when it has
    // not but its status is 1, as long as the video has not passed. So r false, s 1, v false goes
    // to the video, while s 0 goes to the real-name step.
    if ((r && !v) || (!r && s == 1 && !v)) return showVedioAlertView(state);
    return realNameStep(state);
  }
  // Reached when at least one check is switched off; the real name is asked for if R is on and r
  // is false.
  if (!R || r) return didCashout();
  realNameStep(state);
}

// Status 0 or 3 offers to start the verification, and 1 or 2 opens the status page if there is a
// navigation controller. Other values do nothing.
void Self::realNameStep(const KWLAccAuthenticationModel& state) {
  const std::int64_t s = kwl_realnameStatus(state.realNameCert());
  if (s == 0 || s == 3) return showRealNameAlertView(state);
  if ((s == 1 || s == 2) && navigationController()) {
    auto model = std::make_shared<KWLRealNameViewModel>(state.realNameCert(), nullptr, nullptr);
    navigationController()->pushViewController(std::make_shared<KWLRealNameStatusViewController>(model), true);
  }
}

void Self::showRealNameAlertView(const KWLAccAuthenticationModel& state) {
  auto alert = ui::AlertView::alert("", KWLLocalizedString("提现，需进行实名认证"), {}, KWLLocalizedString("取消"),
                                    {KWLLocalizedString("去认证")});
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // Taken out of the state now, because the state is a reference that may be gone when the button
  // is clicked.
  auto cert = state.realNameCert();
  auto extra = state.realNameCertExtra();
  alert->onClick = [weak, cert, extra](ui::AlertView& a, long index) {
    auto self = lock(weak);
    if (!self || index == a.cancelButtonIndex() || !self->navigationController()) return;
    // Runs when the view model reports back, which may be long after the click, so the page is
    // locked again instead of relying on the outer pointer.
    auto model = std::make_shared<KWLRealNameViewModel>(cert, extra, [weak](const auto&) {
      if (auto self = lock(weak)) {
        ui::TopBarMessageOptions options;
        options.offsetY = 64;
        ui::TopBarMessage::show(*self->view(), KWLLocalizedString("提交成功，正在审核"), options);
      }
    });
    // Set before the push so that the first step already finds this page in the model.
    model->rootViewController = std::static_pointer_cast<ui::ViewController>(self->shared_from_this());
    self->navigationController()->pushViewController(std::make_shared<KWLRealNameAuthStepOneViewController>(model), true);
  };
  alert->show();
}

void Self::showVedioAlertView(const KWLAccAuthenticationModel& state) {
  auto alert = ui::AlertView::alert("", KWLLocalizedString("提现，需进行视频问答"), {}, KWLLocalizedString("取消"),
                                    {KWLLocalizedString("确认")});
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  auto video = state.videoCert();
  auto extra = state.videoCertExtra();
  alert->onClick = [weak, video, extra](ui::AlertView& a, long index) {
    auto self = lock(weak);
    if (!self || index == a.cancelButtonIndex()) return;
    // Presented over the page instead of pushed, so unlike the real-name step it needs no
    // navigation controller.
    auto controller = std::make_shared<KWLVideoCertController>();
    controller->setVideoCertExtra(extra);
    controller->setVideoCert(video);
    self->presentViewController(controller, true);
  };
  alert->show();
}

// An amount never chosen counts as 0 and ends in the message for too small a sum.
void Self::didCashout() {
  const std::int64_t W = want_.value_or(0), A = model_.coAvailableCashoutNumber;
  // The conversion caps the amount, but the limit can fall afterwards: with 30 available and 20
  // chosen, a successful cash-out leaves 10 while want_ can still be 20, and a second tap stops
  // here.
  if (W > A) {
    ui::TopBarMessage::show(*view(), KWLLocalizedString("超出可提取额度"));
    return;
  }
  if (W < 1) {  // whole yuan: anything under one is below the smallest amount
    ui::TopBarMessage::show(*view(), KWLLocalizedString("不足最小可提取额度"));
    return;
  }
  char message[96];
  // The format takes a double, hence the cast; 15 is shown as 15.00. A translation must keep
  // exactly this one conversion, since the argument list is fixed.
  std::snprintf(message, sizeof message, KWLLocalizedString("你将提现%.2f元").c_str(), double(W));
  auto alert = ui::AlertView::alert("", message, {}, KWLLocalizedString("取消"), {KWLLocalizedString("立即提现")});
  alert->setTag(kConfirmTag);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  alert->onClick = [weak](ui::AlertView& a, long index) {
    auto self = lock(weak);
    if (self && a.tag() == kConfirmTag && index != a.cancelButtonIndex()) self->sendCashout();
  };
  alert->show();
}

void Self::sendCashout() {
  // Fixed before the request, so the success handler subtracts exactly what was sent even if the
  // slider moves in the meantime.
  const std::int64_t W = want_.value_or(0);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLNetworkingManagerWallet::cashoutWithNumber(
      foundation::Value(W),
      [weak, W](const foundation::Value&) {
        auto self = lock(weak);
        if (!self) return;
        // Lowers the limit locally, without asking the server again: 30 minus a sent 20 leaves 10
        // for the check in didCashout.
        self->model_.coAvailableCashoutNumber -= W;
        ui::TopBarMessage::show(*self->view(), KWLLocalizedString("提现成功，请在微信中查收"));
      },
      [weak](const net::HttpError& error) {
        // The page is locked just to see whether it still exists; the alert itself uses nothing
        // from it. The limit and the chosen amount stay unchanged, so the user can try again.
        if (lock(weak)) {
          ui::AlertView::alert(KWLNetworkingManager::errorMessage(error), "", {}, KWLLocalizedString("取消"), {})->show();
        }
      });
}
