#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/ui/Control.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBackground.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Touch.h"

namespace ui {

// The section index along the right edge: a touch on a title scrolls to its section.
class TableView::IndexStrip : public View {
 public:
  explicit IndexStrip(TableView& table) : table_(table) { setBackgroundColor(Color::clearColor()); }
  std::vector<std::string> titles;
  Color color;

  void draw(GraphicsContext& ctx, const Rect& rect) override {
    View::draw(ctx, rect);
    if (titles.empty()) return;
    const double step = std::min(16.0, bounds().height() / double(titles.size()));
    const double top = (bounds().height() - step * double(titles.size())) / 2;
    TextLayoutOptions o;
    o.width = bounds().width();
    o.numberOfLines = 1;
    o.alignment = TextAlignment::Center;
    o.defaultFont = Font::boldSystemFont(11);
    o.defaultColor = color;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      ctx.drawText(AttributedString(titles[i]), {0, top + step * double(i), bounds().width(), step}, o);
    }
  }
  void touchesBegan(const TouchSet& t) override { touched(t); }
  void touchesMoved(const TouchSet& t) override { touched(t); }
  void touchesEnded(const TouchSet&) override {}
  void touchesCancelled(const TouchSet&) override {}

 private:
  void touched(const TouchSet& t) {
    if (titles.empty() || t.empty()) return;
    const double step = std::min(16.0, bounds().height() / double(titles.size()));
    const double top = (bounds().height() - step * double(titles.size())) / 2;
    const double y = t.front()->locationInView(this).y;
    const long index = std::clamp(long((y - top) / step), 0L, long(titles.size()) - 1);
    table_.userTouchedIndexTitle(index);
  }
  TableView& table_;
};

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame),
      style_(style),
      sectionHeaderHeight_(style == TableViewStyle::Grouped ? 35 : 22),
      sectionFooterHeight_(style == TableViewStyle::Grouped ? 10 : 22) {
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(239, 239, 244) : Color::whiteColor());
  sectionIndexColor_ = tintColor();
  tap_ = std::make_shared<TapGestureRecognizer>();
  tap_->setCancelsTouchesInView(false);
  tap_->addTarget([this](GestureRecognizer& g) {
    if (g.state() == GestureState::Ended) handleTap();
  });
  tap_->shouldReceiveTouch = [this](GestureRecognizer&, const Touch& touch) {
    for (View* v = touch.view(); v && v != this; v = v->superview()) {
      if (dynamic_cast<Control*>(v) || dynamic_cast<IndexStrip*>(v)) return false;
    }
    return true;
  };
  addGestureRecognizer(tap_);
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
  dataSource_ = std::move(ds);
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
  tableDelegate_ = d;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
  if (loaded_) rebuildGeometry();
}

void TableView::setRowHeight(double h) {
  rowHeight_ = h;
  if (loaded_) reloadData();
}
void TableView::setSectionHeaderHeight(double h) {
  sectionHeaderHeight_ = h;
  if (loaded_) rebuildGeometry();
}
void TableView::setSectionFooterHeight(double h) {
  sectionFooterHeight_ = h;
  if (loaded_) rebuildGeometry();
}
void TableView::setSeparatorStyle(TableViewCellSeparatorStyle s) {
  separatorStyle_ = s;
  for (auto& [p, c] : visible_) configureCell(*c, p);
}
void TableView::setSeparatorColor(Color c) {
  separatorColor_ = std::move(c);
  for (auto& [p, cell] : visible_) configureCell(*cell, p);
}
void TableView::setSeparatorInset(EdgeInsets i) {
  separatorInset_ = i;
  for (auto& [p, c] : visible_) configureCell(*c, p);
}
void TableView::setSectionIndexColor(Color c) {
  sectionIndexColor_ = std::move(c);
  updateIndexStrip();
}
void TableView::setSectionIndexBackgroundColor(Color c) {
  sectionIndexBackground_ = std::move(c);
  updateIndexStrip();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
  if (tableHeader_) tableHeader_->removeFromSuperview();
  tableHeader_ = std::move(v);
  if (tableHeader_) addSubview(tableHeader_);
  if (loaded_) rebuildGeometry();
  setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
  if (tableFooter_) tableFooter_->removeFromSuperview();
  tableFooter_ = std::move(v);
  if (tableFooter_) addSubview(tableFooter_);
  if (loaded_) rebuildGeometry();
  setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
  if (backgroundView_ && backgroundView_->superview() == this) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    insertSubview(backgroundView_, 0);
    backgroundView_->setFrame(bounds());
  }
}

// Reuse ---------------------------------------------------------------------------------

void TableView::registerCell(const std::string& identifier, CellFactory factory) {
  cellFactories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
  auto& pool = reusePool_[identifier];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  if (auto it = cellFactories_.find(identifier); it != cellFactories_.end() && it->second) return it->second(identifier);
  return nullptr;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, IndexPath) {
  if (auto cell = dequeueReusableCell(identifier)) return cell;
  if (!warnedUnregistered_) {
    warnedUnregistered_ = true;
    foundation::logError("ui.table", "no cell registered for identifier \"" + identifier + "\"; using a default cell");
  }
  return std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
}

void TableView::registerHeaderFooter(const std::string& identifier, HeaderFooterFactory factory) {
  headerFactories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterView(const std::string& identifier) {
  auto& pool = headerPool_[identifier];
  if (!pool.empty()) {
    auto v = pool.back();
    pool.pop_back();
    v->prepareForReuse();
    return v;
  }
  if (auto it = headerFactories_.find(identifier); it != headerFactories_.end() && it->second) return it->second(identifier);
  return nullptr;
}

void TableView::enqueueCell(const std::shared_ptr<TableViewCell>& cell, IndexPath path) {
  if (auto d = tableDelegate_.lock()) d->didEndDisplayingCell(*this, *cell, path);
  cell->removeFromSuperview();
  if (cell->reuseIdentifier().empty()) return;
  auto& pool = reusePool_[cell->reuseIdentifier()];
  if (std::find(pool.begin(), pool.end(), cell) == pool.end()) pool.push_back(cell);
}

// Data ----------------------------------------------------------------------------------

void TableView::queryCounts(std::vector<long>* counts) const {
  counts->clear();
  auto ds = dataSource_.lock();
  if (!ds) return;
  auto& self = const_cast<TableView&>(*this);
  const long n = std::max(0L, ds->numberOfSections(self));
  for (long s = 0; s < n; ++s) counts->push_back(std::max(0L, ds->numberOfRows(self, s)));
}

long TableView::numberOfRows(long section) const {
  return section >= 0 && section < long(counts_.size()) ? counts_[std::size_t(section)] : 0;
}

long TableView::totalDataCount() const {
  long n = 0;
  for (long c : counts_) n += c;
  return n;
}

void TableView::dropSectionViews() {
  auto drop = [this](std::map<long, std::shared_ptr<View>>& views) {
    for (auto& [s, v] : views) {
      v->removeFromSuperview();
      if (auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(v); hf && !hf->reuseIdentifier().empty()) {
        headerPool_[hf->reuseIdentifier()].push_back(hf);
      }
    }
    views.clear();
  };
  drop(headers_);
  drop(footers_);
}

void TableView::reloadData() {
  loaded_ = true;
  hideSwipeButtons(nullptr, false);
  for (auto& [p, cell] : visible_) enqueueCell(cell, p);
  visible_.clear();
  dropSectionViews();
  selected_.clear();
  queryCounts(&counts_);
  heights_.assign(counts_.size(), {});
  if (auto ds = dataSource_.lock()) indexTitles_ = ds->sectionIndexTitles(*this);
  else indexTitles_.clear();
  rebuildGeometry();
  layoutVisible();
  notifyDataReloaded();
}

void TableView::change(const std::function<void(ListUpdate&)>& edit) {
  if (updateDepth_ > 0) {
    edit(pending_);
    return;
  }
  ListUpdate u;
  edit(u);
  applyUpdate(u);
}

void TableView::reloadSections(const std::vector<long>& s, TableViewRowAnimation) {
  change([&](ListUpdate& u) { u.reloadSections(s); });
}
void TableView::reloadRows(const std::vector<IndexPath>& p, TableViewRowAnimation) {
  change([&](ListUpdate& u) { u.reloadRows(p); });
}
void TableView::insertSections(const std::vector<long>& s, TableViewRowAnimation) {
  change([&](ListUpdate& u) { u.insertSections(s); });
}
void TableView::deleteSections(const std::vector<long>& s, TableViewRowAnimation) {
  change([&](ListUpdate& u) { u.deleteSections(s); });
}
void TableView::moveSection(long from, long to) {
  change([&](ListUpdate& u) { u.moveSection(from, to); });
}
void TableView::insertRows(const std::vector<IndexPath>& p, TableViewRowAnimation) {
  change([&](ListUpdate& u) { u.insertRows(p); });
}
void TableView::deleteRows(const std::vector<IndexPath>& p, TableViewRowAnimation) {
  change([&](ListUpdate& u) { u.deleteRows(p); });
}
void TableView::moveRow(IndexPath from, IndexPath to) {
  change([&](ListUpdate& u) { u.moveRow(from, to); });
}

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  if (updateDepth_ == 0) return;
  if (--updateDepth_ > 0) return;
  ListUpdate u = std::move(pending_);
  pending_ = ListUpdate{};
  applyUpdate(u);
}

void TableView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
  beginUpdates();
  if (updates) updates();
  endUpdates();
  if (completion) completion(true);
}

void TableView::applyUpdate(const ListUpdate& update) {
  if (!loaded_) {
    reloadData();
    return;
  }
  std::vector<long> newCounts;
  queryCounts(&newCounts);
  std::string error;
  auto mapping = update.resolve(counts_, newCounts, &error);
  if (!mapping) {
    foundation::logError("ui.table", "invalid batch update (" + error + "); reloading all rows");
    reloadData();
    return;
  }
  visible_ = mapping->carry(visible_, [this](auto& cell, IndexPath p) { enqueueCell(cell, p); });
  selected_ = mapping->carry(selected_);
  std::vector<std::vector<RowHeight>> heights(newCounts.size());
  for (const auto& [from, to] : mapping->rows) {
    if (std::size_t(from.section) < heights_.size() && std::size_t(from.row) < heights_[std::size_t(from.section)].size()) {
      auto& row = heights[std::size_t(to.section)];
      if (row.size() <= std::size_t(to.row)) row.resize(std::size_t(to.row) + 1, RowHeight{0, false});
      row[std::size_t(to.row)] = heights_[std::size_t(from.section)][std::size_t(from.row)];
    }
  }
  heights_ = std::move(heights);
  counts_ = std::move(newCounts);
  dropSectionViews();
  if (auto ds = dataSource_.lock()) indexTitles_ = ds->sectionIndexTitles(*this);
  rebuildGeometry();
  for (auto& [p, cell] : visible_) configureCell(*cell, p);
  layoutVisible();
  notifyDataReloaded();
}

// Geometry ------------------------------------------------------------------------------

double TableView::headerHeightFor(long section) const {
  auto& self = const_cast<TableView&>(*this);
  if (auto d = tableDelegate_.lock()) {
    if (auto h = d->heightForHeader(self, section)) {
      if (!(style_ == TableViewStyle::Grouped && *h == 0)) return std::max(0.0, *h);
    }
  }
  if (style_ == TableViewStyle::Grouped) return sectionHeaderHeight_;
  if (auto ds = dataSource_.lock(); ds && ds->titleForHeader(self, section)) return sectionHeaderHeight_;
  return 0;
}

double TableView::footerHeightFor(long section) const {
  auto& self = const_cast<TableView&>(*this);
  if (auto d = tableDelegate_.lock()) {
    if (auto h = d->heightForFooter(self, section)) {
      if (!(style_ == TableViewStyle::Grouped && *h == 0)) return std::max(0.0, *h);
    }
  }
  if (style_ == TableViewStyle::Grouped) return sectionFooterHeight_;
  if (auto ds = dataSource_.lock(); ds && ds->titleForFooter(self, section)) return sectionFooterHeight_;
  return 0;
}

double TableView::rowHeightFor(IndexPath p) const {
  auto& self = const_cast<TableView&>(*this);
  auto d = tableDelegate_.lock();
  if (d) {
    if (auto h = d->heightForRow(self, p)) return std::max(0.0, *h);
  }
  if (rowHeight_ >= 0) return rowHeight_;
  auto& row = const_cast<std::vector<RowHeight>&>(heights_[std::size_t(p.section)]);
  if (row.size() <= std::size_t(p.row)) row.resize(std::size_t(p.row) + 1, RowHeight{0, false});
  RowHeight& h = row[std::size_t(p.row)];
  if (!h.measured && h.value <= 0) {
    std::optional<double> e = d ? d->estimatedHeightForRow(self, p) : std::nullopt;
    h.value = e ? *e : (estimatedRowHeight_ > 0 ? estimatedRowHeight_ : 44);
  }
  return h.value;
}

void TableView::rebuildGeometry() {
  if (heights_.size() < counts_.size()) heights_.resize(counts_.size());
  double y = tableHeader_ ? tableHeader_->bounds().height() : 0;
  sections_.assign(counts_.size(), {});
  for (std::size_t s = 0; s < counts_.size(); ++s) {
    SectionGeometry& g = sections_[s];
    g.top = y;
    g.header = headerHeightFor(long(s));
    g.rowTops.resize(std::size_t(counts_[s]) + 1);
    double r = y + g.header;
    for (long i = 0; i < counts_[s]; ++i) {
      g.rowTops[std::size_t(i)] = r;
      r += rowHeightFor({long(s), i});
    }
    g.rowTops.back() = r;
    g.footer = footerHeightFor(long(s));
    y = g.bottom();
  }
  if (tableFooter_) y += tableFooter_->bounds().height();
  setContentSize({bounds().width(), y});
  layoutTableHeaderFooter();
}

void TableView::layoutTableHeaderFooter() {
  const double w = bounds().width();
  if (tableHeader_) tableHeader_->setFrame({0, 0, w, tableHeader_->bounds().height()});
  if (tableFooter_) {
    const double top = sections_.empty() ? (tableHeader_ ? tableHeader_->bounds().height() : 0) : sections_.back().bottom();
    tableFooter_->setFrame({0, top, w, tableFooter_->bounds().height()});
  }
}

Rect TableView::rectForSection(long s) const {
  if (s < 0 || s >= long(sections_.size())) return {};
  const auto& g = sections_[std::size_t(s)];
  return {0, g.top, bounds().width(), g.bottom() - g.top};
}

Rect TableView::rectForRow(IndexPath p) const {
  if (p.section < 0 || p.section >= long(sections_.size())) return {};
  const auto& g = sections_[std::size_t(p.section)];
  if (p.row < 0 || p.row + 1 >= long(g.rowTops.size())) return {};
  const double top = g.rowTops[std::size_t(p.row)];
  return {0, top, bounds().width(), g.rowTops[std::size_t(p.row) + 1] - top};
}

Rect TableView::rectForHeader(long s) const {
  if (s < 0 || s >= long(sections_.size())) return {};
  const auto& g = sections_[std::size_t(s)];
  return {0, g.top, bounds().width(), g.header};
}

Rect TableView::rectForFooter(long s) const {
  if (s < 0 || s >= long(sections_.size())) return {};
  const auto& g = sections_[std::size_t(s)];
  return {0, g.rowTops.back(), bounds().width(), g.footer};
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& r) const {
  std::vector<IndexPath> out;
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    const auto& g = sections_[s];
    if (g.rowTops.size() < 2 || g.rowTops.back() <= r.minY() || g.rowTops.front() >= r.maxY()) continue;
    auto first = std::upper_bound(g.rowTops.begin(), g.rowTops.end() - 1, r.minY());
    long row = std::max(0L, long(first - g.rowTops.begin()) - 1);
    for (; row + 1 < long(g.rowTops.size()) && g.rowTops[std::size_t(row)] < r.maxY(); ++row) {
      if (g.rowTops[std::size_t(row) + 1] > g.rowTops[std::size_t(row)] || g.rowTops[std::size_t(row)] >= r.minY()) {
        out.push_back({long(s), row});
      }
    }
  }
  return out;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
  if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
  for (const auto& ip : indexPathsForRowsInRect({0, p.y, bounds().width(), 0.001})) {
    if (rectForRow(ip).contains({0, p.y})) return ip;
  }
  return std::nullopt;
}

// Visible rows --------------------------------------------------------------------------

void TableView::configureCell(TableViewCell& cell, IndexPath) {
  cell.setTableSeparator(separatorStyle_ == TableViewCellSeparatorStyle::SingleLine, separatorInset_, separatorColor_);
  cell.setNeedsDisplay();
}

void TableView::displayCell(const std::shared_ptr<TableViewCell>& cell, IndexPath path) {
  if (!cell->everDisplayed_) {
    cell->everDisplayed_ = true;
    ++cellsCreated_;
  }
  configureCell(*cell, path);
  const bool selected = std::find(selected_.begin(), selected_.end(), path) != selected_.end();
  if (cell->isSelected() != selected) cell->setSelected(selected);
  if (cell->isHighlighted()) cell->setHighlighted(false);
  cell->setFrame(rectForRow(path));
  detail::insertAboveBackground(*this, backgroundView_.get(), cell);
  if (auto d = tableDelegate_.lock()) d->willDisplayCell(*this, *cell, path);
}

std::shared_ptr<View> TableView::makeSectionView(long section, bool header) {
  std::shared_ptr<View> v;
  if (auto d = tableDelegate_.lock()) v = header ? d->viewForHeader(*this, section) : d->viewForFooter(*this, section);
  if (v) return v;
  auto ds = dataSource_.lock();
  if (!ds) return nullptr;
  auto title = header ? ds->titleForHeader(*this, section) : ds->titleForFooter(*this, section);
  if (!title) return nullptr;
  const std::string id = header ? "ui.table.header" : "ui.table.footer";
  auto hf = dequeueReusableHeaderFooterView(id);
  if (!hf) hf = std::make_shared<TableViewHeaderFooterView>(id);
  Label& l = hf->textLabel();
  l.setText(*title);
  if (style_ == TableViewStyle::Plain) {
    hf->setBackgroundColor(Color::rgb255(247, 247, 247));
    l.setFont(Font::boldSystemFont(14));
    l.setTextColor(Color::blackColor());
  } else {
    hf->setBackgroundColor(Color::clearColor());
    l.setFont(Font::systemFont(13));
    l.setTextColor(Color::rgb255(109, 109, 114));
  }
  return hf;
}

void TableView::measureVisible(bool* changed) {
  *changed = false;
  if (rowHeight_ >= 0) return;
  for (auto& [p, cell] : visible_) {
    auto& row = heights_[std::size_t(p.section)];
    if (row.size() <= std::size_t(p.row)) row.resize(std::size_t(p.row) + 1, RowHeight{0, false});
    RowHeight& h = row[std::size_t(p.row)];
    if (h.measured && h.value > 0) continue;
    if (auto d = tableDelegate_.lock(); d && d->heightForRow(*this, p)) continue;
    const Size fit = cell->sizeThatFits({bounds().width(), 0});
    h.measured = true;
    if (std::fabs(fit.height - h.value) > 0.01) {
      h.value = fit.height;
      *changed = true;
    }
  }
}

void TableView::layoutVisible() {
  if (!loaded_ || inLayout_) return;
  inLayout_ = true;
  auto ds = dataSource_.lock();
  for (int pass = 0; pass < 4; ++pass) {
    const Rect visible = bounds();
    std::vector<IndexPath> needed = indexPathsForRowsInRect(visible);
    std::map<IndexPath, std::shared_ptr<TableViewCell>> next;
    for (auto& [p, cell] : visible_) {
      if (std::binary_search(needed.begin(), needed.end(), p)) next[p] = cell;
      else enqueueCell(cell, p);
    }
    visible_ = std::move(next);
    for (const auto& p : needed) {
      if (visible_.count(p) || !ds) continue;
      auto cell = ds->cellForRow(*this, p);
      if (!cell) {
        foundation::logError("ui.table", "the data source gave no cell for a row; showing an empty one");
        cell = std::make_shared<TableViewCell>();
      }
      visible_[p] = cell;
      displayCell(cell, p);
    }
    bool changed = false;
    measureVisible(&changed);
    if (!changed) break;
    rebuildGeometry();
  }
  for (auto& [p, cell] : visible_) {
    const Rect r = rectForRow(p);
    if (!(cell->frame() == r)) cell->setFrame(r);
  }

  // Section headers and footers of the sections on screen.
  const Rect visible = bounds();
  const double pinTop = visible.y() + contentInset().top;
  for (long s = 0; s < long(sections_.size()); ++s) {
    const auto& g = sections_[std::size_t(s)];
    const bool onScreen = g.top < visible.maxY() && g.bottom() > visible.minY();
    for (bool header : {true, false}) {
      auto& views = header ? headers_ : footers_;
      const double h = header ? g.header : g.footer;
      auto it = views.find(s);
      if (!onScreen || h <= 0) {
        if (it != views.end()) {
          it->second->removeFromSuperview();
          views.erase(it);
        }
        continue;
      }
      if (it == views.end()) {
        auto v = makeSectionView(s, header);
        if (!v) continue;
        it = views.emplace(s, v).first;
        addSubview(v);
      }
      double y = header ? g.top : g.rowTops.back();
      if (style_ == TableViewStyle::Plain && header) y = std::clamp(pinTop, g.top, std::max(g.top, g.rowTops.back() - h));
      it->second->setFrame({0, y, visible.width(), h});
      if (style_ == TableViewStyle::Plain && header) bringSubviewToFront(it->second.get());
    }
  }
  if (backgroundView_) backgroundView_->setFrame(visible);
  detail::keepBackgroundAtBack(*this, backgroundView_.get());
  updateIndexStrip();
  inLayout_ = false;
}

void TableView::updateIndexStrip() {
  if (indexTitles_.empty()) {
    if (indexStrip_) indexStrip_->removeFromSuperview();
    return;
  }
  if (!indexStrip_) indexStrip_ = std::make_shared<IndexStrip>(*this);
  indexStrip_->titles = indexTitles_;
  indexStrip_->color = sectionIndexColor_;
  indexStrip_->setBackgroundColor(sectionIndexBackground_);
  const Rect b = bounds();
  const EdgeInsets in = contentInset();
  indexStrip_->setFrame({b.maxX() - 16, b.y() + in.top, 16, b.height() - in.top - in.bottom});
  indexStrip_->setNeedsDisplay();
  if (indexStrip_->superview() != this) addSubview(indexStrip_);
  else bringSubviewToFront(indexStrip_.get());
}

void TableView::userTouchedIndexTitle(long index) {
  auto ds = dataSource_.lock();
  if (!ds || index < 0 || index >= long(indexTitles_.size()) || sections_.empty()) return;
  const long s = std::clamp(ds->sectionForSectionIndexTitle(*this, indexTitles_[std::size_t(index)], index), 0L,
                            long(sections_.size()) - 1);
  Point p = contentOffset();
  p.y = std::clamp(sections_[std::size_t(s)].top - contentInset().top, minimumContentOffset().y, maximumContentOffset().y);
  setContentOffset(p, false);
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (!loaded_) {
    reloadData();
    return;
  }
  layoutTableHeaderFooter();
  layoutVisible();
}

void TableView::contentOffsetDidChange() { layoutVisible(); }

void TableView::boundsSizeDidChange(Size oldSize) {
  ScrollView::boundsSizeDidChange(oldSize);
  if (loaded_ && oldSize.width != bounds().width()) rebuildGeometry();
  setNeedsLayout();
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath path) const {
  auto it = visible_.find(path);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (const auto& [p, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (const auto& [p, c] : visible_) out.push_back(p);
  return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (const auto& [p, c] : visible_) {
    if (c.get() == &cell) return p;
  }
  return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(long s) const {
  auto it = headers_.find(s);
  return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long s) const {
  auto it = footers_.find(s);
  return it == footers_.end() ? nullptr : it->second;
}

void TableView::scrollToRow(IndexPath path, TableViewScrollPosition position, bool animated) {
  if (!loaded_) reloadData();
  const Rect r = rectForRow(path);
  if (path.section < 0 || path.section >= long(sections_.size()) || path.row < 0 || path.row >= numberOfRows(path.section)) {
    foundation::logError("ui.table", "scrollToRow: no such row");
    return;
  }
  const EdgeInsets in = contentInset();
  const double h = bounds().height();
  const double pinned = style_ == TableViewStyle::Plain ? sections_[std::size_t(path.section)].header : 0;
  Point p = contentOffset();
  switch (position) {
    case TableViewScrollPosition::Top:
      p.y = r.minY() - pinned - in.top;
      break;
    case TableViewScrollPosition::Middle:
      p.y = r.midY() - (h - in.top - in.bottom) / 2 - in.top;
      break;
    case TableViewScrollPosition::Bottom:
      p.y = r.maxY() - h + in.bottom;
      break;
    case TableViewScrollPosition::None:
      if (r.minY() - pinned < p.y + in.top) p.y = r.minY() - pinned - in.top;
      else if (r.maxY() > p.y + h - in.bottom) p.y = r.maxY() - h + in.bottom;
      break;
  }
  p.y = std::clamp(p.y, minimumContentOffset().y, maximumContentOffset().y);
  if (p == contentOffset()) return;
  setContentOffset(p, animated);
}

void TableView::scrollToNearestSelectedRow(TableViewScrollPosition position, bool animated) {
  if (auto p = indexPathForSelectedRow()) scrollToRow(*p, position, animated);
}

// Selection -----------------------------------------------------------------------------

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  return *std::min_element(selected_.begin(), selected_.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
  auto out = selected_;
  std::sort(out.begin(), out.end());
  return out;
}

void TableView::selectRow(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position) {
  if (!path) {
    for (const auto& p : indexPathsForSelectedRows()) deselectRow(p, animated);
    return;
  }
  if (!allowsMultiple_) {
    for (const auto& p : indexPathsForSelectedRows()) {
      if (p != *path) deselectRow(p, animated);
    }
  }
  if (std::find(selected_.begin(), selected_.end(), *path) == selected_.end()) selected_.push_back(*path);
  if (auto c = cellForRow(*path)) c->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRow(*path, position, animated);
}

void TableView::deselectRow(IndexPath path, bool animated) {
  auto it = std::find(selected_.begin(), selected_.end(), path);
  if (it != selected_.end()) selected_.erase(it);
  if (auto c = cellForRow(path)) c->setSelected(false, animated);
}

void TableView::userTappedRow(IndexPath path) {
  auto d = tableDelegate_.lock();
  if (!allowsSelection_) return;
  if (!d || d->shouldHighlightRow(*this, path)) {
    if (auto c = cellForRow(path)) c->setHighlighted(true);
    if (d) d->didHighlightRow(*this, path);
    if (auto c = cellForRow(path)) c->setHighlighted(false);
    if (d) d->didUnhighlightRow(*this, path);
  }
  const bool isSelected = std::find(selected_.begin(), selected_.end(), path) != selected_.end();
  if (allowsMultiple_ && isSelected) {
    auto target = d ? d->willDeselectRow(*this, path) : std::optional<IndexPath>(path);
    if (!target) return;
    deselectRow(*target, false);
    if (d) d->didDeselectRow(*this, *target);
    return;
  }
  auto target = d ? d->willSelectRow(*this, path) : std::optional<IndexPath>(path);
  if (!target) return;
  if (!allowsMultiple_) {
    for (const auto& p : indexPathsForSelectedRows()) {
      if (p == *target) continue;
      auto q = d ? d->willDeselectRow(*this, p) : std::optional<IndexPath>(p);
      if (!q) continue;
      deselectRow(*q, false);
      if (d) d->didDeselectRow(*this, *q);
    }
  }
  if (std::find(selected_.begin(), selected_.end(), *target) == selected_.end()) selected_.push_back(*target);
  if (auto c = cellForRow(*target)) c->setSelected(true);
  if (d) d->didSelectRow(*this, *target);
}

TableViewCell* TableView::cellShowingButtons() const {
  for (const auto& [p, c] : visible_) {
    if (c->isShowingRightButtons() || c->revealedOffset() > 0) return c.get();
  }
  return nullptr;
}

void TableView::hideSwipeButtons(const TableViewCell* except, bool animated) {
  for (const auto& [p, c] : visible_) {
    if (c.get() != except && (c->isShowingRightButtons() || c->revealedOffset() > 0)) c->hideRightButtons(animated);
  }
}

void TableView::handleTap() {
  if (cellShowingButtons()) {
    hideSwipeButtons(nullptr, true);
    return;
  }
  if (auto p = indexPathForRowAtPoint(tap_->locationInView(this))) userTappedRow(*p);
}

bool TableView::panShouldBegin(Point t) {
  if (std::fabs(t.x) > std::fabs(t.y) && !canScrollHorizontally()) {
    const Point at = panGestureRecognizer().locationInView(this);
    if (auto p = indexPathForRowAtPoint(at)) {
      if (auto c = cellForRow(*p); c && c->revealWidth() > 0) return false;
    }
  }
  hideSwipeButtons(nullptr, true);
  return true;
}

}  // namespace ui
