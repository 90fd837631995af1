#include "wallet/KWLPropertyPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "models/wallet/KWLGoldBarPackage.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "wallet/KWLWaveCoreView.h"

namespace {

template <class T>
std::shared_ptr<T> made() {
  auto page = std::make_shared<T>();
  page->adopt();
  return page;
}

std::string grouped(double v) { return kwl_formatStringWithCommaAndDecimalDigits(v); }

}  // namespace

// Gold bars.

std::shared_ptr<KWLPropertyGoldBarTableView> KWLPropertyGoldBarTableView::create() {
  return made<KWLPropertyGoldBarTableView>();
}

KWLPropertyGoldBarTableView::KWLPropertyGoldBarTableView() : KWLPropertyPageTableView(146, KWLLocalizedString("可用金条")) {
  setAvailableGoldBars(0);
}

void KWLPropertyGoldBarTableView::setAvailableGoldBars(std::int64_t bars) {
  current_ = bars;
  figureLabel().setText(kwl_formatStringWithComma(bars));
}

void KWLPropertyGoldBarTableView::updateColdBarNum(std::int64_t bars) {
  const std::int64_t from = current_;
  current_ = bars;
  countFigure(double(from), double(bars), [](double v) { return kwl_formatStringWithComma(static_cast<std::int64_t>(v)); });
}

void KWLPropertyGoldBarTableView::setGoldBarPackageModelArray(std::vector<std::shared_ptr<KWLGoldBarPackage>> packages) {
  packages_ = std::move(packages);
  reloadData();
}

void KWLPropertyGoldBarTableView::didSelectedGoldBarPackage(
    std::function<void(const std::shared_ptr<KWLGoldBarPackage>&)> block) {
  selected_ = std::move(block);
  setUserInteractionEnabled(false);
  std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
  tapTimer_ = foundation::afterSeconds(1, [weak] {
    if (auto self = weak.lock()) self->setUserInteractionEnabled(true);
  });
}

void KWLPropertyGoldBarTableView::configureCell(ui::TableViewCell& cell, ui::IndexPath path) {
  cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
  if (path.row >= static_cast<long>(packages_.size())) return;
  const auto& p = packages_[static_cast<std::size_t>(path.row)];
  ui::AttributedString text =
      kwl_attachmentAttributedStringWithImage(ui::Image::named("profile_goldbar_icon"), {0, -1, 14, 11});
  ui::TextAttributes count;
  count.font = KWLConfig::baseRegularFontWithSize(16);
  count.foregroundColor = ui::Color::rgb255(30, 30, 30);
  text.append(" × " + kwl_formatStringWithComma(p->gbpBarNumber().value_or(0)), count);
  if (p->gbpDescription()) {
    ui::TextAttributes small;
    small.font = KWLConfig::baseRegularFontWithSize(11);
    small.foregroundColor = ui::Color::rgb255(150, 150, 150);
    text.append("  " + *p->gbpDescription(), small);
  }
  cell.textLabel().setAttributedText(text);
  if (auto* detail = cell.detailTextLabel()) {
    char price[48];
    std::snprintf(price, sizeof price, "￥ %.2f", p->gbpPrice().value_or(0));
    detail->setText(price);
    detail->setTextColor(KWLConfig::defaultTintColor());
  }
}

void KWLPropertyGoldBarTableView::rowTapped(ui::IndexPath path) {
  if (!selected_ || path.row >= static_cast<long>(packages_.size())) return;
  selected_(packages_[static_cast<std::size_t>(path.row)]);
}

// Tai notes.

std::shared_ptr<KWLPropertyTaiNoteTableView> KWLPropertyTaiNoteTableView::create() {
  return made<KWLPropertyTaiNoteTableView>();
}

KWLPropertyTaiNoteTableView::KWLPropertyTaiNoteTableView() : KWLPropertyPageTableView(208, KWLLocalizedString("台券余额")) {
  figureLabel().setTextColor(ui::Color::rgb255(251, 75, 101));
  figureLabel().setText("0");
}

void KWLPropertyTaiNoteTableView::setUserInfo(double available, double total) {
  figureLabel().setText(grouped(available));
  lineLabel().setText(kwl_localizedFormat("累计收到台券%@", {grouped(total)}));
  current_ = available;
}

void KWLPropertyTaiNoteTableView::updateTaiNoteNum(double available) {
  const double from = current_;
  current_ = available;
  countFigure(from, available, grouped);
}

void KWLPropertyTaiNoteTableView::configureCell(ui::TableViewCell& cell, ui::IndexPath path) {
  KWLPropertyPageTableView::configureCell(cell, path);
  cell.setAccessoryType(path.section == 0 ? ui::TableViewCellAccessory::DisclosureIndicator
                                          : ui::TableViewCellAccessory::None);
  if (auto* detail = cell.detailTextLabel()) {
    detail->setTextColor(path.section == 0 && path.row == 0 ? ui::Color::rgb255(251, 75, 101) : ui::Color::grayColor());
  }
}

void KWLPropertyTaiNoteTableView::rowTapped(ui::IndexPath path) {
  if (path.section != 0) return;
  if (path.row == 0 && exchange_) exchange_();
  if (path.row == 1 && cashout_) cashout_();
}

// Likes.

std::shared_ptr<KWLPropertyLikeTableView> KWLPropertyLikeTableView::create() { return made<KWLPropertyLikeTableView>(); }

KWLPropertyLikeTableView::KWLPropertyLikeTableView() : KWLPropertyPageTableView(208, KWLLocalizedString("收到的赞")) {
  figureLabel().setTextColor(ui::Color::rgb255(255, 75, 100));
  figureLabel().setText("0");
  button_ = std::make_shared<ui::Button>(ui::Rect{15, 20, 345, 54});
  button_->setTitle(KWLLocalizedString("升级为台券"));
  button_->setTitleColor(ui::Color::whiteColor());
  button_->setBackgroundColor(ui::Color::rgb255(255, 75, 100));
  button_->layer().setCornerRadius(4);
  button_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(18));
  button_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (cashoutLike_) cashoutLike_();
  });
  updateFooterInfo(std::string());
}

void KWLPropertyLikeTableView::setUserInfo(std::int64_t exchangeable, std::int64_t total) {
  figureLabel().setText(kwl_formatStringWithComma(exchangeable));
  lineLabel().setText(kwl_localizedFormat("累积收到%@赞", {kwl_formatStringWithComma(total)}));
}

void KWLPropertyLikeTableView::updateLikesNum(std::int64_t exchangeable) {
  figureLabel().setText(kwl_formatStringWithComma(exchangeable));
}

void KWLPropertyLikeTableView::layoutFooterExtra(ui::View& footer, double top) {
  button_->setFrame({15, top + 20, footer.bounds().width() - 30, 54});
  footer.addSubview(button_);
}

// Experience.

std::shared_ptr<KWLPropertyExpTableView> KWLPropertyExpTableView::create() { return made<KWLPropertyExpTableView>(); }

KWLPropertyExpTableView::KWLPropertyExpTableView() : KWLPropertyPageTableView(230, KWLLocalizedString("我的XP")) {
  figureLabel().setFrame({0, 150, 375, 40});
  figureLabel().setFont(KWLConfig::baseRegularFontWithSize(24));
  figureLabel().setTextColor(ui::Color::rgb255(0, 150, 215));
  lineLabel().setFrame({0, 194, 375, 20});
  badge_ = std::make_shared<ui::View>(ui::Rect{(375 - 96) / 2.0, 48, 96, 96});
  badge_->layer().setCornerRadius(48);
  badge_->setClipsToBounds(true);
  badge_->setBackgroundColor(ui::Color::rgb255(255, 243, 214));
  badge_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
  wave_ = std::make_shared<KWLWaveCoreView>(badge_->bounds());
  wave_->setWaveBackgroundColor(ui::Color::rgb255(206, 152, 0));
  wave_->setWaveForegroundColor(ui::Color::rgb255(255, 188, 0));
  badge_->addSubview(wave_);
  levelLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 28, 96, 40});
  levelLabel_->setTextAlignment(ui::TextAlignment::Center);
  levelLabel_->setFont(KWLConfig::baseMediumFontWithSize(24));
  levelLabel_->setTextColor(ui::Color::rgb255(30, 30, 30));
  badge_->addSubview(levelLabel_);
  headerContent().addSubview(badge_);
}

void KWLPropertyExpTableView::setUserExpInfo(std::int64_t level, std::int64_t total, std::int64_t toNext, double beaten,
                                             double progress) {
  progress_ = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
  levelLabel_->setText("Lv." + std::to_string(level));
  // The water rises or sinks to the new level from where it is; a running wave goes on.
  wave_->setFrame(badge_->bounds());
  wave_->setPercent(progress_);
  wave_->startWave();
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.0f%%", std::clamp(beaten, 0.0, 1.0) * 100);
  figureLabel().setText(kwl_localizedFormat("超过了%@的用户", {percent}));
  lineLabel().setText(kwl_localizedFormat("距离下一级还需%@XP", {kwl_formatStringWithComma(toNext)}) + "  ·  " +
                      kwl_formatStringWithComma(total) + " XP");
}
