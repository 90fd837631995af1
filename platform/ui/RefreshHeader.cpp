/*
 * Places a header above the content's origin and drives a refresh from the scroll view's
 * callbacks. Offset changes during a drag move between Idle and Pulling, and releasing in Pulling
 * calls beginRefreshing, which enlarges the top inset, then runs the block. endRefreshing restores
 * the saved inset and scrolls the list back if the header still shows. insetAdded_ pairs the two,
 * and insetTopBeforeRefreshing_ is meaningful only while it is set.
 */
#include "platform/ui/RefreshHeader.h"

#include <algorithm>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace ui {

RefreshHeader::RefreshHeader() {
  setFrame({0, -kHeight, 320, kHeight});
  setAutoresizingMask(Autoresizing::FlexibleWidth);
  stateLabel_ = std::make_shared<Label>();
  stateLabel_->setFont(Font::boldSystemFont(14));
  stateLabel_->setTextColor(Color::white(0.35));
  stateLabel_->setTextAlignment(TextAlignment::Center);
  timeLabel_ = std::make_shared<Label>();
  timeLabel_->setFont(Font::systemFont(12));
  timeLabel_->setTextColor(Color::white(0.35));
  timeLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(stateLabel_);
  addSubview(timeLabel_);
  titles_[RefreshState::Idle] = "下拉可以刷新";
  titles_[RefreshState::Pulling] = "松开立即刷新";
  titles_[RefreshState::Refreshing] = "正在刷新数据中...";
  stateLabel_->setText(titles_[RefreshState::Idle]);
}

RefreshHeader::~RefreshHeader() = default;

void RefreshHeader::setTitle(std::string title, RefreshState state) {
  titles_[state] = std::move(title);
  if (state == this->state()) stateLabel_->setText(titles_[state]);
}

std::string RefreshHeader::titleForState(RefreshState state) const {
  auto it = titles_.find(state);
  return it == titles_.end() ? std::string() : it->second;
}

void RefreshHeader::setState(RefreshState state) {
  RefreshComponent::setState(state);
  stateLabel_->setText(titleForState(state));
}

void RefreshHeader::placeInScrollView() {
  // The base class calls this only once scrollView() is set, so it is used without a check.
  setFrame({0, -kHeight, scrollView()->bounds().width(), kHeight});
}

void RefreshHeader::scrollViewContentSizeDidChange() {
  if (auto* sv = scrollView()) setFrame({0, -kHeight, sv->bounds().width(), kHeight});
}

void RefreshHeader::layoutSubviews() {
  const Rect b = bounds();
  // Two visible labels share the height, 27 each of 54; one alone gets all of it.
  const bool both = !stateLabel_->isHidden() && !timeLabel_->isHidden();
  stateLabel_->setFrame({0, 0, b.width(), both ? b.height() / 2 : b.height()});
  timeLabel_->setFrame({0, both ? b.height() / 2 : 0, b.width(), both ? b.height() / 2 : b.height()});
}

double RefreshHeader::originalInsetTop() const {
  const double top = scrollView() ? scrollView()->contentInset().top : 0;
  return insetAdded_ ? insetTopBeforeRefreshing_ : top;
}

void RefreshHeader::scrollViewContentOffsetDidChange() {
  ScrollView* sv = scrollView();
  if (!sv || isHidden() || isRefreshing()) return;
  // With a top inset of 64 the list rests at offset -64, a pull of 0; at -118 the pull is 54 and
  // the percent 1.
  const double pull = -originalInsetTop() - sv->contentOffset().y;
  setPullingPercent(std::max(0.0, pull / kHeight));
  // Once the finger is up, the spring back must not return Pulling to Idle before
  // scrollViewDidEndDragging has seen it.
  if (!sv->isDragging()) return;
  if (state() == RefreshState::Idle && pull >= kHeight) setState(RefreshState::Pulling);
  else if (state() == RefreshState::Pulling && pull < kHeight) setState(RefreshState::Idle);
}

void RefreshHeader::scrollViewDidEndDragging() {
  if (state() == RefreshState::Pulling) beginRefreshing();
}

void RefreshHeader::beginRefreshing() {
  ScrollView* sv = scrollView();
  if (isRefreshing()) return;
  setPullingPercent(1);
  // Set before the inset changes, so that offset changes during the refresh are ignored by
  // scrollViewContentOffsetDidChange.
  setState(RefreshState::Refreshing);
  if (sv && !insetAdded_) {
    EdgeInsets inset = sv->contentInset();
    insetTopBeforeRefreshing_ = inset.top;
    inset.top += kHeight;
    insetAdded_ = true;
    sv->setContentInset(inset);
    // A released drag settles on the new inset by itself; from code, scroll it into view.
    revealing_ = !sv->isDragging() && sv->contentOffset().y > -inset.top;
    // Started from code at offset -64 with the inset grown from 64 to 118, the list scrolls to
    // -118, where the whole header shows.
    if (revealing_) sv->setContentOffset({sv->contentOffset().x, -inset.top}, true);
  }
  // Last, so that a block which calls endRefreshing at once finds the inset added and can take it
  // back.
  executeRefreshingCallback();
}

void RefreshHeader::endRefreshing() {
  if (!isRefreshing()) return;
  // Before the state change: the image header's setState reads the percent to hide its picture at
  // rest.
  setPullingPercent(0);
  setState(RefreshState::Idle);
  lastUpdated_ = foundation::Clock::current().wallNow();
  ScrollView* sv = scrollView();
  if (sv && insetAdded_) {
    // The inset from before the refresh: an owner that set the top inset while refreshing
    // (moving its bars, say) has not kept this header's height in it.
    EdgeInsets inset = sv->contentInset();
    inset.top = insetTopBeforeRefreshing_;
    insetAdded_ = false;
    sv->setContentInset(inset);
    // Also when the scroll that brought this header into view is still under way (a reply
    // faster than that scroll): it would otherwise leave the list pulled down.
    const bool revealing = revealing_ && sv->isAnimatingOffset();
    revealing_ = false;
    // A list scrolled further down keeps its place, and one under the user's finger is not moved.
    if (!sv->isDragging() && (revealing || sv->contentOffset().y < -inset.top)) {
      sv->setContentOffset({sv->contentOffset().x, -inset.top}, true);
    }
  }
}

}  // namespace ui
