/*
 * Wraps the recent broadcasters strip in a button that fills the header and runs the click
 * callback when a touch ends inside it. The strip builds its views into that button, so the button
 * has to exist first.
 */
#include "discovery/cells/KWLPrimaryTableHeaderView.h"

#include "app/ui/KWLConfig.h"
#include "discovery/cells/KWLRecentBroadcastersStrip.h"

void KWLPrimaryHeaderViewButton::setHighlighted(bool highlighted) {
  ui::Button::setHighlighted(highlighted);
  setBackgroundColor(highlighted ? KWLConfig::defaultCellHighlightedColor() : ui::Color::clearColor());
}

KWLPrimaryTableHeaderView::KWLPrimaryTableHeaderView(const ui::Rect& frame, std::function<void()> clickAction)
    : ui::View(frame), clickAction_(std::move(clickAction)) {
  setBackgroundColor(ui::Color::whiteColor());
  containerButton_ = std::make_shared<KWLPrimaryHeaderViewButton>();
  containerButton_->setAccessibilityIdentifier("recentstrip.button");
  addSubview(containerButton_);
  strip_ = std::make_unique<KWLRecentBroadcastersStrip>(*containerButton_);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  containerButton_->addSubview(lineView_);
  // The action holds a bare this, so the button must not fire once the header is gone.
  containerButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (clickAction_) clickAction_();
  });
}

// Defined here because unique_ptr needs the strip's complete type to delete it, and the header
// only declares it.
KWLPrimaryTableHeaderView::~KWLPrimaryTableHeaderView() = default;

void KWLPrimaryTableHeaderView::recentCellUsers(const std::vector<std::shared_ptr<KWLUser>>* users) {
  strip_->recentCellUsers(users);
  // The strip has only stored new insets so far; the avatars move in the next layoutSubviews.
  setNeedsLayout();
}

void KWLPrimaryTableHeaderView::layoutSubviews() {
  ui::View::layoutSubviews();
  containerButton_->setFrame(bounds());
  const double width = bounds().width();
  const double height = bounds().height();
  strip_->layout(width, height);
  lineView_->setFrame({0, height - 0.5, width, 0.5});
}
