#pragma once
// A table: plain or grouped sections of rows in a scroll view. Only rows on screen have
// cells; cells leave into a reuse pool by identifier as they scroll off and come back
// through dequeueReusableCell (prepareForReuse runs then). Heights come from the delegate,
// rowHeight, or for self-sizing rows (rowHeight = kAutomaticDimension) an estimate until
// the cell is measured. Plain headers stay pinned at the top while their section shows.
// Batch updates insert, delete, reload and move rows and sections; an update that does not
// match the data source's new counts is logged and handled as a full reload. Taps select
// rows (highlight first) with the delegate calls; rows with swipe buttons open sideways,
// one at a time. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ListUpdate.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class TableView;
class TableViewCell;
class TableViewHeaderFooterView;
class TapGestureRecognizer;

enum class TableViewStyle : unsigned char { Plain = 0, Grouped };
enum class TableViewScrollPosition : unsigned char { None = 0, Top, Middle, Bottom };
enum class TableViewRowAnimation : unsigned char { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewCellSeparatorStyle : unsigned char { None = 0, SingleLine };

inline constexpr double kTableViewAutomaticDimension = -1;

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual long numberOfSections(TableView&) { return 1; }
  virtual long numberOfRows(TableView&, long section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
  virtual std::optional<std::string> titleForHeader(TableView&, long /*section*/) { return std::nullopt; }
  virtual std::optional<std::string> titleForFooter(TableView&, long /*section*/) { return std::nullopt; }
  virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
  virtual long sectionForSectionIndexTitle(TableView&, const std::string& /*title*/, long index) { return index; }
};

// Optional methods. A height of nullopt means "use the table's default".
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> heightForRow(TableView&, IndexPath) { return std::nullopt; }
  virtual std::optional<double> estimatedHeightForRow(TableView&, IndexPath) { return std::nullopt; }
  virtual std::optional<double> heightForHeader(TableView&, long /*section*/) { return std::nullopt; }
  virtual std::optional<double> heightForFooter(TableView&, long /*section*/) { return std::nullopt; }
  virtual std::shared_ptr<View> viewForHeader(TableView&, long /*section*/) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooter(TableView&, long /*section*/) { return nullptr; }
  virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
  virtual void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) {}
  virtual bool shouldHighlightRow(TableView&, IndexPath) { return true; }
  virtual void didHighlightRow(TableView&, IndexPath) {}
  virtual void didUnhighlightRow(TableView&, IndexPath) {}
  // Returns the row to select instead, or nullopt to select none.
  virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath p) { return p; }
  virtual void didSelectRow(TableView&, IndexPath) {}
  virtual std::optional<IndexPath> willDeselectRow(TableView&, IndexPath p) { return p; }
  virtual void didDeselectRow(TableView&, IndexPath) {}
};

class TableView : public ScrollView {
 public:
  explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }
  std::weak_ptr<TableViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(std::weak_ptr<TableViewDataSource> ds);
  std::weak_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_; }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TableViewDelegate> d);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h);
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double h) { estimatedRowHeight_ = h; }
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double h);
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double h);
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle s);
  Color separatorColor() const { return separatorColor_; }
  void setSeparatorColor(Color c);
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(EdgeInsets i);
  Color sectionIndexColor() const { return sectionIndexColor_; }
  void setSectionIndexColor(Color c);
  Color sectionIndexBackgroundColor() const { return sectionIndexBackground_; }
  void setSectionIndexBackgroundColor(Color c);
  std::vector<std::string> sectionIndexTitles() const { return indexTitles_; }

  std::shared_ptr<View> tableHeaderView() const { return tableHeader_; }
  void setTableHeaderView(std::shared_ptr<View> v);
  std::shared_ptr<View> tableFooterView() const { return tableFooter_; }
  void setTableFooterView(std::shared_ptr<View> v);
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> v);

  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool on) { allowsSelection_ = on; }
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }

  // Reuse.
  using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& identifier)>;
  void registerCell(const std::string& identifier, CellFactory factory);
  template <class Cell>
  void registerCellClass(const std::string& identifier) {
    registerCell(identifier, [](const std::string& id) { return std::make_shared<Cell>(id); });
  }
  // A recycled cell (after prepareForReuse) or, when the identifier is registered, a new
  // one; else null.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
  // Never null: an unregistered identifier logs once and gives a default cell.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, IndexPath path);
  using HeaderFooterFactory = std::function<std::shared_ptr<TableViewHeaderFooterView>(const std::string&)>;
  void registerHeaderFooter(const std::string& identifier, HeaderFooterFactory factory);
  std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterView(const std::string& identifier);

  // Data.
  void reloadData();
  void reloadSections(const std::vector<long>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void reloadRows(const std::vector<IndexPath>& paths, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void insertSections(const std::vector<long>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void deleteSections(const std::vector<long>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void moveSection(long from, long to);
  void insertRows(const std::vector<IndexPath>& paths, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void deleteRows(const std::vector<IndexPath>& paths, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void moveRow(IndexPath from, IndexPath to);
  // Changes between these are applied together at the outermost endUpdates.
  void beginUpdates();
  void endUpdates();
  void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});

  long numberOfSections() const { return long(counts_.size()); }
  long numberOfRows(long section) const;
  long totalDataCount() const override;

  // Geometry in content coordinates.
  Rect rectForSection(long section) const;
  Rect rectForRow(IndexPath path) const;
  Rect rectForHeader(long section) const;
  Rect rectForFooter(long section) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
  std::vector<IndexPath> indexPathsForRowsInRect(const Rect& r) const;

  // Visible rows.
  std::shared_ptr<TableViewCell> cellForRow(IndexPath path) const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  std::shared_ptr<View> headerViewForSection(long section) const;
  std::shared_ptr<View> footerViewForSection(long section) const;
  // Cells that were shown for the first time (a measure of reuse).
  std::size_t cellsCreated() const { return cellsCreated_; }

  void scrollToRow(IndexPath path, TableViewScrollPosition position, bool animated);
  void scrollToNearestSelectedRow(TableViewScrollPosition position, bool animated);

  // Selection.
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  void selectRow(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position);
  void deselectRow(IndexPath path, bool animated);
  // What a tap on a row does (also used by the tap recogniser).
  void userTappedRow(IndexPath path);
  // Index strip: what a touch on the title at `index` does.
  void userTouchedIndexTitle(long index);

  // Hides the swipe buttons of every row but `except`.
  void hideSwipeButtons(const TableViewCell* except = nullptr, bool animated = true);

  void layoutSubviews() override;

 protected:
  void contentOffsetDidChange() override;
  bool panShouldBegin(Point translation) override;
  void boundsSizeDidChange(Size oldSize) override;

 private:
  friend class TableViewCell;
  struct SectionGeometry {
    double top = 0;
    double header = 0;
    double footer = 0;
    std::vector<double> rowTops;  // rows + 1 entries, absolute
    double bottom() const { return rowTops.empty() ? top + header + footer : rowTops.back() + footer; }
  };
  struct RowHeight {
    double value = 0;
    bool measured = true;
  };
  class IndexStrip;

  void queryCounts(std::vector<long>* counts) const;
  void rebuildGeometry();
  void layoutVisible();
  void layoutTableHeaderFooter();
  void updateIndexStrip();
  double headerHeightFor(long section) const;
  double footerHeightFor(long section) const;
  double rowHeightFor(IndexPath p) const;
  void measureVisible(bool* changed);
  void enqueueCell(const std::shared_ptr<TableViewCell>& cell, IndexPath path);
  void displayCell(const std::shared_ptr<TableViewCell>& cell, IndexPath path);
  void configureCell(TableViewCell& cell, IndexPath path);
  std::shared_ptr<View> makeSectionView(long section, bool header);
  void dropSectionViews();
  void applyUpdate(const ListUpdate& update);
  void change(const std::function<void(ListUpdate&)>& edit);
  void handleTap();
  void cellDidShowSwipeButtons(TableViewCell* cell) { hideSwipeButtons(cell); }
  TableViewCell* cellShowingButtons() const;

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  double rowHeight_ = 44;
  double estimatedRowHeight_ = 0;
  double sectionHeaderHeight_;
  double sectionFooterHeight_;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor_ = Color::rgb255(200, 199, 204);
  EdgeInsets separatorInset_{0, 15, 0, 0};
  Color sectionIndexColor_;
  Color sectionIndexBackground_ = Color::clearColor();
  std::vector<std::string> indexTitles_;
  std::shared_ptr<View> tableHeader_;
  std::shared_ptr<View> tableFooter_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<IndexStrip> indexStrip_;
  bool allowsSelection_ = true;
  bool allowsMultiple_ = false;

  std::map<std::string, CellFactory> cellFactories_;
  std::map<std::string, HeaderFooterFactory> headerFactories_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewHeaderFooterView>>> headerPool_;
  std::vector<long> counts_;
  std::vector<SectionGeometry> sections_;
  std::vector<std::vector<RowHeight>> heights_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<long, std::shared_ptr<View>> headers_;
  std::map<long, std::shared_ptr<View>> footers_;
  std::vector<IndexPath> selected_;
  std::shared_ptr<TapGestureRecognizer> tap_;
  std::size_t cellsCreated_ = 0;
  int updateDepth_ = 0;
  ListUpdate pending_;
  bool loaded_ = false;
  bool inLayout_ = false;
  bool warnedUnregistered_ = false;
};

}  // namespace ui
