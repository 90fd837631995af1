/*
 * Fills the shared wallet table with the content of the four pages: gold bars, Tai notes, likes
 * and experience. The screen creates a page through create(), sets its callbacks and later passes
 * in the loaded figures. The gold-bar page takes its rows from its own packages, while the other
 * three use the base sections and only colour or decorate the cells. Taps come back through
 * rowTapped() or the likes button and end in the stored callbacks, so the pages themselves do no
 * buying or exchanging. The gold-bar and Tai-note pages also remember the last balance, from which
 * the next count starts.
 */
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

// Pages have to be made this way rather than by the bare constructor: adopt() needs an owning
// shared_ptr, which exists only after make_shared returns.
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

// The new balance is stored before the count begins, so currentGoldBarNum() already returns the
// target while the figure is still moving. From 100 to 160 the figure climbs by one in 60 steps.
void KWLPropertyGoldBarTableView::updateColdBarNum(std::int64_t bars) {
  const std::int64_t from = current_;
  current_ = bars;
  countFigure(double(from), double(bars), [](double v) { return kwl_formatStringWithComma(static_cast<std::int64_t>(v)); });
}

// numberOfRows() is overridden to read packages_, so on this page the reload shows packages and
// ignores the base's sections_.
void KWLPropertyGoldBarTableView::setGoldBarPackageModelArray(std::vector<std::shared_ptr<KWLGoldBarPackage>> packages) {
  packages_ = std::move(packages);
  reloadData();
}

// Setting the block also switches the page off for 1 s, using the same tapTimer_ as the pause
// after a tap. The timer holds the page weakly and does nothing if the page has gone by then.
void KWLPropertyGoldBarTableView::didSelectedGoldBarPackage(
    std::function<void(const std::shared_ptr<KWLGoldBarPackage>&)> block) {
  selected_ = std::move(block);
  setUserInteractionEnabled(false);
  std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
  tapTimer_ = foundation::afterSeconds(1, [weak] {
    if (auto self = weak.lock()) self->setUserInteractionEnabled(true);
  });
}

// Doesn't call the base version, which would look the row up in sections_; the cell is built from
// the package alone.
void KWLPropertyGoldBarTableView::configureCell(ui::TableViewCell& cell, ui::IndexPath path) {
  cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
  if (path.row >= static_cast<long>(packages_.size())) return;
  const auto& p = packages_[static_cast<std::size_t>(path.row)];
  ui::AttributedString text =
      kwl_attachmentAttributedStringWithImage(ui::Image::named("profile_goldbar_icon"), {0, -1, 14, 11});
  ui::TextAttributes count;
  count.font = KWLConfig::baseRegularFontWithSize(16);
  count.foregroundColor = ui::Color::rgb255(30, 30, 30);
  // A package without a number shows as 0 instead of failing; the description below is added only
  // when there is one.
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
    // Two decimals at all times: a price of 6 gives "￥ 6.00", a missing one "￥ 0.00". snprintf
    // cuts off whatever exceeds the buffer.
    std::snprintf(price, sizeof price, "￥ %.2f", p->gbpPrice().value_or(0));
    detail->setText(price);
    detail->setTextColor(KWLConfig::defaultTintColor());
  }
}

// Does nothing until a block is set. The row is checked against packages_ again before the package
// is handed over.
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

// Shows the amounts at once, without counting, and makes `available` the start of the next count.
// `total` appears only in the line under the figure.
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
  // Both cases are set explicitly, since a reused cell from section 0 would otherwise carry its
  // arrow into another section. Only section 0 reacts to taps.
  cell.setAccessoryType(path.section == 0 ? ui::TableViewCellAccessory::DisclosureIndicator
                                          : ui::TableViewCellAccessory::None);
  if (auto* detail = cell.detailTextLabel()) {
    detail->setTextColor(path.section == 0 && path.row == 0 ? ui::Color::rgb255(251, 75, 101) : ui::Color::grayColor());
  }
}

void KWLPropertyLikeTableView::configureCell(ui::TableViewCell& cell, ui::IndexPath path) {
  KWLPropertyPageTableView::configureCell(cell, path);
  if (auto* detail = cell.detailTextLabel()) {
    detail->setTextColor(path.row == 0 ? ui::Color::rgb255(251, 75, 101) : ui::Color::grayColor());
  }
}

// The callbacks are tied to positions, not titles: in section 0, row 0 is the exchange and row 1
// the cash-out. Whoever passes the sections has to keep that order. Other rows, and rows whose
// callback isn't set, do nothing.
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
  // The block captures a plain `this`: the page owns the button, so a shared pointer here would
  // form a cycle and neither would be freed.
  button_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { cashOutLikeAction(); });
  // No footer until the page's data arrive: the button is shown only with them.
}

// The button is disabled before the callback runs, so a second tap can't start another exchange
// while the first one is opening. The callback runs even when this is called directly, as the
// enabled state isn't checked here.
void KWLPropertyLikeTableView::cashOutLikeAction() {
  // One tap a second: the button is off for 1 s.
  button_->setEnabled(false);
  std::weak_ptr<ui::Button> weak = button_;
  buttonTimer_ = foundation::afterSeconds(1, [weak] {
    if (auto button = weak.lock()) button->setEnabled(true);
  });
  if (cashoutLike_) cashoutLike_();
}

// With a tip the base does the work and asks this class for its 94 extra points: 20 above the
// button, 54 for it and 20 below. Without one the footer ends at the button's lower edge, 20 + 54
// = 74. The old tip's text is cleared so that footerLabel() doesn't keep reporting it.
void KWLPropertyLikeTableView::updateFooterInfo(const std::optional<std::string>& tip) {
  if (tip) return KWLPropertyPageTableView::updateFooterInfo(tip);
  // Without a tip: the button alone, 74 high.
  const double width = bounds().width() > 0 ? bounds().width() : 375;
  footer_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, 74});
  layoutFooterExtra(*footer_, 0);
  if (footerLabel_) footerLabel_->setText("");
  setTableFooterView(footer_);
}

void KWLPropertyLikeTableView::setUserInfo(std::int64_t exchangeable, std::int64_t total) {
  figureLabel().setText(kwl_formatStringWithComma(exchangeable));
  lineLabel().setText(kwl_localizedFormat("累积收到%@赞", {kwl_formatStringWithComma(total)}));
}

// Changes the figure only; the line with the total stays as setUserInfo() left it.
void KWLPropertyLikeTableView::updateLikesNum(std::int64_t exchangeable) {
  figureLabel().setText(kwl_formatStringWithComma(exchangeable));
}

// Used for both footers, with and without a tip. At `top` 0 and a width of 375 the button runs
// from y 20 to 74 and is 345 wide. A change to these numbers has to be matched in
// footerExtraHeight() and in the 74 of updateFooterInfo().
void KWLPropertyLikeTableView::layoutFooterExtra(ui::View& footer, double top) {
  button_->setFrame({15, top + 20, footer.bounds().width() - 30, 54});
  footer.addSubview(button_);
}

// Experience.

std::shared_ptr<KWLPropertyExpTableView> KWLPropertyExpTableView::create() { return made<KWLPropertyExpTableView>(); }

// The base's caption, figure and line are hidden rather than removed, so figureLabel() and
// lineLabel() stay valid on this page.
KWLPropertyExpTableView::KWLPropertyExpTableView() : KWLPropertyPageTableView(208, std::string()) {
  caption_->setHidden(true);
  figure_->setHidden(true);
  line_->setHidden(true);
  badge_ = std::make_shared<ui::View>(ui::Rect{(375 - 96) / 2.0, 20, 96, 96});
  // Half of the side of 96, which makes the badge a circle; clipping to bounds then cuts the
  // square wave view to that shape.
  badge_->layer().setCornerRadius(48);
  badge_->setClipsToBounds(true);
  badge_->setBackgroundColor(ui::Color::rgb255(255, 243, 214));
  badge_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
  wave_ = std::make_shared<KWLWaveCoreView>(badge_->bounds());
  wave_->setWaveBackgroundColor(ui::Color::rgb255(206, 152, 0));
  wave_->setWaveForegroundColor(ui::Color::rgb255(255, 188, 0));
  // Goes in before the level and progress labels, so that the water is drawn behind the text.
  badge_->addSubview(wave_);
  auto label = [](ui::View& parent, ui::Rect frame, double size, ui::Color color, ui::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(KWLConfig::baseRegularFontWithSize(size));
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    parent.addSubview(l);
    return l;
  };
  const ui::Color dark = ui::Color::rgb255(30, 30, 30), grey = ui::Color::rgb255(150, 150, 150);
  userLevelLabel_ = label(*badge_, {0, 22, 96, 32}, 24, dark, ui::TextAlignment::Center);
  userLevelLabel_->setFont(KWLConfig::baseMediumFontWithSize(24));
  currentExpLabel_ = label(*badge_, {0, 56, 96, 18}, 13, dark, ui::TextAlignment::Center);
  // "我击败了 N% 用户" and "距升级还需 N", each centred on its line.
  const double mid = 375 / 2.0;
  youBeatLabel_ = label(*header_, {0, 132, mid - 28, 22}, 14, grey, ui::TextAlignment::Right);
  beatedUserPercentLabel_ = label(*header_, {mid - 26, 132, 52, 22}, 16, ui::Color::rgb255(255, 188, 0),
                                  ui::TextAlignment::Center);
  userLabel_ = label(*header_, {mid + 28, 132, mid - 28, 22}, 14, grey, ui::TextAlignment::Left);
  toNextLevelLabel_ = label(*header_, {0, 166, mid + 6, 22}, 14, grey, ui::TextAlignment::Right);
  needExpNextLevelLabel_ = label(*header_, {mid + 10, 166, mid - 10, 22}, 16, ui::Color::rgb255(0, 150, 215),
                                 ui::TextAlignment::Left);
  for (auto* l : {youBeatLabel_.get(), beatedUserPercentLabel_.get(), userLabel_.get(), toNextLevelLabel_.get(),
                  needExpNextLevelLabel_.get()}) {
    l->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  }
  youBeatLabel_->setText(KWLLocalizedString("我击败了"));
  userLabel_->setText(KWLLocalizedString("用户"));
  toNextLevelLabel_->setText(KWLLocalizedString("距升级还需"));
  headerContent().addSubview(badge_);
}

// Fills the labels and then sets the wave going. A progress of 0.25 gives "25%" and a wave at
// 0.25; 1.3 gives "130%" but a full wave at 1.
void KWLPropertyExpTableView::setUserExpInfo(std::int64_t level, std::int64_t /*total*/, std::int64_t toNext,
                                             double beaten, double progress) {
  // The labels show the fractions as they are; only the wave is clamped.
  auto percent = [](double fraction) {
    // Large enough for the longest float, 39 digits with sign, percent sign and terminator.
    char text[48];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(static_cast<float>(fraction) * 100.0f));
    return std::string(text);
  };
  beatedUserPercentLabel_->setText(percent(beaten));
  userLevelLabel_->setText(kwl_formatStringWithComma(level));
  needExpNextLevelLabel_->setText(kwl_formatStringWithComma(toNext));
  currentExpLabel_->setText(percent(std::isnan(progress) ? 0.0 : progress));
  // NaN has to be caught before the clamp: comparisons with NaN are false, so std::clamp would
  // hand it through to the wave.
  progress_ = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
  // The water rises or sinks to the new level from where it is; a running wave goes on.
  wave_->setFrame(badge_->bounds());
  wave_->setPercent(progress_);
  wave_->startWave();
}

void KWLPropertyExpTableView::configureCell(ui::TableViewCell& cell, ui::IndexPath path) {
  KWLPropertyPageTableView::configureCell(cell, path);
  if (auto* detail = cell.detailTextLabel()) {
    // Only the row counts, not the section, so the first value of each section is highlighted. The
    // other rows get their grey explicitly because cells are reused.
    detail->setTextColor(path.row == 0 ? ui::Color::rgb255(255, 188, 0) : ui::Color::grayColor());
  }
}
