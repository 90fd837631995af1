/*
 * Turns item counts and sizes into stored frames, then answers queries from them. prepareLayout
 * walks the sections with one running position along the scroll axis, asks the delegate or the
 * properties for each measure, and fills sections_ and contentSize_. The const queries compute no
 * geometry of their own, so they show the state of the last prepareLayout. Each setter stores its
 * value and calls invalidateLayout, leaving the collection view to decide when to prepare again.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>

namespace ui {

namespace {
// Sizes found by division, such as a third of the width, can add up to slightly more than the
// width; this tolerance keeps the last such item on its line.
constexpr double kFitSlack = 0.001;
}

void CollectionViewFlowLayout::setItemSize(Size s) {
  itemSize_ = s;
  invalidateLayout();
}
void CollectionViewFlowLayout::setMinimumLineSpacing(double v) {
  lineSpacing_ = v;
  invalidateLayout();
}
void CollectionViewFlowLayout::setMinimumInteritemSpacing(double v) {
  itemSpacing_ = v;
  invalidateLayout();
}
void CollectionViewFlowLayout::setSectionInset(EdgeInsets i) {
  sectionInset_ = i;
  invalidateLayout();
}
void CollectionViewFlowLayout::setHeaderReferenceSize(Size s) {
  headerSize_ = s;
  invalidateLayout();
}
void CollectionViewFlowLayout::setFooterReferenceSize(Size s) {
  footerSize_ = s;
  invalidateLayout();
}
void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection d) {
  // The rectangle query reads direction_ as well, so the stored frames match it again only after
  // the next prepareLayout.
  direction_ = d;
  invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout() {
  // Clearing comes before the null check, so an unattached layout reports a zero content size and
  // no elements instead of old frames.
  sections_.clear();
  contentSize_ = {};
  CollectionView* cv = collectionView();
  if (!cv) return;
  const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
  // The locked pointer keeps the delegate alive for the whole pass. It is null when the delegate
  // is gone or of another type, and every measure then comes from the properties.
  auto flow = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->collectionDelegate().lock());
  const EdgeInsets ci = cv->contentInset();
  // Insets larger than the bounds give 0 here, not a negative width.
  const double crossSize = std::max(0.0, vertical ? cv->bounds().width() - ci.left - ci.right
                                                  : cv->bounds().height() - ci.top - ci.bottom);
  // Axis helpers: "main" runs along the scroll direction, "cross" across it.
  auto mainOf = [vertical](Size s) { return std::max(0.0, vertical ? s.height : s.width); };
  // Both helpers raise negative extents to 0, so no item, header or footer can move the running
  // position backwards.
  auto crossOf = [vertical](Size s) { return std::max(0.0, vertical ? s.width : s.height); };
  // Maps axis terms back to x and y: when scrolling horizontally, cross 10, main 200, extents 50
  // and 80 become x 200, y 10, width 80, height 50.
  auto rect = [vertical](double cross, double main, double crossExtent, double mainExtent) {
    return vertical ? Rect{cross, main, crossExtent, mainExtent} : Rect{main, cross, mainExtent, crossExtent};
  };

  double pos = 0;
  const long sectionCount = cv->numberOfSections();
  sections_.resize(std::size_t(sectionCount));
  for (long s = 0; s < sectionCount; ++s) {
    Section& sec = sections_[std::size_t(s)];
    sec.mainMin = pos;
    // Only nullopt falls back to the property. A zero size from the delegate is an answer, and so
    // removes the header of that one section.
    const Size headerSize = (flow ? flow->referenceSizeForHeader(*cv, *this, s) : std::nullopt).value_or(headerSize_);
    const Size footerSize = (flow ? flow->referenceSizeForFooter(*cv, *this, s) : std::nullopt).value_or(footerSize_);
    const EdgeInsets in = (flow ? flow->insetForSection(*cv, *this, s) : std::nullopt).value_or(sectionInset_);
    const double lineGap =
        std::max(0.0, (flow ? flow->minimumLineSpacingForSection(*cv, *this, s) : std::nullopt).value_or(lineSpacing_));
    const double itemGap = std::max(
        0.0, (flow ? flow->minimumInteritemSpacingForSection(*cv, *this, s) : std::nullopt).value_or(itemSpacing_));

    // Without a main extent the rectangle keeps its empty default, which the queries read as "no
    // header".
    if (mainOf(headerSize) > 0) {
      sec.header = rect(0, pos, crossSize, mainOf(headerSize));
      pos += mainOf(headerSize);
    }
    const long count = cv->numberOfItems(s);
    if (count > 0) {
      const double mainStart = vertical ? in.top : in.left, mainEnd = vertical ? in.bottom : in.right;
      const double crossStart = vertical ? in.left : in.top, crossEnd = vertical ? in.right : in.bottom;
      const double available = std::max(0.0, crossSize - crossStart - crossEnd);
      // All sizes are collected first, so the delegate is asked once per item although the line
      // breaking below looks at an item more than once.
      std::vector<Size> sizes(static_cast<std::size_t>(count));
      for (long i = 0; i < count; ++i) {
        std::optional<Size> sz = flow ? flow->sizeForItem(*cv, *this, IndexPath::forItem(i, s)) : std::nullopt;
        sizes[std::size_t(i)] = sz.value_or(itemSize_);
      }
      sec.items.resize(std::size_t(count));
      pos += mainStart;
      long first = 0;
      while (first < count) {
        // Gather one line: at least one item, then as many as fit with the minimum spacing.
        double used = crossOf(sizes[std::size_t(first)]);
        double lineMain = mainOf(sizes[std::size_t(first)]);
        // The first item is taken without a fit test. This guarantees progress, and an item wider
        // than the line gets a line of its own and sticks out.
        long end = first + 1;
        // With 300 available, items 90 wide and a gap of 10, used grows 90, 190, 290; a fourth
        // item would need 390, so the line closes with three.
        while (end < count && used + itemGap + crossOf(sizes[std::size_t(end)]) <= available + kFitSlack) {
          used += itemGap + crossOf(sizes[std::size_t(end)]);
          lineMain = std::max(lineMain, mainOf(sizes[std::size_t(end)]));
          ++end;
        }
        const long n = end - first;
        double gap = itemGap;
        // Continuing that example, the 10 left over is split between two gaps, 10 + 10 / 2 = 15,
        // and the third item ends exactly at the trailing inset. The n > 1 test avoids dividing by
        // zero, and the max keeps a line that fitted only through the slack from shrinking its
        // gaps.
        if (end < count && n > 1) gap = itemGap + std::max(0.0, available - used) / double(n - 1);
        // The gap goes between lines only, not before the first. As gaps and line extents are
        // never negative, mainMax never decreases from line to line, which the binary search in
        // layoutAttributesForElementsInRect depends on.
        if (!sec.lines.empty()) pos += lineGap;
        double cross = crossStart;
        for (long i = first; i < end; ++i) {
          const Size sz = sizes[std::size_t(i)];
          sec.items[std::size_t(i)] = rect(cross, pos + (lineMain - mainOf(sz)) / 2, crossOf(sz), mainOf(sz));
          cross += crossOf(sz) + gap;
        }
        // Only the first index is stored; a line ends where the next begins, or at the section's
        // last item.
        sec.lines.push_back({first, pos, pos + lineMain});
        pos += lineMain;
        first = end;
      }
      pos += mainEnd;
    }
    if (mainOf(footerSize) > 0) {
      sec.footer = rect(0, pos, crossSize, mainOf(footerSize));
      pos += mainOf(footerSize);
    }
    sec.mainMax = pos;
  }
  // The cross extent stays at crossSize even when an item is wider than that.
  contentSize_ = vertical ? Size{crossSize, pos} : Size{pos, crossSize};
}

// Skips sections outside the range along the scroll axis, then binary-searches the lines of the
// others, so the cost follows what is visible more than the item count. Results come in section
// order: header, cells by index, footer.
std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const Rect& r) const {
  std::vector<CollectionViewLayoutAttributes> out;
  const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
  const double lo = vertical ? r.minY() : r.minX(), hi = vertical ? r.maxY() : r.maxX();
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    const Section& sec = sections_[s];
    // Merely touching an edge does not count as overlap.
    if (sec.mainMax <= lo || sec.mainMin >= hi) continue;
    const long section = long(s);
    if (sec.header.size.width > 0 && sec.header.size.height > 0 && sec.header.intersects(r)) {
      out.push_back({CollectionElementCategory::SupplementaryView, kCollectionElementKindSectionHeader, {section, 0},
                     sec.header});
    }
    // The first line that ends after the rectangle's start, then on until one starts past its end.
    auto line = std::upper_bound(sec.lines.begin(), sec.lines.end(), lo,
                                 [](double v, const Line& l) { return v < l.mainMax; });
    for (; line != sec.lines.end() && line->mainMin < hi; ++line) {
      const long end = line + 1 == sec.lines.end() ? long(sec.items.size()) : (line + 1)->firstItem;
      for (long i = line->firstItem; i < end; ++i) {
        const Rect& f = sec.items[std::size_t(i)];
        // A line in range can still hold items outside the rectangle, either shorter than the line
        // or off to the side, so each frame is tested.
        if (f.intersects(r)) out.push_back({CollectionElementCategory::Cell, {}, {section, i}, f});
      }
    }
    if (sec.footer.size.width > 0 && sec.footer.size.height > 0 && sec.footer.intersects(r)) {
      out.push_back({CollectionElementCategory::SupplementaryView, kCollectionElementKindSectionFooter, {section, 0},
                     sec.footer});
    }
  }
  return out;
}

// An index path outside the prepared sections or items gives nullopt, including one for an item
// added since the last prepareLayout.
std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItem(IndexPath p) const {
  if (p.section < 0 || p.section >= long(sections_.size())) return std::nullopt;
  const auto& items = sections_[std::size_t(p.section)].items;
  if (p.row < 0 || p.row >= long(items.size())) return std::nullopt;
  return CollectionViewLayoutAttributes{CollectionElementCategory::Cell, {}, p, items[std::size_t(p.row)]};
}

// The row of the path is ignored and comes back as 0, the same path the rectangle query reports.
// An unknown kind or an empty frame gives nullopt.
std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, IndexPath p) const {
  if (p.section < 0 || p.section >= long(sections_.size())) return std::nullopt;
  const Section& sec = sections_[std::size_t(p.section)];
  const Rect* f = kind == kCollectionElementKindSectionHeader   ? &sec.header
                  : kind == kCollectionElementKindSectionFooter ? &sec.footer
                                                                : nullptr;
  if (!f || f->size.width <= 0 || f->size.height <= 0) return std::nullopt;
  return CollectionViewLayoutAttributes{CollectionElementCategory::SupplementaryView, kind, {p.section, 0}, *f};
}

}  // namespace ui
