#include "platform/ui/TableViewHeaderFooterView.h"

#include "platform/ui/Label.h"

namespace ui {

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 22}), reuseIdentifier_(std::move(reuseIdentifier)) {
  content_ = std::make_shared<View>(bounds());
  content_->setBackgroundColor(Color::clearColor());
  addSubview(content_);
}

TableViewHeaderFooterView::~TableViewHeaderFooterView() = default;

Label& TableViewHeaderFooterView::textLabel() {
  if (!label_) {
    label_ = std::make_shared<Label>();
    label_->setFont(Font::boldSystemFont(14));
    label_->setBackgroundColor(Color::clearColor());
    content_->addSubview(label_);
    setNeedsLayout();
  }
  return *label_;
}

void TableViewHeaderFooterView::layoutSubviews() {
  content_->setFrame(bounds());
  if (label_) label_->setFrame(bounds().inset({0, 15, 0, 15}));
}

}  // namespace ui
