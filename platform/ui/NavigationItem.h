#pragma once
// What a screen shows in the navigation bar while it is on top: title or title view, left
// and right items, the back item the next screen shows, and whether the back button hides.
// Changes reach the bar at once. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"

namespace ui {

class View;

class NavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t), changed(); }
  std::shared_ptr<View> titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v), changed(); }

  using Items = std::vector<std::shared_ptr<BarButtonItem>>;
  const Items& leftBarButtonItems() const { return left_; }
  void setLeftBarButtonItems(Items items) { left_ = std::move(items), changed(); }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { setLeftBarButtonItems(item ? Items{item} : Items{}); }
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
  const Items& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(Items items) { right_ = std::move(items), changed(); }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { setRightBarButtonItems(item ? Items{item} : Items{}); }
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
  // Shown by the next screen's back button.
  std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { back_ = std::move(item), changed(); }
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool h) { hidesBack_ = h, changed(); }
  bool leftItemsSupplementBackButton() const { return supplementBack_; }
  void setLeftItemsSupplementBackButton(bool s) { supplementBack_ = s, changed(); }

  // Set by the navigation bar showing this item.
  void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  void changed() {
    if (onChange_) onChange_();
  }
  std::string title_;
  std::shared_ptr<View> titleView_;
  Items left_, right_;
  std::shared_ptr<BarButtonItem> back_;
  bool hidesBack_ = false;
  bool supplementBack_ = false;
  std::function<void()> onChange_;
};

}  // namespace ui
