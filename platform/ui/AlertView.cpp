/*
 * Builds, lays out and runs a modal panel whose title, message and buttons are recreated from
 * stored strings whenever the content changes. The factories fill the fields and then call
 * rebuild(), which makes the panel that layoutSubviews() measures. A tap goes through
 * tapButtonAtIndex(), which tells the listeners and then dismisses. The visible_ flag guards
 * showing, tapping and dismissing, so repeated or nested calls do nothing.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

// The translucent black background of this full-size view is what dims the content behind the
// panel.
AlertView::AlertView() : View(Screen::main().bounds()) { setBackgroundColor(Color::rgba(0, 0, 0, 0.4)); }
AlertView::~AlertView() = default;

std::shared_ptr<AlertView> AlertView::alert(std::string title, std::string message,
                                            std::weak_ptr<AlertViewDelegate> delegate,
                                            std::optional<std::string> cancelTitle, std::vector<std::string> others) {
  auto a = std::make_shared<AlertView>();
  a->style_ = AlertStyle::Alert;
  a->title_ = std::move(title);
  a->message_ = std::move(message);
  a->delegate_ = std::move(delegate);
  if (cancelTitle) {
    a->cancelIndex_ = 0;
    a->buttons_.push_back(*cancelTitle);
  }
  for (auto& o : others) a->buttons_.push_back(std::move(o));
  a->rebuild();
  return a;
}

std::shared_ptr<AlertView> AlertView::actionSheet(std::string title, std::weak_ptr<AlertViewDelegate> delegate,
                                                  std::optional<std::string> cancelTitle,
                                                  std::optional<std::string> destructiveTitle,
                                                  std::vector<std::string> others) {
  auto a = std::make_shared<AlertView>();
  a->style_ = AlertStyle::ActionSheet;
  a->title_ = std::move(title);
  a->delegate_ = std::move(delegate);
  if (destructiveTitle) {
    a->destructiveIndex_ = 0;
    a->buttons_.push_back(*destructiveTitle);
  }
  for (auto& o : others) a->buttons_.push_back(std::move(o));
  if (cancelTitle) {
    // Taken before the push, so it is the index the cancel button is about to get: after one
    // destructive and two other buttons it is 3.
    a->cancelIndex_ = long(a->buttons_.size());
    a->buttons_.push_back(*cancelTitle);
  }
  a->rebuild();
  return a;
}

long AlertView::addButtonWithTitle(std::string title) {
  if (style_ == AlertStyle::ActionSheet && cancelIndex_ >= 0) {
    // The new button takes the cancel button's place and cancel moves up one. With cancel at 2,
    // the new button gets index 2, which is returned, and cancelIndex_ becomes 3.
    buttons_.insert(buttons_.begin() + cancelIndex_, std::move(title));
    rebuild();
    return cancelIndex_++;
  }
  buttons_.push_back(std::move(title));
  rebuild();
  return long(buttons_.size()) - 1;
}

void AlertView::setButtonDestructive(long index) {
  if (index < 0 || index >= long(buttons_.size()) || isButtonDestructive(index)) return;
  moreDestructive_.push_back(index);
  rebuild();
}

bool AlertView::isButtonDestructive(long index) const {
  // The check for a negative index matters because destructiveIndex_ is -1 when there is none, and
  // -1 would otherwise match it.
  return index >= 0 && (index == destructiveIndex_ ||
                        std::find(moreDestructive_.begin(), moreDestructive_.end(), index) != moreDestructive_.end());
}

std::string AlertView::buttonTitleAtIndex(long i) const {
  return i >= 0 && i < long(buttons_.size()) ? buttons_[std::size_t(i)] : std::string();
}

void AlertView::rebuild() {
  // Loops over a copy, because removing a view changes the list that subviews() returns.
  for (auto& v : std::vector<std::shared_ptr<View>>(subviews())) v->removeFromSuperview();
  panel_ = std::make_shared<View>();
  panel_->setBackgroundColor(Color::white(0.97));
  panel_->layer().setCornerRadius(style_ == AlertStyle::Alert ? 12 : 0);
  panel_->setClipsToBounds(true);
  addSubview(panel_);
  auto addLabel = [&](const std::string& text, Font font) {
    if (text.empty()) return;
    auto l = std::make_shared<Label>();
    l->setText(text);
    l->setFont(font);
    l->setNumberOfLines(0);
    l->setTextAlignment(TextAlignment::Center);
    panel_->addSubview(l);
  };
  addLabel(title_, Font::systemFont(17, "Semibold"));
  addLabel(message_, Font::systemFont(13));
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(buttons_[i]);
    b->setTitleColor(isButtonDestructive(long(i)) ? Color::rgb255(255, 59, 48) : Color::rgb255(0, 122, 255));
    b->setTag(long(i));
    // The alert owns the button and the button owns this closure, so a strong pointer here would
    // form a cycle and keep the alert alive for good.
    std::weak_ptr<AlertView> weak = weakAs<AlertView>();
    const long index = long(i);
    b->addAction(ControlEvent::TouchUpInside, [weak, index](Control&) {
      if (auto a = weak.lock()) a->tapButtonAtIndex(index);
    });
    panel_->addSubview(b);
  }
  setNeedsLayout();
}

// Stacks the labels, then the buttons, and sizes the panel to the final y. One label 20 high and
// two buttons give 16 + 26 + 8 + 88 = 138. An alert is centred; a sheet sits 10 above the bottom
// edge.
void AlertView::layoutSubviews() {
  const Rect b = bounds();
  const double w = style_ == AlertStyle::Alert ? 270 : b.width() - 20;
  double y = 16;
  for (auto& v : panel_->subviews()) {
    if (auto* l = dynamic_cast<Label*>(v.get())) {
      const Size s = l->sizeThatFits({w - 32, 0});
      l->setFrame({16, y, w - 32, s.height});
      y += s.height + 6;
    }
  }
  y += 8;
  for (auto& v : panel_->subviews()) {
    if (dynamic_cast<Button*>(v.get())) {
      v->setFrame({0, y, w, 44});
      y += 44;
    }
  }
  const double x = (b.width() - w) / 2;
  panel_->setFrame(style_ == AlertStyle::Alert ? Rect{x, (b.height() - y) / 2, w, y} : Rect{x, b.height() - y - 10, w, y});
}

void AlertView::show() {
  if (visible_) return;
  visible_ = true;
  auto self = sharedAs<AlertView>();
  // Registered even when there is no key window; the alert then counts as visible and can be
  // tapped through the index methods.
  Application::shared().alertShown(self);
  if (Window* w = Application::shared().keyWindow()) {
    setFrame(w->bounds());
    w->addSubview(self);
  }
}

void AlertView::dismissWithClickedButtonIndex(long index, bool) {
  if (!visible_) return;
  auto self = sharedAs<AlertView>();  // keep alive through the callbacks
  // Cleared before any callback, so a delegate that dismisses the alert again returns early and is
  // not told twice.
  visible_ = false;
  removeFromSuperview();
  Application::shared().alertDismissed(this);
  if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(*this, index);
}

bool AlertView::tapButtonAtIndex(long index) {
  if (!visible_ || index < 0 || index >= long(buttons_.size())) return false;
  auto self = sharedAs<AlertView>();
  // The order is delegate, onClick, then dismissal. If either listener has already dismissed the
  // alert, the call below does nothing.
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
  if (onClick) onClick(*this, index);
  dismissWithClickedButtonIndex(index, true);
  return true;
}

bool AlertView::tapButtonWithTitle(const std::string& title) {
  // With duplicate titles the first button wins.
  auto it = std::find(buttons_.begin(), buttons_.end(), title);
  if (it == buttons_.end()) return false;
  return tapButtonAtIndex(long(it - buttons_.begin()));
}

}  // namespace ui
