#include "room/KWLUserLevelView.h"

#include <cmath>

#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

KWLUserLevelView::KWLUserLevelView() : ui::View(ui::Rect{0, 0, 30, 12}) {
  label_ = std::make_shared<ui::Label>(bounds());
  label_->setTextAlignment(ui::TextAlignment::Center);
  label_->setTextColor(ui::Color::whiteColor());
  addSubview(label_);
  setClipsToBounds(true);
  relayout();
}

KWLUserLevelView& KWLUserLevelView::shareInstance() {
  static auto* view = new KWLUserLevelView();
  return *view;
}

void KWLUserLevelView::setText(const std::string& text) {
  label_->setText(text);
  relayout();
}

const std::string& KWLUserLevelView::text() const { return label_->text(); }

void KWLUserLevelView::setLevelHeight(double height) {
  height_ = height > 0 ? height : 12;
  relayout();
}

void KWLUserLevelView::relayout() {
  const ui::Font font = ui::Font::boldSystemFont(std::round(height_ * 0.75));
  label_->setFont(font);
  const double textWidth = ui::TextLayout::measure(label_->text(), font).width;
  const double width = std::ceil(textWidth) + height_ * 0.6;
  setFrame({frame().origin.x, frame().origin.y, width, height_});
  label_->setFrame(bounds());
  layer().setCornerRadius(height_ / 2);
  // System notices get a blue tag, user levels a warm one.
  const bool system = !label_->text().empty() && label_->text().rfind("LV", 0) != 0;
  setBackgroundColor(system ? ui::Color::rgb255(74, 144, 226) : ui::Color::rgb255(255, 153, 51));
}
