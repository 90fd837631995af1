#pragma once
// A table row: a content view, the default styles' text, detail text and image, an
// accessory, selection and highlight states with their background, a separator, reuse by
// identifier (prepareForReuse runs when a recycled cell is dequeued), and right-hand swipe
// buttons: each with its own width (0 hides it), revealed by a sideways pan or by code,
// reporting taps by index to a swipe delegate. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class Button;
class ImageView;
class Label;
class PanGestureRecognizer;
class TableView;
class TableViewCell;

enum class TableViewCellStyle : unsigned char { Default = 0, Value1, Value2, Subtitle };
enum class TableViewCellAccessory : unsigned char { None = 0, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle : unsigned char { None = 0, Blue, Gray, Default };

// Optional methods.
class SwipeTableViewCellDelegate {
 public:
  virtual ~SwipeTableViewCellDelegate() = default;
  virtual void didTriggerRightButton(TableViewCell&, std::size_t /*index*/) {}
  virtual void swipeStateChanged(TableViewCell&, bool /*showingButtons*/) {}
};

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
  ~TableViewCell() override;

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  View& contentView() { return *content_; }
  Label& textLabel();
  // Null in the Default style.
  Label* detailTextLabel();
  ImageView& imageView();
  bool hasImageView() const { return imageView_ != nullptr; }

  TableViewCellAccessory accessoryType() const { return accessory_; }
  void setAccessoryType(TableViewCellAccessory a);
  std::shared_ptr<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> v);
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> v);
  std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> v);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  // Runs when the cell is dequeued for another row: call the base.
  virtual void prepareForReuse();

  // Separator drawn at the bottom (set by the table; an own inset wins when set).
  std::optional<EdgeInsets> separatorInset() const { return separatorInset_; }
  void setSeparatorInset(std::optional<EdgeInsets> i) { separatorInset_ = i; }

  // Swipe buttons, in order left to right behind the row's right edge.
  void setRightButtons(std::vector<std::shared_ptr<Button>> buttons);
  // Appends a button with a title and background colour; returns it.
  std::shared_ptr<Button> addRightButton(const std::string& title, const Color& color, double width = 80);
  const std::vector<std::shared_ptr<Button>>& rightButtons() const { return buttons_; }
  void setRightButtonWidths(const std::vector<double>& widths);
  std::vector<double> rightButtonWidths() const { return widths_; }
  double revealWidth() const;  // the sum of the widths of the shown buttons
  double revealedOffset() const { return reveal_; }
  bool isShowingRightButtons() const { return showing_; }
  void showRightButtons(bool animated);
  void hideRightButtons(bool animated);
  std::weak_ptr<SwipeTableViewCellDelegate> swipeDelegate() const { return swipeDelegate_; }
  void setSwipeDelegate(std::weak_ptr<SwipeTableViewCellDelegate> d) { swipeDelegate_ = std::move(d); }
  PanGestureRecognizer* swipeGestureRecognizer() const { return swipe_.get(); }

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 private:
  friend class TableView;
  void setReveal(double offset, bool animated);
  void handleSwipe();
  void buttonTapped(const Button* button);
  TableView* tableView() const;
  void setTableSeparator(bool shown, EdgeInsets inset, Color color) {
    separatorShown_ = shown;
    tableSeparatorInset_ = inset;
    separatorColor_ = color;
  }

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> content_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  std::shared_ptr<View> defaultSelectedBackground_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  bool selected_ = false;
  bool highlighted_ = false;
  std::optional<EdgeInsets> separatorInset_;
  bool separatorShown_ = false;
  EdgeInsets tableSeparatorInset_;
  Color separatorColor_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::vector<double> widths_;
  std::shared_ptr<PanGestureRecognizer> swipe_;
  double reveal_ = 0;
  double swipeStart_ = 0;
  bool showing_ = false;
  bool everDisplayed_ = false;
  std::weak_ptr<SwipeTableViewCellDelegate> swipeDelegate_;
};

}  // namespace ui
