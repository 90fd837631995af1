/*
 * Draws one label on a coloured tag whose frame is set by hand: the width is fixed, and
 * setLevelHeight applies a height and forces the layout so that the label matches at once.
 */
#include "room/KWLUserLevelView.h"

#include "app/ui/KWLConfig.h"
#include "app/ui/UIView+KWLAdditions.h"
#include "platform/ui/Label.h"

KWLUserLevelView::KWLUserLevelView() : ui::View(ui::Rect{0, 0, kWidth, 0}) {
  setClipsToBounds(true);
  kwl_addCornorWithRadius(*this, 2, ui::Color::whiteColor(), 0);
  setBackgroundColor(ui::Color::rgb255(255, 210, 0));
  levelLabel_ = std::make_shared<ui::Label>(bounds());
  levelLabel_->setTextColor(ui::Color::rgb255(50, 50, 50));
  levelLabel_->setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Bold")));
  levelLabel_->setTextAlignment(ui::TextAlignment::Center);
  addSubview(levelLabel_);
}

// Held by a plain pointer that is never deleted, so no destructor runs for the tag at exit.
KWLUserLevelView& KWLUserLevelView::shareInstance() {
  // Made once, whichever thread asks first; used on the main queue.
  static auto* view = new KWLUserLevelView();
  return *view;
}

void KWLUserLevelView::setLevel(const std::string& level) { levelLabel_->setText(level); }

const std::string& KWLUserLevelView::level() const { return levelLabel_->text(); }

void KWLUserLevelView::setLevelHeight(double height) {
  // Negative and NaN heights become 0, since both fail the comparison.
  height_ = height > 0 ? height : 0;
  setFrame({frame().origin.x, frame().origin.y, kWidth, height_});
  setNeedsLayout();
  layoutIfNeeded();
}

void KWLUserLevelView::layoutSubviews() {
  ui::View::layoutSubviews();
  // The label fills the tag; the tag never widens for it.
  levelLabel_->setFrame(bounds());
}
