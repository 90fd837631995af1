/*
 * Builds one button per tab item and keeps it in step with the item. setItems creates the buttons
 * and hooks each item's change handler to refreshButton, which copies image, title and colours for
 * the current selected state. A tap reports its index through the callback and leaves the
 * selection alone; that changes through setSelectedIndex. Buttons and items share indices, so the
 * two lists must be replaced together.
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"

namespace ui {

namespace {
// Image above the title, as tab items show them.
class TabButton : public Button {
 public:
  explicit TabButton(TabBarItem* item) : item_(item) {}
  Rect imageRectForContentRect(const Rect& c) const override {
    auto image = currentImage();
    const Size is = image ? image->size() : Size{};
    const EdgeInsets ii = item_->imageInsets();
    // Insets shift the image and do not resize it: left 4 and right 1 move it 3 points right.
    return {c.x() + (c.width() - is.width) / 2 + ii.left - ii.right, top(c) + ii.top - ii.bottom, is.width, is.height};
  }
  Rect titleRectForContentRect(const Rect& c) const override {
    const Size ts = titleSize();
    auto image = currentImage();
    const double ih = image ? image->size().height : 0;
    const Point off = item_->titlePositionAdjustment();
    return {c.x() + (c.width() - ts.width) / 2 + off.x, top(c) + ih + 2 + off.y, ts.width, ts.height};
  }

 private:
  Size titleSize() const {
    // The cast gives these const layout methods access to the button's title label for measuring.
    auto* self = const_cast<TabButton*>(this);
    return self->titleLabel().text().empty() ? Size{} : self->titleLabel().sizeThatFits({});
  }
  double top(const Rect& c) const {
    auto image = currentImage();
    const double ih = image ? image->size().height : 0;
    const double th = titleSize().height;
    // Centres image, 2-point gap and title as one block: height 49, image 25 and title 12 give a
    // top of 5, and the title starts at 32. Without a title the image alone is centred, at 12.
    return c.y() + (th > 0 ? (c.height() - ih - th - 2) / 2 : (c.height() - ih) / 2);
  }
  TabBarItem* item_;
};
}  // namespace

TabBar::TabBar()
    : View(Rect{0, Screen::main().size().height - kHeight, Screen::main().size().width, kHeight}) {
  setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

void TabBar::setItems(std::vector<TabBarItem*> items, std::function<void(std::size_t)> onTap) {
  for (auto& b : buttons_) b->removeFromSuperview();
  // Old handlers capture old indices, so they are removed before the items are replaced. The items
  // are held by plain pointer and must still be alive here.
  for (auto* item : items_) item->setChangeHandler({});
  buttons_.clear();
  items_ = std::move(items);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    std::shared_ptr<Button> b = std::make_shared<TabButton>(items_[i]);
    b->setAccessibilityIdentifier("tab" + std::to_string(i));
    b->addAction(ControlEvent::TouchUpInside, [onTap, i](Control&) {
      if (onTap) onTap(i);
    });
    buttons_.push_back(b);
    insertSubview(b, i);  // below views the program adds
    items_[i]->setChangeHandler([this, i] { refreshButton(i); });
    refreshButton(i);
  }
  setNeedsLayout();
}

void TabBar::setSelectedIndex(std::size_t index) {
  selected_ = index;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // An index past the end deselects every button.
    buttons_[i]->setSelected(i == index);
    refreshButton(i);
  }
}

void TabBar::refreshButton(std::size_t i) {
  if (i >= buttons_.size()) return;
  TabBarItem* item = items_[i];
  Button& b = *buttons_[i];
  const bool selected = i == selected_;
  auto image = selected && item->selectedImage() ? item->selectedImage() : item->image();
  b.setImage(image, ControlStates::Normal);
  // Same image in both states, so a press does not swap it.
  b.setImage(image, ControlStates::Highlighted);
  if (!item->title().empty()) {
    TextAttributes a;
    a.font = item->titleFont().value_or(Font::systemFont(10));
    a.foregroundColor = item->titleColor(selected).value_or(selected ? tintColor() : Color::grayColor());
    b.setAttributedTitle(AttributedString(item->title(), a));
  } else {
    b.setAttributedTitle(std::nullopt);
  }
  setNeedsLayout();
}

void TabBar::layoutSubviews() {
  const Rect bnds = bounds();
  const std::size_t n = buttons_.size();
  if (n == 0) return;
  const double w = bnds.width() / n;
  for (std::size_t i = 0; i < n; ++i) buttons_[i]->setFrame({w * i, 0, w, bnds.height()});
}

void TabBar::draw(GraphicsContext& ctx, const Rect&) {
  const Rect b = bounds();
  if (background_) {
    ctx.drawImage(*background_, b);
  } else {
    Color c = barTint_.value_or(Color::white(0.97));
    if (translucent_) c = c.withAlpha(c.alpha * 0.94);
    ctx.setFillColor(c);
    ctx.fillRect(b);
  }
  if (shadow_) {
    // The hairline lies above the bar's own bounds, so clipping the bar to them would hide it.
    ctx.drawImage(*shadow_, {b.x(), b.y() - 0.5, b.width(), 0.5});
  } else {
    ctx.setFillColor(Color::rgba(0, 0, 0, 0.3));
    ctx.fillRect({b.x(), b.y() - 0.5, b.width(), 0.5});
  }
}

}  // namespace ui
