#pragma once
// A picker: one or more components side by side, each a wheel of rows of one height that
// scrolls vertically and rests with a row in the middle band (the selected row). Rows show
// the delegate's view, attributed title or title. A drag or fling settles on the nearest
// row and then reports didSelectRow; a tap on a row scrolls it to the middle and reports it.
// selectRow sets the selection from code (animated or not) and reports nothing. Rows come
// back through viewForRow's reusing view as they scroll off. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual long numberOfComponents(PickerView&) = 0;
  virtual long numberOfRows(PickerView&, long component) = 0;
};

// Optional methods: nullopt or null means "use the default".
class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::optional<double> widthForComponent(PickerView&, long /*component*/) { return std::nullopt; }
  virtual std::optional<double> rowHeightForComponent(PickerView&, long /*component*/) { return std::nullopt; }
  virtual std::optional<std::string> titleForRow(PickerView&, long /*row*/, long /*component*/) { return std::nullopt; }
  virtual std::optional<AttributedString> attributedTitleForRow(PickerView&, long /*row*/, long /*component*/) {
    return std::nullopt;
  }
  // `reusing` is a view this component showed before for another row, or null.
  virtual std::shared_ptr<View> viewForRow(PickerView&, long /*row*/, long /*component*/,
                                           std::shared_ptr<View> /*reusing*/) {
    return nullptr;
  }
  virtual void didSelectRow(PickerView&, long /*row*/, long /*component*/) {}
};

class PickerView : public View {
 public:
  static constexpr double kDefaultRowHeight = 32;
  static constexpr double kComponentSpacing = 5;

  explicit PickerView(const Rect& frame = {0, 0, 320, 216});
  ~PickerView() override;

  std::weak_ptr<PickerViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(std::weak_ptr<PickerViewDataSource> ds);
  std::weak_ptr<PickerViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<PickerViewDelegate> d);
  bool showsSelectionIndicator() const { return showsIndicator_; }
  void setShowsSelectionIndicator(bool on);

  long numberOfComponents() const;
  long numberOfRows(long component) const;
  // Width and row height of a component.
  Size rowSize(long component) const;
  // The view shown for the row while it is on screen, else null.
  std::shared_ptr<View> viewForRow(long row, long component) const;

  void reloadAllComponents();
  void reloadComponent(long component);
  // -1 when the component has no rows (or does not exist).
  long selectedRow(long component) const;
  void selectRow(long row, long component, bool animated);

  void layoutSubviews() override;

 private:
  class Column;
  class Indicator;
  void ensureLoaded();
  void layoutColumns();
  void columnSettled(long component, long row);

  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  bool showsIndicator_ = true;
  bool loaded_ = false;
  std::vector<std::shared_ptr<Column>> columns_;
  std::shared_ptr<Indicator> indicator_;
};

}  // namespace ui
