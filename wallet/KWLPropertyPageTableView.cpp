/*
 * Builds the table the wallet pages extend and drives its figure, rows and footer. Without
 * adopt(), called once a shared_ptr owns the page, the table has no source for its rows and no
 * receiver for taps. Rows go from setSections() into sections_, and the reload reads them back
 * through numberOfRows() and configureCell(); a tap passes through didSelectRow() to the
 * subclass's rowTapped(). Subclasses add footer views through footerExtraHeight() and
 * layoutFooterExtra(), which have to agree on the space used. The count and the tap pause run on
 * timers that hold the page weakly.
 */
#include "wallet/KWLPropertyPageTableView.h"

#include <algorithm>
#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace {
constexpr const char* kCellID = "KWLPropertyPageCell";
constexpr double kScreenWidth = 375;
}  // namespace

// The search runs over the localized text only and resumes after each placeholder, so a "%@"
// inside an argument is never expanded. A placeholder without an argument becomes empty and
// surplus arguments are dropped: "%@/%@" with {"3"} gives "3/".
std::string kwl_localizedFormat(std::string_view format, const std::vector<std::string>& args) {
  std::string text = KWLLocalizedString(format);
  std::string out;
  std::size_t next = 0, at = 0;
  for (std::size_t found; (found = text.find("%@", at)) != std::string::npos; at = found + 2) {
    out += text.substr(at, found - at);
    out += next < args.size() ? args[next++] : std::string();
  }
  return out + text.substr(at);
}

KWLPropertyPageTableView::KWLPropertyPageTableView(double headerHeight, std::string caption)
    : ui::TableView(ui::Rect{0, 0, 0, 0}, ui::TableViewStyle::Grouped) {
  setBounces(false);
  setRowHeight(44);
  registerCell(kCellID, [](const std::string& id) {
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, id);
  });
  header_ = std::make_shared<ui::View>(ui::Rect{0, 0, kScreenWidth, headerHeight});
  header_->setBackgroundColor(ui::Color::whiteColor());
  header_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  // Adds a centred label across the full header; y and h are fixed, so headerHeight has to leave
  // room down to 124, where the third label ends (104 + 20).
  auto label = [this](double y, double h, double size, ui::Color color) {
    auto l = std::make_shared<ui::Label>(ui::Rect{0, y, kScreenWidth, h});
    l->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setFont(KWLConfig::baseRegularFontWithSize(size));
    l->setTextColor(color);
    header_->addSubview(l);
    return l;
  };
  caption_ = label(24, 20, 14, ui::Color::rgb255(150, 150, 150));
  caption_->setText(std::move(caption));
  figure_ = label(50, 48, 36, ui::Color::rgb255(238, 187, 44));
  line_ = label(104, 20, 13, ui::Color::rgb255(150, 150, 150));
  setTableHeaderView(header_);
}

KWLPropertyPageTableView::~KWLPropertyPageTableView() {
  if (countTimer_) countTimer_->invalidate();
  if (tapTimer_) tapTimer_->invalidate();
}

// Can't be done in the constructor: shared_from_this() works only once a shared_ptr owns the page.
// The table gets weak pointers, so the page doesn't keep itself alive.
void KWLPropertyPageTableView::adopt() {
  auto self = std::dynamic_pointer_cast<KWLPropertyPageTableView>(shared_from_this());
  setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
  setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
}

void KWLPropertyPageTableView::setSections(KWLDefaultCellSections sections) {
  sections_ = std::move(sections);
  reloadData();
}

void KWLPropertyPageTableView::updateFooterInfo(const std::optional<std::string>& tip) {
  if (!tip) return;
  // Before the first layout the bounds are empty, as the constructor passes a zero rectangle, so
  // the design width of 375 stands in.
  const double width = std::max(0.0, bounds().width() > 0 ? bounds().width() : kScreenWidth);
  if (!footerLabel_) {
    footerLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 10, width - 30, 0});
    footerLabel_->setNumberOfLines(0);
    footerLabel_->setFont(KWLConfig::baseRegularFontWithSize(9));
    footerLabel_->setTextColor(ui::Color::lightGrayColor());
  }
  footerLabel_->setText(*tip);
  const ui::Size size = footerLabel_->sizeThatFits({width - 30, 100000});
  const double extra = footerExtraHeight();
  // The height is the subclass's extra, the measured tip and 10 above and below it. With an extra
  // of 94 and a tip 24 high the footer is 138 high and the tip starts at 104.
  footer_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, extra + size.height + 20});
  layoutFooterExtra(*footer_, 0);
  footerLabel_->setFrame({15, extra + 10, width - 30, size.height});
  footer_->addSubview(footerLabel_);
  setTableFooterView(footer_);
}

// Replaces a running count, so two timers never write the figure in turn. The distance rounded up
// gives the number of steps: 3 to 10 takes 7 steps of about 0.29 s, 0 to 1000 takes the limit of
// 200 steps of 0.01 s, moving 5 each time. Equal values set the text at once, which also keeps the
// division by steps away from zero.
void KWLPropertyPageTableView::countFigure(double from, double to, std::function<std::string(double)> format) {
  if (countTimer_) countTimer_->invalidate();
  const double distance = std::fabs(to - from);
  const long steps = std::clamp<long>(static_cast<long>(std::ceil(distance)), 0, 200);
  if (steps == 0) {
    figure_->setText(format(to));
    return;
  }
  // The counter is on the heap because the block captures by value and its captures are const;
  // copies of the block share the one count.
  auto step = std::make_shared<long>(0);
  std::weak_ptr<KWLPropertyPageTableView> weak =
      std::dynamic_pointer_cast<KWLPropertyPageTableView>(shared_from_this());
  figure_->setText(format(from));
  countTimer_ = foundation::Timer::scheduledSeconds(2.0 / static_cast<double>(steps), true,
                                                    [weak, step, steps, from, to, format](foundation::Timer& timer) {
                                                      auto self = weak.lock();
                                                      if (!self) return timer.invalidate();
                                                      ++*step;
                                                      const bool last = *step >= steps;
                                                      const double value =
                                                          last ? to : from + (to - from) * double(*step) / double(steps);
                                                      self->figure_->setText(format(std::round(value)));
                                                      if (last) timer.invalidate();
                                                    });
}

long KWLPropertyPageTableView::numberOfRows(ui::TableView&, long section) {
  return section >= 0 && section < static_cast<long>(sections_.size())
             ? static_cast<long>(sections_[static_cast<std::size_t>(section)].size())
             : 0;
}

std::shared_ptr<ui::TableViewCell> KWLPropertyPageTableView::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellID, path);
  configureCell(*cell, path);
  return cell;
}

void KWLPropertyPageTableView::configureCell(ui::TableViewCell& cell, ui::IndexPath path) {
  cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  if (path.section >= static_cast<long>(sections_.size())) return;
  const auto& rows = sections_[static_cast<std::size_t>(path.section)];
  if (path.row >= static_cast<long>(rows.size())) return;
  const auto& model = rows[static_cast<std::size_t>(path.row)];
  cell.textLabel().setText(model.title);
  cell.textLabel().setFont(KWLConfig::baseRegularFontWithSize(15));
  // A row without a value writes an empty string, otherwise a reused cell would go on showing the
  // value of its previous row.
  if (auto* detail = cell.detailTextLabel()) detail->setText(model.subTitle.value_or(""));
}

void KWLPropertyPageTableView::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  if (!isUserInteractionEnabled()) return;
  // Taps go off before rowTapped() runs, so whatever the handler opens can't be opened twice by a
  // quick second tap. The timer brings them back after 1 s, whether or not the handler has
  // finished.
  setUserInteractionEnabled(false);
  std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
  tapTimer_ = foundation::afterSeconds(1, [weak] {
    if (auto self = weak.lock()) self->setUserInteractionEnabled(true);
  });
  rowTapped(path);
}
