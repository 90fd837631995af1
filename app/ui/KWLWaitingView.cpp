#include "app/ui/KWLWaitingView.h"

#include "platform/ui/ActivityIndicator.h"

KWLWaitingView::KWLWaitingView() : KWLWaitingView(ui::Rect{}) {}

KWLWaitingView::KWLWaitingView(const ui::Rect& frame) : ui::View(frame) {
  setHidden(true);
  emptyView_ = std::make_shared<ui::View>(bounds());
  emptyView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.3));
  addSubview(emptyView_);
  activity_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
  activity_->setColor(ui::Color::grayColor());
  activity_->setBackgroundColor(ui::Color::clearColor());
  emptyView_->addSubview(activity_);
  setNeedsLayout();
}

void KWLWaitingView::layoutSubviews() {
  emptyView_->setFrame(bounds());
  activity_->setFrame({bounds().midX() - 20, bounds().midY() - 20, 40, 40});
}

void KWLWaitingView::showWaitingView(bool show) {
  setHidden(!show);
  if (show) {
    activity_->startAnimating();
  } else {
    activity_->stopAnimating();
  }
}
