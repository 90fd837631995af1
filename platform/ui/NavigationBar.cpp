/*
 * Turns the top navigation item and the one beneath it into subviews and paints the bar behind
 * them. showItems stores both items and puts a change handler on the top one, so a change to it
 * runs rebuild, which discards the old subviews and makes new ones from style_. rebuild sizes the
 * item views, records the space before each and asks for layout; layoutSubviews then places them
 * and fits the title between them. The items are held as raw pointers, so showItems must be called
 * again, with null if need be, before they are destroyed.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {
constexpr double kMargin = 8;
constexpr double kGap = 8;
}  // namespace

NavigationBarAppearance& NavigationBar::appearance() {
  static NavigationBarAppearance a;
  return a;
}

// The frame starts below the status bar, and the background is clear because draw paints it,
// reaching up over the status bar.
NavigationBar::NavigationBar() : View(Rect{0, Screen::kStatusBarHeight, Screen::main().size().width, kHeight}) {
  style_ = appearance();
  setBackgroundColor(Color::clearColor());
  setAutoresizingMask(Autoresizing::FlexibleWidth);
}

void NavigationBar::setStyle(NavigationBarAppearance style) {
  style_ = std::move(style);
  rebuild();
}

void NavigationBar::showItems(NavigationItem* top, NavigationItem* previous, std::function<void()> backAction) {
  // The old top item must stop calling this bar, or a later change to it would rebuild a bar that
  // no longer shows it.
  if (top_ && top_ != top) top_->setChangeHandler({});
  top_ = top;
  previous_ = previous;
  backAction_ = std::move(backAction);
  // The handler captures this, so it must be cleared before the bar dies; NavigationController's
  // destructor does that by showing null items.
  if (top_) top_->setChangeHandler([this] { rebuild(); });
  rebuild();
}

// A custom view keeps its own size and is measured only when that is empty. Other items become a
// button of bar height, at least 30 points wide so that a short title can still be hit.
std::shared_ptr<View> NavigationBar::viewForItem(const std::shared_ptr<BarButtonItem>& item) {
  if (auto custom = item->customView()) {
    if (custom->bounds().size.isEmpty()) custom->sizeToFit();
    return custom;
  }
  auto b = std::make_shared<Button>();
  if (item->image()) b->setImage(item->image());
  if (!item->title().empty()) {
    TextAttributes a = style_.itemTextAttributes;
    // A font in the style wins, so Done changes the weight only when none is set. The colour falls
    // back in turn from the style to the item's tint to the bar's tint.
    if (!a.font) a.font = Font::systemFont(17, item->style() == BarButtonItemStyle::Done ? "Semibold" : "Regular");
    if (!a.foregroundColor) a.foregroundColor = item->tintColor().value_or(style_.tintColor);
    b->setAttributedTitle(AttributedString(item->title(), a));
  }
  b->setEnabled(item->isEnabled());
  b->setTag(item->tag());
  // A weak reference keeps the button from extending the item's life; a tap after the item is gone
  // does nothing.
  std::weak_ptr<BarButtonItem> weak = item;
  b->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
    if (auto i = weak.lock()) i->trigger();
  });
  const Size s = b->sizeThatFits({});
  b->setFrame({0, 0, std::max(s.width, 30.0), kHeight});
  return b;
}

void NavigationBar::rebuild() {
  // Walks a copy, since removing a view changes the list of subviews.
  for (auto& v : std::vector<std::shared_ptr<View>>(subviews())) v->removeFromSuperview();
  titleLabel_.reset();
  titleView_.reset();
  backButton_.reset();
  leftViews_.clear();
  rightViews_.clear();
  leftSpacers_.clear();
  rightSpacers_.clear();
  if (!top_) return;

  if (top_->titleView()) {
    titleView_ = top_->titleView();
    addSubview(titleView_);
  } else {
    titleLabel_ = std::make_shared<Label>();
    TextAttributes a = style_.titleTextAttributes;
    if (!a.font) a.font = Font::systemFont(17, "Semibold");
    if (!a.foregroundColor) a.foregroundColor = style_.barStyle == BarStyle::Black ? Color::whiteColor() : Color::blackColor();
    titleLabel_->setAttributedText(AttributedString(top_->title(), a));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
  }

  // Left items replace the back button unless they are marked as supplementing it.
  const bool showBack = previous_ && !top_->hidesBackButton() &&
                        (top_->leftBarButtonItems().empty() || top_->leftItemsSupplementBackButton());
  if (showBack) {
    backButton_ = std::make_shared<Button>();
    std::string title = previous_->backBarButtonItem() ? previous_->backBarButtonItem()->title() : previous_->title();
    // "Back" stands in only when there is no back item; a back item with an empty title gives a
    // button without text.
    if (title.empty() && !previous_->backBarButtonItem()) title = "Back";
    // An offset of 1000 or more either way on one axis drops the title. Smaller horizontal ones
    // shift it with opposite insets: -60 gives left -60 and right 60, which add up to zero.
    const bool titleHidden = std::abs(style_.backButtonTitlePositionAdjustment.x) >= 1000 ||
                             std::abs(style_.backButtonTitlePositionAdjustment.y) >= 1000;
    if (!titleHidden && !title.empty()) {
      TextAttributes a = style_.itemTextAttributes;
      if (!a.font) a.font = Font::systemFont(17);
      if (!a.foregroundColor) a.foregroundColor = style_.tintColor;
      backButton_->setAttributedTitle(AttributedString(title, a));
      backButton_->setTitleEdgeInsets({0, style_.backButtonTitlePositionAdjustment.x, 0,
                                       -style_.backButtonTitlePositionAdjustment.x});
    }
    if (style_.backIndicatorImage) backButton_->setImage(style_.backIndicatorImage);
    backButton_->addAction(ControlEvent::TouchUpInside, [this](Control&) {
      if (backAction_) backAction_();
    });
    const Size s = backButton_->sizeThatFits({});
    backButton_->setFrame({0, 0, std::max(s.width, 30.0), kHeight});
    leftViews_.push_back(backButton_);
    // Each view needs a spacer at the same index, because layoutSubviews reads both lists
    // together.
    leftSpacers_.push_back(0);
    addSubview(backButton_);
  }
  // Fixed spaces add up and become the space before the next view: 10 and 5 followed by a button
  // record 15. One after the last view has no effect, and flexible spaces are skipped.
  auto place = [&](const NavigationItem::Items& items, std::vector<std::shared_ptr<View>>& views,
                   std::vector<double>& spacers) {
    double pending = 0;
    for (const auto& item : items) {
      if (!item) continue;
      if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
        pending += item->width();
        continue;
      }
      if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) continue;
      auto v = viewForItem(item);
      views.push_back(v);
      spacers.push_back(pending);
      pending = 0;
      addSubview(v);
    }
  };
  place(top_->leftBarButtonItems(), leftViews_, leftSpacers_);
  place(top_->rightBarButtonItems(), rightViews_, rightSpacers_);
  setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
  const Rect b = bounds();
  double x = kMargin;
  for (std::size_t i = 0; i < leftViews_.size(); ++i) {
    auto& v = leftViews_[i];
    x += leftSpacers_[i];
    const Size s = v->bounds().size;
    v->setFrame({x, (b.height() - s.height) / 2, s.width, s.height});
    x += s.width + kGap;
  }
  double r = b.width() - kMargin;
  // Right views are placed from the edge inwards, so the first item is the outermost.
  for (std::size_t i = 0; i < rightViews_.size(); ++i) {
    auto& v = rightViews_[i];
    r -= rightSpacers_[i];
    const Size s = v->bounds().size;
    v->setFrame({r - s.width, (b.height() - s.height) / 2, s.width, s.height});
    r -= s.width + kGap;
  }
  // The wider side is reserved on both sides to keep the title centred on the bar. In a bar 320
  // wide, a left view of 50 gives x = 66 and a right view of 30 takes 46, so side is 66 and avail
  // 188.
  const double side = std::max(x, b.width() - r);
  const double avail = std::max(0.0, b.width() - 2 * side);
  if (titleView_) {
    Size s = titleView_->bounds().size;
    if (s.isEmpty()) s = titleView_->sizeThatFits({avail, b.height()});
    // With no room left a title view keeps its width, while a label shrinks to zero.
    s.width = std::min(s.width, avail > 0 ? avail : s.width);
    titleView_->setFrame({(b.width() - s.width) / 2, (b.height() - s.height) / 2, s.width, s.height});
  } else if (titleLabel_) {
    const Size s = titleLabel_->sizeThatFits({});
    const double w = std::min(s.width, avail);
    titleLabel_->setFrame({(b.width() - w) / 2, (b.height() - s.height) / 2, w, s.height});
  }
}

void NavigationBar::draw(GraphicsContext& ctx, const Rect&) {
  const Rect b = bounds();
  const Rect full{b.x(), b.y() - Screen::kStatusBarHeight, b.width(), b.height() + Screen::kStatusBarHeight};
  if (style_.backgroundImage) {
    ctx.drawImage(*style_.backgroundImage, full);
  } else {
    Color c = style_.barTintColor.value_or(style_.barStyle == BarStyle::Black ? Color::white(0.1) : Color::white(0.97));
    if (style_.translucent) c = c.withAlpha(c.alpha * 0.94);
    ctx.setFillColor(c);
    ctx.fillRect(full);
  }
  // The line starts at the bottom edge, so it lies just below the bar's bounds.
  const Rect line{b.x(), b.maxY(), b.width(), 0.5};
  if (style_.shadowImage) {
    ctx.drawImage(*style_.shadowImage, line);
  } else {
    ctx.setFillColor(Color::rgba(0, 0, 0, 0.3));
    ctx.fillRect(line);
  }
}

}  // namespace ui
