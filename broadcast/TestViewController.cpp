/*
 * Shows the bottom bar alone on a white screen, with a click handler that does nothing, and keeps
 * it along the lower edge at each layout pass.
 */
#include "broadcast/TestViewController.h"

#include "broadcast/KWLBroadcastBottomView.h"

void TestViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  bottomView_ = KWLBroadcastBottomView::bottomView();
  bottomView_->bottomViewButtonClicked([](long) {});
  view()->addSubview(bottomView_);
  viewDidLayoutSubviews();
}

void TestViewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  // A layout pass may come before viewDidLoad() has made the bar.
  if (!bottomView_) return;
  // Left, bottom and right edges on the screen's, 50 points high.
  const ui::Rect b = view()->bounds();
  bottomView_->setFrame({0, b.height() - KWLBroadcastBottomView::kHeight, b.width(), KWLBroadcastBottomView::kHeight});
}
