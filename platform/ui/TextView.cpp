/*
 * Implements a scrolling, multi-line text editor. Keyboard input ends in edit(), which asks the
 * delegate, changes the text, scrolls to the caret and then tells the delegate, the notification
 * centre and the observers; setters change the state directly and skip those calls. text_ is the
 * plain copy of attributed_ when that is set, and the two must change together. Whatever alters
 * the text, the font or the insets goes through textChanged(), which measures the content again
 * for scrolling. Marked text stays outside text_ until the input method commits it through
 * insertText().
 */
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextLayout.h"

namespace ui {

namespace {
// Keeps a trailing empty line (after "\n") in a measured height.
constexpr const char* kZeroWidthSpace = "\u200B";
// UTF-16 length of the code point that ends at UTF-16 index `end` of the text.
std::size_t unitsBefore(const std::string& text, std::size_t end) {
  if (end == 0) return 0;
  const std::string prev = foundation::utf16Substring(text, end - 1, 1);
  // Never less than 1, so stepping left from a position above 0 makes progress.
  return std::max<std::size_t>(1, foundation::utf16Length(prev));
}
// The part of `s` in the UTF-16 range [from, to), attributes kept.
AttributedString slice(const AttributedString& s, std::size_t from, std::size_t to) {
  AttributedString out;
  for (const auto& run : s.runs()) {
    // Cuts each run to the window: a run over 3 to 8 with a window of 5 to 10 gives 5 to 8. Runs
    // outside the window give an empty range and are skipped.
    const std::size_t a = std::max(from, run.range.location), b = std::min(to, run.range.end());
    if (a < b) out.append(foundation::utf16Substring(s.text(), a, b - a), run.attributes);
  }
  return out;
}
}  // namespace

TextView::TextView() : TextView(Rect{0, 0, 200, 100}) {}
TextView::TextView(const Rect& frame) : ScrollView(frame) { commonInit(); }
TextView::~TextView() = default;

void TextView::commonInit() {
  setBackgroundColor(Color::whiteColor());
  setShowsHorizontalScrollIndicator(false);
  setAlwaysBounceVertical(false);
  tap_ = std::make_shared<TapGestureRecognizer>();
  tap_->setCancelsTouchesInView(false);
  // The callback holds a bare this, so the recognizer must not fire after the view is gone. A tap
  // during editing does nothing here.
  tap_->addTarget([this](GestureRecognizer& g) {
    if (g.state() == GestureState::Ended && editable_ && !editing_) becomeFirstResponder();
  });
  addGestureRecognizer(tap_);
  updateContentSize();
}

// One object serves as both text and scroll delegate, so the base class gets it too. If it has
// already expired, the scroll view receives an empty pointer.
void TextView::setDelegate(std::weak_ptr<TextViewDelegate> d) {
  delegate_ = d;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

// Drops any attributed text, so the new text takes the view's font and colour. The caret goes to
// the end, because the old selection may lie past the new text.
void TextView::setText(std::string text) {
  text_ = std::move(text);
  attributed_.reset();
  selection_ = {foundation::utf16Length(text_), 0};
  textChanged();
}

AttributedString TextView::attributedText() const {
  // Attributed text wins when set; otherwise the plain text is dressed in the current font and
  // colour, so changes to those show at once.
  if (attributed_) return *attributed_;
  TextAttributes a;
  a.font = font_;
  a.foregroundColor = textColor_;
  return AttributedString(text_, a);
}

void TextView::setAttributedText(std::optional<AttributedString> text) {
  attributed_ = std::move(text);
  // No value clears the text as well, keeping both members in step.
  text_ = attributed_ ? attributed_->text() : std::string();
  selection_ = {foundation::utf16Length(text_), 0};
  textChanged();
}

void TextView::setPlaceholder(std::string p) {
  placeholder_ = std::move(p);
  attributedPlaceholder_.reset();
  setNeedsDisplay();
}
void TextView::setAttributedPlaceholder(std::optional<AttributedString> p) {
  attributedPlaceholder_ = std::move(p);
  // The plain copy is kept because isPlaceholderShown() looks at nothing else to learn whether
  // there is a placeholder.
  placeholder_ = attributedPlaceholder_ ? attributedPlaceholder_->text() : std::string();
  setNeedsDisplay();
}
void TextView::setPlaceholderColor(Color c) {
  placeholderColor_ = std::move(c);
  setNeedsDisplay();
}
// Marked text hides the placeholder too, so it disappears as soon as a composition starts.
bool TextView::isPlaceholderShown() const { return text_.empty() && marked_.empty() && !placeholder_.empty(); }

void TextView::setFont(Font f) {
  font_ = std::move(f);
  textChanged();
}
void TextView::setTextColor(Color c) {
  textColor_ = std::move(c);
  // A colour changes no measurement, so a redraw is enough; the font and the insets need
  // textChanged().
  setNeedsDisplay();
}
void TextView::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}
void TextView::setTextContainerInset(EdgeInsets i) {
  containerInset_ = i;
  textChanged();
}
void TextView::setLineFragmentPadding(double p) {
  padding_ = std::max(0.0, p);
  textChanged();
}
void TextView::setEditable(bool on) {
  editable_ = on;
  if (!on && isFirstResponder()) resignFirstResponder();
}

void TextView::setSelectedRange(foundation::TextRange r) {
  const std::size_t n = foundation::utf16Length(text_);
  // The location is clamped first because the room left for the length depends on it. In a text of
  // 5 units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
  r.location = std::min(r.location, n);
  r.length = std::min(r.length, n - r.location);
  const bool changed = !(r == selection_);
  selection_ = r;
  setNeedsDisplay();
  if (changed && editing_) {
    scrollToCaret();
    if (auto d = delegate_.lock()) d->textViewDidChangeSelection(*this);
  }
}

int TextView::addTextChangeObserver(std::function<void(const std::string&)> observer) {
  // Ids only go up, so a removed observer's id is not given to a later one.
  const int id = nextObserver_++;
  observers_[id] = std::move(observer);
  return id;
}

void TextView::removeTextChangeObserver(int id) { observers_.erase(id); }

// Layout --------------------------------------------------------------------------------

double TextView::textWidth() const {
  // Kept at 1 or more because the layout options read a width of 0 as unbounded, which would stop
  // all wrapping. A view 200 wide with side insets of 10 and a padding of 5 leaves 170.
  return std::max(1.0, bounds().width() - containerInset_.left - containerInset_.right - 2 * padding_);
}

TextLayoutOptions TextView::layoutOptions() const {
  TextLayoutOptions o;
  o.width = textWidth();
  o.numberOfLines = 0;
  o.lineBreakMode = LineBreakMode::WordWrap;
  o.alignment = alignment_;
  o.defaultFont = font_;
  o.defaultColor = textColor_;
  return o;
}

AttributedString TextView::shownText() const {
  AttributedString shown = attributedText();
  if (!marked_.empty()) {
    TextAttributes m;
    m.font = font_;
    m.foregroundColor = textColor_;
    m.underline = UnderlineStyle::Single;
    shown.append(marked_, m);
  }
  return shown;
}

void TextView::updateContentSize() {
  const AttributedString shown = shownText();
  // An empty view still counts as one line of the font.
  const double textHeight =
      std::max(font_.lineHeight(), TextLayout::measure(AttributedString(shown.text() + kZeroWidthSpace, {}),
                                                       layoutOptions()).height);
  setContentSize({bounds().width(), textHeight + containerInset_.top + containerInset_.bottom});
}

Rect TextView::caretRect() const {
  const std::string before = foundation::utf16Substring(text_, 0, selection_.location) + marked_;
  const TextLayoutOptions o = layoutOptions();
  const double lineH = font_.lineHeight();
  // The height of the text up to the caret ends at the bottom of the caret's line, so one line
  // height is taken off for its top: with lines of 20 and the caret on the third, 60 - 20 = 40.
  const double upTo = TextLayout::measure(AttributedString(before + kZeroWidthSpace, {}), o).height;
  const std::size_t nl = before.rfind('\n');
  const std::string lastLine = nl == std::string::npos ? before : before.substr(nl + 1);
  // Measures just what follows the last newline, on one unwrapped line.
  double x = TextLayout::measure(lastLine, font_, 0, 1).width;
  const double w = textWidth();
  // With 250 points of text and a width of 100, the caret lands at 50.
  if (x > w) x = std::fmod(x, w);  // a wrapped line: roughly where its last part ends
  const double left = containerInset_.left + padding_;
  return {left + std::min(x, w - 1), containerInset_.top + std::max(0.0, upTo - lineH), 2, lineH};
}

void TextView::scrollToCaret() {
  const Rect c = caretRect();
  // The bottom inset is added so that a caret on the last line also brings the space under it into
  // view.
  scrollRectToVisible({c.x(), c.y(), c.width(), c.height() + containerInset_.bottom}, false);
}

void TextView::textChanged() {
  updateContentSize();
  setNeedsDisplay();
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  updateContentSize();
}

void TextView::boundsSizeDidChange(Size oldSize) {
  ScrollView::boundsSizeDidChange(oldSize);
  // Height alone does not change how lines wrap, so only a new width calls for measuring.
  if (oldSize.width != bounds().width()) updateContentSize();
}

Size TextView::sizeThatFits(Size size) const {
  TextLayoutOptions o = layoutOptions();
  // A width of zero or less means the current width. The given width is returned unchanged, while
  // the height is rounded up so that the last line is not cut.
  const double width = size.width > 0 ? size.width : bounds().width();
  o.width = std::max(1.0, width - containerInset_.left - containerInset_.right - 2 * padding_);
  const double h = TextLayout::measure(AttributedString(shownText().text() + kZeroWidthSpace, {}), o).height;
  return {width, std::ceil(std::max(h, font_.lineHeight()) + containerInset_.top + containerInset_.bottom)};
}

// Editing -------------------------------------------------------------------------------

void TextView::replace(foundation::TextRange range, const std::string& replacement) {
  if (attributed_) {
    // Keep the attributes of the untouched parts; the new text takes the plain ones.
    TextAttributes a;
    a.font = font_;
    a.foregroundColor = textColor_;
    const std::size_t n = foundation::utf16Length(text_);
    AttributedString out = slice(*attributed_, 0, std::min(n, range.location));
    out.append(replacement, a);
    out.append(slice(*attributed_, std::min(n, range.end()), n));
    attributed_ = std::move(out);
    text_ = attributed_->text();
  } else {
    text_ = foundation::utf16Replace(text_, range.location, range.length, replacement);
  }
  // The caret goes behind the new text: replacing units 3 to 5 with "abc" puts it at 6. It is set
  // before textChanged(), when text_ is already new.
  selection_ = {range.location + foundation::utf16Length(replacement), 0};
  textChanged();
}

// Returns false with nothing changed when the delegate refuses. The delegate is locked again after
// the change instead of being held throughout, as it may have gone in between.
bool TextView::edit(foundation::TextRange range, const std::string& replacement) {
  if (auto d = delegate_.lock(); d && !d->shouldChangeText(*this, range, replacement)) return false;
  replace(range, replacement);
  scrollToCaret();
  if (auto d = delegate_.lock()) d->textViewDidChange(*this);
  foundation::NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, this);
  // Runs over a copy, so an observer can add or remove observers without upsetting the loop. One
  // removed during the pass still gets this call.
  auto observers = observers_;
  for (auto& [id, o] : observers) {
    if (o) o(text_);
  }
  return true;
}

void TextView::insertText(const std::string& text) {
  if (!editing_) return;
  // Committed text takes the place of the composition, so the marked text goes first.
  marked_.clear();
  std::string t = text == "\r" ? std::string("\n") : text;
  if (t.empty()) return;
  // A newline skips the keyboard check, which would refuse it on a number pad. Other text is taken
  // whole or not at all.
  if (t != "\n" && !keyboardTypeAccepts(keyboardType_, t)) return;
  edit(selection_, t);
}

void TextView::deleteBackward() {
  if (!editing_) return;
  // During a composition a backspace throws away all of the marked text and leaves text_
  // untouched, so the delegate and the observers are not called.
  if (!marked_.empty()) {
    marked_.clear();
    textChanged();
    return;
  }
  foundation::TextRange range = selection_;
  if (range.length == 0) {
    if (range.location == 0) return;
    // With no selection the whole code point before the caret goes: for one of 2 units at caret 5
    // the range is {3, 2}.
    const std::size_t units = unitsBefore(text_, range.location);
    range = {range.location - units, units};
  }
  edit(range, std::string());
}

void TextView::setMarkedText(const std::string& text) {
  if (!editing_) return;
  // Bypasses edit(), as nothing is committed yet: the delegate is not asked and no change is
  // announced.
  marked_ = text;
  textChanged();
  scrollToCaret();
}

void TextView::unmarkText() {
  marked_.clear();
  textChanged();
}

void TextView::moveCursor(int delta) {
  // A move to the right starts at the selection's end and a move to the left at its start. From
  // {2, 3} in plain letters, +1 gives 6 and -1 gives 1. The selection collapses, and both
  // directions stop at the ends of the text.
  std::size_t at = selection_.location + (delta > 0 ? selection_.length : 0);
  const std::size_t n = foundation::utf16Length(text_);
  for (int i = 0; i < std::abs(delta); ++i) {
    if (delta < 0) at -= std::min(at, unitsBefore(text_, at));
    else at = std::min(n, at + std::max<std::size_t>(1, foundation::utf16Length(foundation::utf16Substring(text_, at, 1))));
  }
  setSelectedRange({at, 0});
}

void TextView::selectAll() { setSelectedRange({0, foundation::utf16Length(text_)}); }

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // The delegate is asked before focus moves, so a refusal leaves the current responder alone.
  if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
  Keyboard::shared().beginFocusChange();
  const bool ok = ScrollView::becomeFirstResponder();
  // Runs on failure as well, passing the result on, so every beginFocusChange() is matched.
  Keyboard::shared().endFocusChange(ok);
  if (!ok) return false;
  // Set before the callbacks, so that isEditing() is already true inside them.
  editing_ = true;
  selection_ = {foundation::utf16Length(text_), 0};
  setNeedsDisplay();
  if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
  foundation::NotificationCenter::defaultCenter().post(kTextViewTextDidBeginEditingNotification, this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (auto d = delegate_.lock(); d && !d->textViewShouldEndEditing(*this)) return false;
  // The editing state is not touched here; didResignFirstResponder() ends the session.
  return ScrollView::resignFirstResponder();
}

void TextView::didResignFirstResponder() {
  // Makes a repeated call harmless: the end of editing is announced once per session.
  if (!editing_) return;
  editing_ = false;
  marked_.clear();
  textChanged();
  Keyboard::shared().hide();
  if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
  foundation::NotificationCenter::defaultCenter().post(kTextViewTextDidEndEditingNotification, this);
}

// Drawing -------------------------------------------------------------------------------

void TextView::draw(GraphicsContext& ctx, const Rect& rect) {
  ScrollView::draw(ctx, rect);
  const TextLayoutOptions o = layoutOptions();
  const Rect area{containerInset_.left + padding_, containerInset_.top, textWidth(),
                  std::max(0.0, contentSize().height - containerInset_.top - containerInset_.bottom)};
  if (isPlaceholderShown()) {
    TextLayoutOptions po = o;
    po.defaultColor = placeholderColor_;
    ctx.drawText(attributedPlaceholder_ ? *attributedPlaceholder_ : AttributedString(placeholder_),
                 {area.x(), area.y(), area.width(), std::max(area.height(), bounds().height())}, po);
  } else {
    ctx.drawText(shownText(), area, o);
  }
  // Drawn last, so that the caret lies on top of the text or the placeholder.
  if (editing_) {
    ctx.setFillColor(tintColor());
    ctx.fillRect(caretRect());
  }
}

}  // namespace ui
