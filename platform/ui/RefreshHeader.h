#pragma once
// A pull-to-refresh header above a scroll view's content. Pulled past its height while
// dragging it goes to Pulling; released there it refreshes: the top inset grows by its
// height so it stays in view, and the refreshing block runs. endRefreshing puts back the
// top inset the scroll view had when the refresh began (whatever the inset was set to
// meanwhile) and records the last-updated time. A state label and a last-updated label may be
// hidden. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/ui/RefreshComponent.h"

namespace ui {

class Label;

class RefreshHeader : public RefreshComponent {
 public:
  static constexpr double kHeight = 54;
  RefreshHeader();
  ~RefreshHeader() override;

  void beginRefreshing() override;
  void endRefreshing() override;
  void setState(RefreshState state) override;

  Label& stateLabel() { return *stateLabel_; }
  Label& lastUpdatedTimeLabel() { return *timeLabel_; }
  void setTitle(std::string title, RefreshState state);
  std::string titleForState(RefreshState state) const;
  // Absent before the first refresh ended.
  std::optional<foundation::WallTime> lastUpdatedTime() const { return lastUpdated_; }

  void scrollViewContentOffsetDidChange() override;
  void scrollViewContentSizeDidChange() override;
  void scrollViewDidEndDragging() override;
  void layoutSubviews() override;

 protected:
  void placeInScrollView() override;
  // The inset the scroll view had before this header added its own.
  double originalInsetTop() const;

 private:
  std::shared_ptr<Label> stateLabel_;
  std::shared_ptr<Label> timeLabel_;
  std::map<RefreshState, std::string> titles_;
  std::optional<foundation::WallTime> lastUpdated_;
  bool insetAdded_ = false;
  double insetTopBeforeRefreshing_ = 0;
  // beginRefreshing scrolled the header into view (an animation that may still run).
  bool revealing_ = false;
};

}  // namespace ui
