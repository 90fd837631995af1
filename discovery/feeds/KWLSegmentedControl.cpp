/*
 * Lays out one button per title and a stripe that marks the selected one. Taps and calls from code
 * both go through select(), which restyles the buttons and moves the stripe; the byUser flag
 * decides whether the change action may run.
 */
#include "discovery/feeds/KWLSegmentedControl.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

KWLSegmentedControl::KWLSegmentedControl(const ui::Rect& frame, std::vector<std::string> titles, Style style)
    : ui::View(frame), style_(std::move(style)) {
  setBackgroundColor(ui::Color::clearColor());
  // Three titles in a 160-pt frame give segments about 53.3 pt wide; the check avoids dividing by
  // zero when there are no titles.
  const double width = titles.empty() ? 0 : frame.width() / static_cast<double>(titles.size());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto button = std::make_shared<ui::Button>(ui::Rect{width * static_cast<double>(i), 0, width, frame.height()});
    button->setTitle(titles[i]);
    const long index = static_cast<long>(i);
    button->addAction(ui::ControlEvent::TouchUpInside, [this, index](ui::Control&) { select(index, true, true); });
    addSubview(button);
    buttons_.push_back(std::move(button));
  }
  indicator_ = std::make_shared<ui::View>(indicatorFrame(0));
  indicator_->setBackgroundColor(style_.indicatorColor);
  // Added after the buttons, so the stripe is drawn over their bottom edge.
  addSubview(indicator_);
  // Segment 0 is already the stored selection, but this call gives the buttons their first fonts
  // and colours.
  select(0, false, false);
}

std::string KWLSegmentedControl::titleForSegment(long index) const {
  if (index < 0 || index >= numberOfSegments()) return {};
  return buttons_[static_cast<std::size_t>(index)]->titleForState(ui::ControlStates::Normal).value_or("");
}

void KWLSegmentedControl::setSelectedSegmentIndex(long index, bool animated) { select(index, animated, false); }

ui::Rect KWLSegmentedControl::indicatorFrame(long index) const {
  const double width = buttons_.empty() ? 0 : bounds().width() / static_cast<double>(buttons_.size());
  // In a 44-pt high control the stripe starts at y 41.
  return {width * static_cast<double>(index), bounds().height() - 3, width, 3};
}

void KWLSegmentedControl::select(long index, bool animated, bool byUser) {
  // An index outside the segments leaves the selection as it was; with no titles that covers every
  // index.
  if (index < 0 || index >= numberOfSegments()) return;
  const bool changed = index != selected_;
  selected_ = index;
  for (long i = 0; i < numberOfSegments(); ++i) {
    auto& button = *buttons_[static_cast<std::size_t>(i)];
    const bool on = i == selected_;
    button.setTitleColor(on ? style_.selectedColor : style_.normalColor);
    button.titleLabel().setFont(on ? style_.selectedFont : style_.normalFont);
  }
  const ui::Rect target = indicatorFrame(selected_);
  if (animated) {
    std::weak_ptr<ui::View> indicator = indicator_;
    ui::View::animate(0.2, [indicator, target] {
      if (auto v = indicator.lock()) v->setFrame(target);
    });
  } else {
    indicator_->setFrame(target);
  }
  // Runs last, when selected_ already holds the new index. A tap on the segment already selected
  // is not reported.
  if (byUser && changed && changed_) changed_(selected_);
}
