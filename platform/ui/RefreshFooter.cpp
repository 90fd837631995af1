/*
 * Keeps a load-more view just past the end of the content and turns scroll view callbacks into
 * states. Offset changes during a drag switch between Idle and Pulling, the end of the drag starts
 * loading, and the owner finishes it through one of the end methods. insetAdded_ records whether
 * the bottom inset includes this view's height, and the geometry here subtracts that share so that
 * loading does not shift its own reference points.
 */
#include "platform/ui/RefreshFooter.h"

#include <algorithm>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace ui {

RefreshFooter::RefreshFooter() {
  setFrame({0, 0, 320, kHeight});
  stateLabel_ = std::make_shared<Label>();
  stateLabel_->setFont(Font::boldSystemFont(14));
  stateLabel_->setTextColor(Color::white(0.35));
  stateLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(stateLabel_);
  titles_[RefreshState::Idle] = "上拉可以加载更多";
  titles_[RefreshState::Pulling] = "松开立即加载更多";
  titles_[RefreshState::Refreshing] = "正在加载更多的数据...";
  titles_[RefreshState::NoMoreData] = "已经全部加载完毕";
  stateLabel_->setText(titles_[RefreshState::Idle]);
}

RefreshFooter::~RefreshFooter() = default;

void RefreshFooter::setTitle(std::string title, RefreshState state) {
  titles_[state] = std::move(title);
  if (state == this->state()) stateLabel_->setText(titles_[state]);
}

std::string RefreshFooter::titleForState(RefreshState state) const {
  auto it = titles_.find(state);
  return it == titles_.end() ? std::string() : it->second;
}

void RefreshFooter::setState(RefreshState state) {
  RefreshComponent::setState(state);
  stateLabel_->setText(titleForState(state));
}

void RefreshFooter::placeInScrollView() { scrollViewContentSizeDidChange(); }

void RefreshFooter::scrollViewContentSizeDidChange() {
  ScrollView* sv = scrollView();
  if (!sv) return;
  const EdgeInsets in = sv->contentInset();
  const double extra = insetAdded_ ? kHeight : 0;
  // Content shorter than the visible area puts the footer at the bottom of that area: with no
  // insets and a height of 600, content of 200 gives y = 600, content of 1000 gives y = 1000.
  const double visible = sv->bounds().height() - in.top - (in.bottom - extra);
  setFrame({0, std::max(sv->contentSize().height, visible), sv->bounds().width(), kHeight});
}

void RefreshFooter::layoutSubviews() { stateLabel_->setFrame(bounds()); }

double RefreshFooter::pullDistance() const {
  ScrollView* sv = scrollView();
  if (!sv) return 0;
  const EdgeInsets in = sv->contentInset();
  const double bottom = in.bottom - (insetAdded_ ? kHeight : 0);
  // The offset at which the list rests at its end: content 1000 in a height of 600 without insets
  // rests at 400, so offset 444 is a pull of 44, the full height. Short content rests at the top
  // inset instead.
  const double restingEnd = std::max(-in.top, sv->contentSize().height + bottom - sv->bounds().height());
  return sv->contentOffset().y - restingEnd;
}

void RefreshFooter::scrollViewContentOffsetDidChange() {
  ScrollView* sv = scrollView();
  if (!sv || isHidden() || isRefreshing() || state() == RefreshState::NoMoreData) return;
  const double pull = pullDistance();
  setPullingPercent(std::max(0.0, pull / kHeight));
  // After release the state must stay Pulling while the list springs back, since
  // scrollViewDidEndDragging starts loading only from that state.
  if (!sv->isDragging()) return;
  if (state() == RefreshState::Idle && pull >= kHeight) setState(RefreshState::Pulling);
  else if (state() == RefreshState::Pulling && pull < kHeight) setState(RefreshState::Idle);
}

void RefreshFooter::scrollViewDidEndDragging() {
  if (state() == RefreshState::Pulling && !isHidden()) beginRefreshing();
}

void RefreshFooter::setInsetAdded(bool added) {
  ScrollView* sv = scrollView();
  // Repeated calls change nothing, so the height is added once and taken off once.
  if (!sv || added == insetAdded_) return;
  EdgeInsets inset = sv->contentInset();
  inset.bottom += added ? kHeight : -kHeight;
  insetAdded_ = added;
  sv->setContentInset(inset);
  scrollViewContentSizeDidChange();
}

void RefreshFooter::beginRefreshing() {
  if (isRefreshing() || state() == RefreshState::NoMoreData || isHidden()) return;
  setState(RefreshState::Refreshing);
  setInsetAdded(true);
  // Last, so that a block which ends the refresh at once finds the state and inset already set and
  // can undo them.
  executeRefreshingCallback();
}

void RefreshFooter::endRefreshing() {
  // A late end of loading does not reopen a list already marked complete; resetNoMoreData does
  // that.
  if (state() == RefreshState::NoMoreData) return;
  setState(RefreshState::Idle);
  setPullingPercent(0);
  setInsetAdded(false);
}

void RefreshFooter::endRefreshingWithNoMoreData() {
  setState(RefreshState::NoMoreData);
  setPullingPercent(0);
  setInsetAdded(false);
}

void RefreshFooter::resetNoMoreData() {
  if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

void RefreshFooter::scrollViewDataReloaded(long count) {
  // A negative count leaves the visibility as it is.
  if (autoHidden_ && count >= 0) setHidden(count == 0);
  scrollViewContentSizeDidChange();
}

}  // namespace ui
