/*
 * Keeps what a bar item shows and does as plain fields, filled by the factories and changed by
 * setters. The setters store the value and tell nobody, so a change shows once the fields are read
 * again. trigger() is the single place here that runs the action.
 */
#pragma once
// An item of a navigation bar: a title, an image, a custom view or a fixed or flexible
// space (a negative fixed width pulls the next item towards the edge). Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"

namespace ui {

class Image;
class View;

enum class BarButtonItemStyle : unsigned char { Plain = 0, Done };
enum class BarButtonSystemItem : unsigned char { None = 0, FixedSpace, FlexibleSpace };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  using Action = std::function<void(BarButtonItem&)>;

  // The action receives the item as its argument, so it need not capture it; capturing the item's
  // own shared_ptr would form a cycle that keeps the item alive.
  static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style = BarButtonItemStyle::Plain,
                                                  Action action = {});
  static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<const Image> image, Action action = {});
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
  static std::shared_ptr<BarButtonItem> fixedSpace(double width);
  static std::shared_ptr<BarButtonItem> flexibleSpace();

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  std::shared_ptr<const Image> image() const { return image_; }
  void setImage(std::shared_ptr<const Image> i) { image_ = std::move(i); }
  std::shared_ptr<View> customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle s) { style_ = s; }
  BarButtonSystemItem systemItem() const { return systemItem_; }
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }
  std::optional<Color> tintColor() const { return tint_; }
  void setTintColor(std::optional<Color> c) { tint_ = std::move(c); }
  void setAction(Action a) { action_ = std::move(a); }
  // What a tap on the item does.
  void trigger() {
    // Calling an empty std::function throws, so an item without an action, such as a space, is
    // skipped here. A disabled item keeps its action for when it is enabled again.
    if (enabled_ && action_) action_(*this);
  }

 private:
  std::string title_;
  std::shared_ptr<const Image> image_;
  std::shared_ptr<View> customView_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  // None marks an ordinary item with a title, image or custom view.
  BarButtonSystemItem systemItem_ = BarButtonSystemItem::None;
  double width_ = 0;
  bool enabled_ = true;
  long tag_ = 0;
  // Unset means the item has no tint of its own.
  std::optional<Color> tint_;
  Action action_;
};

}  // namespace ui
