/*
 * Holds the state, refreshing block and scroll view that headers and footers build on.
 */
#include "platform/ui/RefreshComponent.h"

#include "platform/ui/ScrollView.h"

namespace ui {

RefreshComponent::RefreshComponent() { setBackgroundColor(Color::clearColor()); }
RefreshComponent::~RefreshComponent() = default;

void RefreshComponent::setState(RefreshState state) { state_ = state; }

void RefreshComponent::executeRefreshingCallback() {
  if (refreshingBlock_) refreshingBlock_();
}

void RefreshComponent::willMoveToSuperview(View* newSuperview) {
  // Null after removal or under another kind of view, so subclasses check scrollView() before
  // using it.
  scrollView_ = dynamic_cast<ScrollView*>(newSuperview);
  if (scrollView_) placeInScrollView();
}

}  // namespace ui
