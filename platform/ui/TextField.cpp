#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
constexpr double kClearButtonSize = 19;
// UTF-16 length of the code point that ends at UTF-16 index `end` of the text.
std::size_t unitsBefore(const std::string& text, std::size_t end) {
  if (end == 0) return 0;
  const std::string prev = foundation::utf16Substring(text, end - 1, 1);
  // A lone unit that is half a pair widens to the whole pair.
  return std::max<std::size_t>(1, foundation::utf16Length(prev));
}
}  // namespace

TextField::TextField() : TextField(Rect{0, 0, 200, 30}) {}
TextField::TextField(const Rect& frame) : Control(frame) { setBackgroundColor(Color::clearColor()); }
TextField::~TextField() = default;

void TextField::setText(std::string text) {
  text_ = std::move(text);
  attributed_.reset();
  selection_ = {foundation::utf16Length(text_), 0};
  setNeedsDisplay();
}

AttributedString TextField::attributedText() const {
  if (attributed_) return *attributed_;
  TextAttributes a;
  a.font = font_;
  a.foregroundColor = textColor_;
  return AttributedString(text_, a);
}

void TextField::setAttributedText(std::optional<AttributedString> text) {
  attributed_ = std::move(text);
  text_ = attributed_ ? attributed_->text() : std::string();
  selection_ = {foundation::utf16Length(text_), 0};
  setNeedsDisplay();
}

void TextField::setPlaceholder(std::string p) {
  placeholder_ = std::move(p);
  attributedPlaceholder_.reset();
  setNeedsDisplay();
}
void TextField::setAttributedPlaceholder(std::optional<AttributedString> p) {
  attributedPlaceholder_ = std::move(p);
  placeholder_ = attributedPlaceholder_ ? attributedPlaceholder_->text() : std::string();
  setNeedsDisplay();
}
void TextField::setFont(Font f) {
  font_ = std::move(f);
  setNeedsDisplay();
}
void TextField::setTextColor(Color c) {
  textColor_ = std::move(c);
  setNeedsDisplay();
}
void TextField::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}
void TextField::setBorderStyle(TextBorderStyle s) {
  borderStyle_ = s;
  setNeedsDisplay();
}
void TextField::setSecureTextEntry(bool on) {
  secure_ = on;
  setNeedsDisplay();
}
void TextField::setClearButtonMode(TextFieldViewMode m) {
  clearMode_ = m;
  setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> v) {
  if (leftView_) leftView_->removeFromSuperview();
  leftView_ = std::move(v);
  if (leftView_) addSubview(leftView_);
  setNeedsLayout();
}
void TextField::setLeftViewMode(TextFieldViewMode m) {
  leftMode_ = m;
  setNeedsLayout();
}
void TextField::setRightView(std::shared_ptr<View> v) {
  if (rightView_) rightView_->removeFromSuperview();
  rightView_ = std::move(v);
  if (rightView_) addSubview(rightView_);
  setNeedsLayout();
}
void TextField::setRightViewMode(TextFieldViewMode m) {
  rightMode_ = m;
  setNeedsLayout();
}

bool TextField::modeShows(TextFieldViewMode m) const {
  switch (m) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    case TextFieldViewMode::Always: return true;
  }
  return false;
}

bool TextField::isClearButtonShown() const { return modeShows(clearMode_) && !text_.empty(); }

Rect TextField::leftViewRectForBounds(const Rect& b) const {
  if (!leftView_) return {};
  const Size s = leftView_->bounds().size;
  return {0, (b.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::rightViewRectForBounds(const Rect& b) const {
  if (!rightView_) return {};
  const Size s = rightView_->bounds().size;
  return {b.width() - s.width, (b.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::clearButtonRectForBounds(const Rect& b) const {
  const double right = isRightViewShown() ? rightViewRectForBounds(b).minX() : b.width();
  return {right - kClearButtonSize - 5, (b.height() - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize};
}

Rect TextField::textRectForBounds(const Rect& b) const {
  double left = borderStyle_ == TextBorderStyle::None ? 0 : 7;
  double right = b.width() - (borderStyle_ == TextBorderStyle::None ? 0 : 7);
  if (isLeftViewShown()) left = std::max(left, leftViewRectForBounds(b).maxX());
  if (isRightViewShown()) right = std::min(right, rightViewRectForBounds(b).minX());
  if (isClearButtonShown()) right = std::min(right, clearButtonRectForBounds(b).minX());
  return {left, 0, std::max(0.0, right - left), b.height()};
}

void TextField::layoutSubviews() {
  if (leftView_) {
    leftView_->setHidden(!isLeftViewShown());
    leftView_->setFrame(leftViewRectForBounds(bounds()));
  }
  if (rightView_) {
    rightView_->setHidden(!isRightViewShown());
    rightView_->setFrame(rightViewRectForBounds(bounds()));
  }
}

Size TextField::sizeThatFits(Size) const {
  const Size t = TextLayout::measure(text_.empty() ? placeholder_ : text_, font_, 0, 1);
  return {t.width + (borderStyle_ == TextBorderStyle::None ? 0 : 14), std::max(t.height, font_.lineHeight())};
}

void TextField::setSelectedRange(foundation::TextRange r) {
  const std::size_t n = foundation::utf16Length(text_);
  r.location = std::min(r.location, n);
  r.length = std::min(r.length, n - r.location);
  selection_ = r;
  setNeedsDisplay();
}

int TextField::addTextChangeObserver(std::function<void(const std::string&)> observer) {
  const int id = nextObserver_++;
  observers_[id] = std::move(observer);
  return id;
}

void TextField::removeTextChangeObserver(int id) { observers_.erase(id); }

void TextField::replace(foundation::TextRange range, const std::string& replacement) {
  text_ = foundation::utf16Replace(text_, range.location, range.length, replacement);
  attributed_.reset();
  selection_ = {range.location + foundation::utf16Length(replacement), 0};
  setNeedsDisplay();
}

void TextField::userEdited() {
  foundation::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, this);
  sendActionsForControlEvents(ControlEvent::EditingChanged);
  auto observers = observers_;
  for (auto& [id, o] : observers) {
    if (o) o(text_);
  }
}

void TextField::insertText(const std::string& text) {
  if (!editing_) return;
  marked_.clear();
  if (text == "\n" || text == "\r") {
    auto d = delegate_.lock();
    if (!d || d->textFieldShouldReturn(*this)) sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    return;
  }
  if (text.empty() || !keyboardTypeAccepts(keyboardType_, text)) return;
  const foundation::TextRange range = selection_;
  if (auto d = delegate_.lock(); d && !d->shouldChangeCharacters(*this, range, text)) return;
  replace(range, text);
  userEdited();
}

void TextField::deleteBackward() {
  if (!editing_) return;
  if (!marked_.empty()) {
    marked_.clear();
    setNeedsDisplay();
    return;
  }
  foundation::TextRange range = selection_;
  if (range.length == 0) {
    if (range.location == 0) return;
    const std::size_t units = unitsBefore(text_, range.location);
    range = {range.location - units, units};
  }
  if (auto d = delegate_.lock(); d && !d->shouldChangeCharacters(*this, range, std::string())) return;
  replace(range, std::string());
  userEdited();
}

void TextField::setMarkedText(const std::string& text) {
  marked_ = text;
  setNeedsDisplay();
}

void TextField::unmarkText() {
  marked_.clear();
  setNeedsDisplay();
}

void TextField::moveCursor(int delta) {
  std::size_t at = selection_.location + (delta > 0 ? selection_.length : 0);
  const std::size_t n = foundation::utf16Length(text_);
  for (int i = 0; i < std::abs(delta); ++i) {
    if (delta < 0) at -= std::min(at, unitsBefore(text_, at));
    else at = std::min(n, at + std::max<std::size_t>(1, foundation::utf16Length(foundation::utf16Substring(text_, at, 1))));
  }
  setSelectedRange({at, 0});
}

void TextField::selectAll() { setSelectedRange({0, foundation::utf16Length(text_)}); }

void TextField::clearText() {
  if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(*this)) return;
  if (text_.empty()) return;
  replace({0, foundation::utf16Length(text_)}, std::string());
  userEdited();
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  Keyboard::shared().beginFocusChange();
  const bool ok = Control::becomeFirstResponder();
  Keyboard::shared().endFocusChange(ok);
  if (!ok) return false;
  editing_ = true;
  if (clearsOnBegin_) text_.clear();
  selection_ = {foundation::utf16Length(text_), 0};
  setNeedsLayout();
  setNeedsDisplay();
  if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(ControlEvent::EditingDidBegin);
  foundation::NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, this);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (auto d = delegate_.lock(); d && !d->textFieldShouldEndEditing(*this)) return false;
  return Control::resignFirstResponder();
}

void TextField::didResignFirstResponder() {
  if (!editing_) return;
  editing_ = false;
  marked_.clear();
  setNeedsLayout();
  setNeedsDisplay();
  Keyboard::shared().hide();
  if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(ControlEvent::EditingDidEnd);
  foundation::NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, this);
}

void TextField::touchesEnded(const TouchSet& touches) {
  const bool inside = isTracking() && isTouchInside();
  Control::touchesEnded(touches);
  if (!inside || !isEnabled() || touches.empty()) return;
  const Point p = touches.front()->locationInView(this);
  if (isClearButtonShown() && clearButtonRectForBounds(bounds()).insetBy(-6, -6).contains(p)) {
    clearText();
    return;
  }
  becomeFirstResponder();
}

std::string TextField::displayText() const {
  if (!secure_) return text_;
  std::string dots;
  for (std::size_t i = 0, n = foundation::utf16Length(text_); i < n; ++i) dots += "\u2022";
  return dots;
}

void TextField::draw(GraphicsContext& ctx, const Rect& rect) {
  Control::draw(ctx, rect);
  const Rect b = bounds();
  if (borderStyle_ == TextBorderStyle::RoundedRect || borderStyle_ == TextBorderStyle::Line ||
      borderStyle_ == TextBorderStyle::Bezel) {
    if (borderStyle_ == TextBorderStyle::RoundedRect) {
      ctx.setFillColor(Color::whiteColor());
      ctx.fillRoundedRect(b, 5);
    }
    ctx.setStrokeColor(Color::white(0.8));
    ctx.setLineWidth(1);
    ctx.strokeRoundedRect(b.insetBy(0.5, 0.5), borderStyle_ == TextBorderStyle::RoundedRect ? 5 : 0);
  }
  const Rect tr = editing_ ? editingRectForBounds(b) : textRectForBounds(b);
  TextLayoutOptions o;
  o.width = tr.width();
  o.numberOfLines = 1;
  o.lineBreakMode = LineBreakMode::Clip;
  o.alignment = alignment_;
  o.defaultFont = font_;
  o.defaultColor = textColor_;
  const double lineH = font_.lineHeight();
  const Rect line{tr.x(), tr.y() + (tr.height() - lineH) / 2, tr.width(), lineH};
  if (text_.empty() && marked_.empty()) {
    if (!placeholder_.empty()) {
      TextLayoutOptions po = o;
      po.defaultColor = Color::white(0.7);
      AttributedString p = attributedPlaceholder_ ? *attributedPlaceholder_ : AttributedString(placeholder_);
      ctx.drawText(p, placeholderRectForBounds(b).inset({(tr.height() - lineH) / 2, 0, 0, 0}), po);
    }
  } else {
    AttributedString shown = secure_ || !attributed_ ? AttributedString(displayText()) : *attributed_;
    if (!marked_.empty()) {
      TextAttributes m;
      m.underline = UnderlineStyle::Single;
      shown.append(marked_, m);
    }
    ctx.drawText(shown, line, o);
  }
  if (editing_) {
    const std::string before = foundation::utf16Substring(secure_ ? displayText() : text_, 0, selection_.location) + marked_;
    const double x = std::min(tr.maxX() - 1, tr.x() + TextLayout::measure(before, font_, 0, 1).width);
    ctx.setFillColor(tintColor());
    ctx.fillRect({x, line.y(), 2, lineH});
  }
  if (isClearButtonShown()) {
    const Rect c = clearButtonRectForBounds(b);
    ctx.setFillColor(Color::white(0.75));
    ctx.fillEllipse(c);
    ctx.setStrokeColor(Color::whiteColor());
    ctx.setLineWidth(1.5);
    ctx.beginPath();
    ctx.moveTo({c.x() + 6, c.y() + 6});
    ctx.lineTo({c.maxX() - 6, c.maxY() - 6});
    ctx.moveTo({c.maxX() - 6, c.y() + 6});
    ctx.lineTo({c.x() + 6, c.maxY() - 6});
    ctx.strokePath();
  }
}

}  // namespace ui
