/*
 * Shows columns of rows as scroll views that come to rest with a row in the middle band. Setting a
 * data source or delegate only marks the picker unloaded; the next layout or query asks them for
 * counts and sizes and rebuilds the columns. Scrolling makes a column lay out the rows in sight,
 * drawing on a pool of views that went out of sight. When movement ends, the column snaps to a
 * row, stores it as selected and, if the user caused the movement, passes it through the picker to
 * the delegate.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/foundation/Log.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace ui {

// One component: a scroll view whose content inset lets the first and last rows reach the
// middle band. The offset of row r is r * rowHeight - inset.top.
class PickerView::Column : public ScrollView, public ScrollViewDelegate {
 public:
  Column(PickerView& picker, long component) : picker_(picker), component_(component) {
    setBackgroundColor(Color::clearColor());
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
    setAlwaysBounceVertical(true);
    setScrollsToTop(false);
    tap_ = std::make_shared<TapGestureRecognizer>();
    // The recognizer belongs to this column, so the raw this lives as long as the column does. The
    // location is in content coordinates, the same space in which the rows are laid out.
    tap_->addTarget([this](GestureRecognizer& g) {
      if (g.state() == GestureState::Ended) tapped(tap_->locationInView(this).y);
    });
    addGestureRecognizer(tap_);
  }

  long component() const { return component_; }
  void setComponent(long c) { component_ = c; }
  long rows = 0;
  double rowHeight = kDefaultRowHeight;
  long selected = 0;

  double offsetForRow(long row) const { return double(row) * rowHeight - contentInset().top; }
  // Gives the row nearest the band, or -1 without rows. With a height of 32 and a top inset of 92,
  // offset 20 gives 112 / 32 = 3.5, which rounds to row 4; offsets past either end clamp to the
  // first or last row.
  long rowAtOffset(double y) const {
    if (rows <= 0 || rowHeight <= 0) return -1;
    return std::clamp(long(std::lround((y + contentInset().top) / rowHeight)), 0L, rows - 1);
  }

  // Geometry and rows after a change of frame, row count or height.
  void reload(bool dropViews) {
    if (dropViews) {
      for (auto& [r, v] : shown_) recycle(v);
      shown_.clear();
    }
    // Half the space left beside one row: 216 high with rows of 32 gives 92, so row 0 rests at
    // offset -92. The inset must be set before offsetForRow is used below, since that reads it.
    const double band = std::max(0.0, (bounds().height() - rowHeight) / 2);
    setContentInset({band, 0, band, 0});
    setContentSize({bounds().width(), double(rows) * rowHeight});
    // An empty column holds -1; once rows come back the clamp turns that into row 0. A selection
    // past a shortened list moves to the last row.
    selected = rows > 0 ? std::clamp(selected, 0L, rows - 1) : -1;
    stopScrolling();
    setContentOffset({0, offsetForRow(std::max(0L, selected))});
    // Needed even after setting the offset, because the offset may be unchanged while the rows,
    // their height or the width are new.
    layoutRows();
  }

  void select(long row, bool animated) {
    if (rows <= 0) return;
    selected = std::clamp(row, 0L, rows - 1);
    // Marks the movement as coming from code, so the settle after an animation reports nothing.
    // The selection is already stored, so selectedRow gives the new row while the wheel still
    // turns.
    userScroll_ = false;
    setContentOffset({0, offsetForRow(selected)}, animated);
  }

  std::shared_ptr<View> viewForRow(long row) const {
    auto it = shown_.find(row);
    return it == shown_.end() ? nullptr : it->second;
  }

  // ScrollViewDelegate (its own).
  void scrollViewWillBeginDragging(ScrollView&) override { userScroll_ = true; }
  void scrollViewWillEndDragging(ScrollView&, Point, Point* target) override {
    // Moves the end point of the fling onto a row, so the deceleration itself stops there and
    // settle has little or nothing to correct.
    if (rows > 0) target->y = offsetForRow(rowAtOffset(target->y));
  }
  void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
    // With deceleration to come, settling waits for scrollViewDidEndDecelerating; otherwise this
    // is the end of the movement.
    if (!decelerate) settle();
  }
  void scrollViewDidEndDecelerating(ScrollView&) override { settle(); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { settle(); }

 protected:
  void contentOffsetDidChange() override { layoutRows(); }

 private:
  void tapped(double y) {
    if (rows <= 0 || rowHeight <= 0) return;
    // Rows start at content y 0, so y 100 with rows of 32 is row 3. A tap in the inset above or
    // below the rows counts as the first or last row.
    const long row = std::clamp(long(std::floor(y / rowHeight)), 0L, rows - 1);
    userScroll_ = true;
    // A row already in the middle needs no animation, so settle is called directly instead of
    // waiting for one to end.
    if (std::fabs(contentOffset().y - offsetForRow(row)) < 0.5) settle();
    else setContentOffset({0, offsetForRow(row)}, true);
  }

  void settle() {
    const long row = rowAtOffset(contentOffset().y);
    if (row < 0) return;
    if (std::fabs(contentOffset().y - offsetForRow(row)) > 0.01) setContentOffset({0, offsetForRow(row)});
    // Worked out before both fields change. They are updated before the delegate is called, so a
    // delegate that reads the selection or selects another row works on the finished state.
    const bool report = userScroll_ && row != selected;
    userScroll_ = false;
    selected = row;
    if (report) picker_.columnSettled(component_, row);
  }

  void recycle(const std::shared_ptr<View>& v) {
    v->removeFromSuperview();
    pool_.push_back(v);
  }

  void layoutRows() {
    if (rowHeight <= 0) return;
    const Rect b = bounds();
    const long first = std::max(0L, long(std::floor(b.minY() / rowHeight)));
    // The ceil can take in one row past the lower edge. At offset -92 and height 216 the bottom is
    // 124, so rows 0 to 4 are kept although row 4 starts at 128. With no rows, last is -1 and the
    // views shown are all recycled.
    const long last = std::min(rows - 1, long(std::ceil(b.maxY() / rowHeight)));
    // Recycling comes before making, so a row coming in can take the view of one that just left.
    for (auto it = shown_.begin(); it != shown_.end();) {
      if (it->first < first || it->first > last) {
        recycle(it->second);
        it = shown_.erase(it);
      } else {
        ++it;
      }
    }
    for (long r = first; r <= last; ++r) {
      auto it = shown_.find(r);
      if (it == shown_.end()) {
        auto v = makeRowView(r);
        addSubview(v);
        it = shown_.emplace(r, v).first;
      }
      it->second->setFrame({0, double(r) * rowHeight, b.width(), rowHeight});
    }
  }

  std::shared_ptr<View> makeRowView(long row) {
    std::shared_ptr<View> reusing;
    if (!pool_.empty()) {
      reusing = pool_.back();
      pool_.pop_back();
    }
    auto d = picker_.delegate_.lock();
    if (d) {
      if (auto v = d->viewForRow(picker_, row, component_, reusing)) return v;
    }
    // The pool may hold views the delegate made. When the delegate returns null, a pooled Label is
    // used again and another kind of view is dropped for a new Label.
    auto label = std::dynamic_pointer_cast<Label>(reusing);
    if (!label) label = std::make_shared<Label>();
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::systemFont(21));
    label->setBackgroundColor(Color::clearColor());
    std::optional<AttributedString> attributed = d ? d->attributedTitleForRow(picker_, row, component_) : std::nullopt;
    if (attributed) {
      label->setAttributedText(attributed);
    } else {
      // A reused label may still hold another row's attributed text, so that is cleared before the
      // plain title is set.
      label->setAttributedText(std::nullopt);
      label->setText((d ? d->titleForRow(picker_, row, component_) : std::nullopt).value_or("?"));
    }
    return label;
  }

  PickerView& picker_;
  long component_;
  bool userScroll_ = false;
  std::map<long, std::shared_ptr<View>> shown_;
  std::vector<std::shared_ptr<View>> pool_;
  std::shared_ptr<TapGestureRecognizer> tap_;
};

// The two hairlines around the middle band, over the wheels.
class PickerView::Indicator : public View {
 public:
  Indicator() {
    setBackgroundColor(Color::clearColor());
    // The indicator covers the columns, so it must let touches through to them.
    setUserInteractionEnabled(false);
  }
  double bandHeight = kDefaultRowHeight;
  void draw(GraphicsContext& ctx, const Rect& rect) override {
    View::draw(ctx, rect);
    const Rect b = bounds();
    // At height 216 with a band of 32 the lines fill 92 to 92.5 and 123.5 to 124, just inside the
    // band.
    const double top = (b.height() - bandHeight) / 2;
    ctx.setFillColor(Color::white(0.8));
    ctx.fillRect({0, top, b.width(), 0.5});
    ctx.fillRect({0, top + bandHeight - 0.5, b.width(), 0.5});
  }
};

PickerView::PickerView(const Rect& frame) : View(frame), indicator_(std::make_shared<Indicator>()) {
  setBackgroundColor(Color::clearColor());
  setClipsToBounds(true);
  addSubview(indicator_);
}

PickerView::~PickerView() = default;

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> ds) {
  dataSource_ = std::move(ds);
  loaded_ = false;
  setNeedsLayout();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> d) {
  delegate_ = std::move(d);
  loaded_ = false;
  setNeedsLayout();
}

void PickerView::setShowsSelectionIndicator(bool on) {
  showsIndicator_ = on;
  indicator_->setHidden(!on);
}

void PickerView::ensureLoaded() {
  if (!loaded_) reloadAllComponents();
}

long PickerView::numberOfComponents() const {
  const_cast<PickerView*>(this)->ensureLoaded();
  return long(columns_.size());
}

long PickerView::numberOfRows(long component) const {
  const_cast<PickerView*>(this)->ensureLoaded();
  if (component < 0 || component >= long(columns_.size())) return 0;
  return columns_[std::size_t(component)]->rows;
}

Size PickerView::rowSize(long component) const {
  const_cast<PickerView*>(this)->ensureLoaded();
  if (component < 0 || component >= long(columns_.size())) return {};
  const auto& c = columns_[std::size_t(component)];
  return {c->bounds().width(), c->rowHeight};
}

std::shared_ptr<View> PickerView::viewForRow(long row, long component) const {
  if (component < 0 || component >= long(columns_.size())) return nullptr;
  return columns_[std::size_t(component)]->viewForRow(row);
}

void PickerView::reloadAllComponents() {
  // Set first, so a data source or delegate that queries the picker from its callback does not
  // start the loading again.
  loaded_ = true;
  auto ds = dataSource_.lock();
  const long n = ds ? std::max(0L, ds->numberOfComponents(*this)) : 0;
  while (long(columns_.size()) > n) {
    columns_.back()->removeFromSuperview();
    columns_.pop_back();
  }
  while (long(columns_.size()) < n) {
    auto c = std::make_shared<Column>(*this, long(columns_.size()));
    // The column is its own scroll delegate through a weak pointer, which avoids an ownership
    // cycle. This needs the finished shared_ptr, so the constructor could not do it.
    c->ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(std::static_pointer_cast<ScrollViewDelegate>(c)));
    insertSubviewBelow(c, indicator_.get());
    columns_.push_back(c);
  }
  layoutColumns();
  for (long i = 0; i < n; ++i) reloadComponent(i);
}

void PickerView::reloadComponent(long component) {
  if (!loaded_) {
    reloadAllComponents();
    return;
  }
  if (component < 0 || component >= long(columns_.size())) return;
  auto ds = dataSource_.lock();
  auto d = delegate_.lock();
  Column& c = *columns_[std::size_t(component)];
  c.rows = ds ? std::max(0L, ds->numberOfRows(*this, component)) : 0;
  // At least 1, because the column divides by the row height.
  c.rowHeight = std::max(1.0, (d ? d->rowHeightForComponent(*this, component) : std::nullopt).value_or(kDefaultRowHeight));
  if (component == 0) indicator_->bandHeight = c.rowHeight;
  c.reload(true);
}

long PickerView::selectedRow(long component) const {
  const_cast<PickerView*>(this)->ensureLoaded();
  if (component < 0 || component >= long(columns_.size())) return -1;
  return columns_[std::size_t(component)]->selected;
}

void PickerView::selectRow(long row, long component, bool animated) {
  ensureLoaded();
  if (component < 0 || component >= long(columns_.size())) {
    foundation::logError("ui.picker", "selectRow: no component " + std::to_string(component));
    return;
  }
  columns_[std::size_t(component)]->select(row, animated);
}

void PickerView::layoutColumns() {
  const Rect b = bounds();
  indicator_->setFrame({0, 0, b.width(), b.height()});
  const long n = long(columns_.size());
  if (n == 0) return;
  auto d = delegate_.lock();
  std::vector<double> widths(std::size_t(n), 0);
  // For three columns in 320 points this is (320 - 10) / 3, about 103.3 each, used where the
  // delegate gives no width.
  const double equal = std::max(0.0, (b.width() - kComponentSpacing * double(n - 1)) / double(n));
  double total = kComponentSpacing * double(n - 1);
  for (long i = 0; i < n; ++i) {
    widths[std::size_t(i)] = std::max(0.0, (d ? d->widthForComponent(*this, i) : std::nullopt).value_or(equal));
    total += widths[std::size_t(i)];
  }
  // Centres columns narrower than the picker; wider ones start at 0 and are clipped on the right.
  double x = std::max(0.0, (b.width() - total) / 2);
  for (long i = 0; i < n; ++i) {
    Column& c = *columns_[std::size_t(i)];
    const Rect f{x, 0, widths[std::size_t(i)], b.height()};
    // Reloading stops a scroll in progress, so a layout pass that leaves the frame alone must not
    // touch the column.
    if (!(c.frame() == f)) {
      c.setFrame(f);
      c.reload(false);
    }
    x += widths[std::size_t(i)] + kComponentSpacing;
  }
}

void PickerView::layoutSubviews() {
  if (!loaded_) {
    reloadAllComponents();
    return;
  }
  layoutColumns();
}

void PickerView::columnSettled(long component, long row) {
  if (auto d = delegate_.lock()) d->didSelectRow(*this, row, component);
}

}  // namespace ui
