#pragma once
// A scroll view: content size, content offset (its bounds origin), content inset, paging,
// bounces, indicators and scroll-to-top. A pan drags the content (the main run loop is in
// Tracking mode meanwhile); on release the content decelerates, pages or springs back on a
// Common-mode timer read against foundation::Clock, so the manual clock drives it in tests.
// Animated offset changes run 0.3 s. The delegate hears of scrolling, dragging, deceleration
// and animation ends; a refresh header and footer may be installed. Main thread only.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace foundation {
class Timer;
}

namespace ui {

class PanGestureRecognizer;
class RefreshComponent;
class ScrollView;

// Optional methods: the defaults do nothing.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  // `targetOffset` may be changed to stop elsewhere.
  virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point* /*targetOffset*/) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

enum class ScrollIndicatorStyle : unsigned char { Default = 0, Black, White };

class ScrollView : public View {
 public:
  ScrollView();
  explicit ScrollView(const Rect& frame);
  ~ScrollView() override;

  std::weak_ptr<ScrollViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

  Size contentSize() const { return contentSize_; }
  virtual void setContentSize(Size size);
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset);
  // Animated: over 0.3 s, the offset moving on every display tick; ends with
  // scrollViewDidEndScrollingAnimation. A new change or a drag stops it.
  void setContentOffset(Point offset, bool animated);
  EdgeInsets contentInset() const { return contentInset_; }
  virtual void setContentInset(EdgeInsets inset);
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(EdgeInsets i) { indicatorInsets_ = i; }

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool on);
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool on) { pagingEnabled_ = on; }
  bool bounces() const { return bounces_; }
  void setBounces(bool on) { bounces_ = on; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool on) { showsHorizontal_ = on; }
  ScrollIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
  void setIndicatorStyle(ScrollIndicatorStyle s) { indicatorStyle_ = s; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool on) { scrollsToTop_ = on; }
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool on) { directionalLock_ = on; }
  // Per second of remaining speed kept after one second (the platform's normal rate).
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double r) { decelerationRate_ = r; }
  bool keyboardDismissOnDrag() const { return keyboardDismissOnDrag_; }
  void setKeyboardDismissOnDrag(bool on) { keyboardDismissOnDrag_ = on; }

  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isAnimatingOffset() const { return motion_ == Motion::Animation; }
  PanGestureRecognizer& panGestureRecognizer() { return *pan_; }

  // Offsets the content may rest at: -inset.top ... contentHeight + inset.bottom - height.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  bool canScrollVertically() const;
  bool canScrollHorizontally() const;
  // Scrolls the least amount that shows `rect` (content coordinates).
  void scrollRectToVisible(const Rect& rect, bool animated);
  // The status-bar tap: scrolls to the top when scrollsToTop and the delegate agree.
  // Returns whether it scrolled.
  bool scrollToTop();
  // The wheel or a trackpad: moves the offset by (dx, dy), kept in range. Returns whether it moved.
  bool scrollByWheel(double dx, double dy);
  // Stops an offset animation or deceleration where it is.
  void stopScrolling();

  // Pull-to-refresh header above and load-more footer below the content.
  std::shared_ptr<RefreshComponent> refreshHeader() const { return header_; }
  void setRefreshHeader(std::shared_ptr<RefreshComponent> header);
  std::shared_ptr<RefreshComponent> refreshFooter() const { return footer_; }
  void setRefreshFooter(std::shared_ptr<RefreshComponent> footer);
  // Rows or items shown (tables and collections); the footer hides at zero.
  virtual long totalDataCount() const { return -1; }

  void setBounds(const Rect& bounds) override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  void layoutSubviews() override;

 protected:
  // Runs after every offset change (before the delegate hears of it).
  virtual void contentOffsetDidChange() {}
  // Whether the pan may begin with this translation (tables refuse sideways pans over
  // swipeable rows).
  virtual bool panShouldBegin(Point translation);
  void notifyDataReloaded();

 private:
  enum class Motion : unsigned char { None = 0, Animation, Deceleration };
  void commonInit();
  void handlePan();
  void beginMotion(Motion kind, Point target, double seconds);
  void motionTick();
  void endMotion(bool completed);
  Point clampOffset(Point p) const;
  Point rubberBand(Point p) const;
  Point pageTarget(Point from, Point velocity) const;
  void tellDelegate(const std::function<void(ScrollViewDelegate&)>& call);
  void offsetChanged();

  std::weak_ptr<ScrollViewDelegate> delegate_;
  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets indicatorInsets_;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool showsVertical_ = true;
  bool showsHorizontal_ = true;
  ScrollIndicatorStyle indicatorStyle_ = ScrollIndicatorStyle::Default;
  bool scrollsToTop_ = true;
  bool directionalLock_ = false;
  bool keyboardDismissOnDrag_ = false;
  double decelerationRate_ = 0.135;  // 0.998 per millisecond
  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool inOffsetChange_ = false;
  Point dragStartOffset_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  Motion motion_ = Motion::None;
  Point motionFrom_, motionTo_;
  double motionStart_ = 0, motionSeconds_ = 0;
  std::shared_ptr<foundation::Timer> tick_;
  std::shared_ptr<foundation::Timer> endTimer_;
  std::shared_ptr<RefreshComponent> header_;
  std::shared_ptr<RefreshComponent> footer_;
};

}  // namespace ui
