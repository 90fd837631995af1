#pragma once
// The base of pull-to-refresh headers and load-more footers installed on a scroll view:
// a state (idle, pulling, refreshing, no more data), a block run when refreshing starts,
// and hooks the scroll view calls as its offset, content size, drag and data change.
// Main thread only.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ui {

class ScrollView;

enum class RefreshState : unsigned char { Idle = 1, Pulling, Refreshing, WillRefresh, NoMoreData };

class RefreshComponent : public View {
 public:
  RefreshComponent();
  ~RefreshComponent() override;

  RefreshState state() const { return state_; }
  // Subclasses react (call the base first).
  virtual void setState(RefreshState state);
  bool isRefreshing() const { return state_ == RefreshState::Refreshing || state_ == RefreshState::WillRefresh; }
  virtual void beginRefreshing() = 0;
  virtual void endRefreshing() = 0;

  void setRefreshingBlock(std::function<void()> block) { refreshingBlock_ = std::move(block); }
  // How far the user pulled, 0...1 and more past the threshold.
  double pullingPercent() const { return pullingPercent_; }
  // Runs the refreshing block (if any).
  void executeRefreshingCallback();
  ScrollView* scrollView() const { return scrollView_; }

  // Called by the scroll view.
  virtual void scrollViewContentOffsetDidChange() {}
  virtual void scrollViewContentSizeDidChange() {}
  virtual void scrollViewDidEndDragging() {}
  virtual void scrollViewDataReloaded(long /*count*/) {}

 protected:
  void willMoveToSuperview(View* newSuperview) override;
  virtual void placeInScrollView() {}
  void setPullingPercent(double p) { pullingPercent_ = p; }

 private:
  RefreshState state_ = RefreshState::Idle;
  std::function<void()> refreshingBlock_;
  double pullingPercent_ = 0;
  ScrollView* scrollView_ = nullptr;
};

}  // namespace ui
