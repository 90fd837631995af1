/*
 * Shows a title, an image and a background chosen from per-state entries. Content setters write
 * one state's entry and call refresh(), which resolves the current state through lookupOrder(),
 * hands the result to the label and image view and attaches or detaches them. layoutSubviews()
 * then places the two from the title and image sizes, while draw() paints just the background. URL
 * loads and scaled copies return through callbacks that hold the button weakly and end in
 * refresh() or setNeedsDisplay().
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Cancellable.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/TextLayout.h"

namespace ui {

// What was set for one exact state. An unset optional or a null image means "look in the next
// state", not "show nothing".
struct Button::PerState {
  std::optional<std::string> title;
  std::optional<AttributedString> attributedTitle;
  std::optional<Color> titleColor;
  std::shared_ptr<const Image> image;
  std::shared_ptr<const Image> background;
  // The URL last asked for. A reply compares its own URL with this one to find out whether it is
  // still wanted.
  std::string imageURL, backgroundURL;
  std::shared_ptr<Cancellable> imageLoad, backgroundLoad;
  // The image and background came from their URL (drawn from copies at the size shown).
  bool imageFromURL = false, backgroundFromURL = false;
};

Button::Button() {
  // Both views are made once and live as long as the button, but join the view tree only when
  // refresh() finds something for them to show.
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::systemFont(15));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setLineBreakMode(LineBreakMode::TruncatingMiddle);
  imageView_ = std::make_shared<ImageView>();
  imageView_->setContentMode(ContentMode::Center);
  setOpaque(false);
}

Button::Button(const Rect& frame) : Button() { setFrame(frame); }

Button::~Button() {
  for (auto& [s, e] : states_) {
    // Replies hold the button weakly and would do nothing after this; cancelling drops the pending
    // work as well.
    if (e.imageLoad) e.imageLoad->cancel();
    if (e.backgroundLoad) e.backgroundLoad->cancel();
  }
}

Label& Button::titleLabel() { return *titleLabel_; }
ImageView& Button::imageView() { return *imageView_; }

// Lookup without side effects: null when nothing was ever set for the state. entry() is the
// writing counterpart and creates the entry. States_ is a std::map, so a reference from entry()
// stays valid when other states are added.
const Button::PerState* Button::stateEntry(ControlState s) const {
  auto it = states_.find(s);
  return it == states_.end() ? nullptr : &it->second;
}

Button::PerState& Button::entry(ControlState s) { return states_[s]; }

namespace {
// The states to look in: the exact one, then (for combined states) the platform's usual
// fall-backs, then Normal.
std::vector<ControlState> lookupOrder(ControlState s) {
  // Disabled | Selected gives the combined state, Disabled, Selected, Normal, so a value for
  // Disabled wins over one for Selected. A repeated state does no harm, as the first match ends
  // the search.
  std::vector<ControlState> order{s};
  if (s & ControlStates::Disabled) order.push_back(ControlStates::Disabled);
  if ((s & ControlStates::Selected) && (s & ControlStates::Highlighted)) order.push_back(ControlStates::Selected);
  if (s & ControlStates::Selected) order.push_back(ControlStates::Selected);
  if (s & ControlStates::Highlighted) order.push_back(ControlStates::Highlighted);
  order.push_back(ControlStates::Normal);
  return order;
}
}  // namespace

std::optional<std::string> Button::titleForState(ControlState s) const {
  for (ControlState k : lookupOrder(s)) {
    if (auto* e = stateEntry(k); e && e->title) return e->title;
  }
  return std::nullopt;
}

std::optional<AttributedString> Button::attributedTitleForState(ControlState s) const {
  for (ControlState k : lookupOrder(s)) {
    if (auto* e = stateEntry(k); e && e->attributedTitle) return e->attributedTitle;
  }
  return std::nullopt;
}

Color Button::titleColorForState(ControlState s) const {
  for (ControlState k : lookupOrder(s)) {
    if (auto* e = stateEntry(k); e && e->titleColor) return *e->titleColor;
  }
  // White when neither the state nor its fall-backs have a colour.
  return Color::whiteColor();
}

std::shared_ptr<const Image> Button::imageForState(ControlState s) const {
  for (ControlState k : lookupOrder(s)) {
    if (auto* e = stateEntry(k); e && e->image) return e->image;
  }
  return nullptr;
}

std::shared_ptr<const Image> Button::backgroundImageForState(ControlState s) const {
  for (ControlState k : lookupOrder(s)) {
    if (auto* e = stateEntry(k); e && e->background) return e->background;
  }
  return nullptr;
}

void Button::setTitle(std::optional<std::string> t, ControlState s) {
  // Passing nullopt clears the state's own title, and the fall-backs show again.
  entry(s).title = std::move(t);
  refresh();
}
void Button::setAttributedTitle(std::optional<AttributedString> t, ControlState s) {
  entry(s).attributedTitle = std::move(t);
  refresh();
}
void Button::setTitleColor(std::optional<Color> c, ControlState s) {
  entry(s).titleColor = std::move(c);
  refresh();
}
void Button::setImage(std::shared_ptr<const Image> i, ControlState s) {
  entry(s).image = std::move(i);
  // The caller's image is to be shown as it is, so refresh() must take the setImage() path and not
  // the URL one.
  entry(s).imageFromURL = false;
  refresh();
}
void Button::setBackgroundImage(std::shared_ptr<const Image> i, ControlState s) {
  entry(s).background = std::move(i);
  entry(s).backgroundFromURL = false;
  refresh();
}

// These insets count in sizeThatFits(), so the intrinsic size has to be invalidated, which
// refresh() does. The title and image insets only move or narrow things inside the button, and a
// layout is enough.
void Button::setContentEdgeInsets(EdgeInsets i) { contentInsets_ = i, refresh(); }
void Button::setTitleEdgeInsets(EdgeInsets i) { titleInsets_ = i, setNeedsLayout(); }
void Button::setImageEdgeInsets(EdgeInsets i) { imageInsets_ = i, setNeedsLayout(); }
void Button::setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a, setNeedsLayout(); }
void Button::setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a, setNeedsLayout(); }

void Button::stateDidChange() { refresh(); }

void Button::refresh() {
  const ControlState s = state();
  // An attributed title found anywhere in the lookup order wins over a plain one: set for Normal,
  // it hides a plain title set for Selected. It brings its own colours, so titleColor is not
  // applied.
  if (auto at = attributedTitleForState(s)) {
    titleLabel_->setAttributedText(*at);
  } else {
    titleLabel_->setText(titleForState(s).value_or(""));
    titleLabel_->setTextColor(titleColorForState(s));
  }
  // The entry itself is needed here, not just the image from imageForState(), because the flag and
  // the URL must come from the same state as the image.
  const PerState* shown = nullptr;
  for (ControlState k : lookupOrder(s)) {
    if (auto* e = stateEntry(k); e && e->image) {
      shown = e;
      break;
    }
  }
  if (shown && shown->imageFromURL) {
    imageView_->setImageFromURL(shown->image, shown->imageURL);
  } else {
    imageView_->setImage(shown ? shown->image : nullptr);
  }
  // Read back from the views after the update, so plain and attributed titles are treated alike.
  const bool hasTitle = !titleLabel_->text().empty();
  const bool hasImage = imageView_->image() != nullptr;
  // Index 0 keeps the image beneath the title where they overlap. The superview checks avoid
  // attaching a view again at every refresh.
  if (hasImage && imageView_->superview() != this) insertSubview(imageView_, 0);
  if (!hasImage && imageView_->superview() == this) imageView_->removeFromSuperview();
  if (hasTitle && titleLabel_->superview() != this) addSubview(titleLabel_);
  if (!hasTitle && titleLabel_->superview() == this) titleLabel_->removeFromSuperview();
  invalidateIntrinsicContentSize();
  setNeedsLayout();
  setNeedsDisplay();
}

Size Button::titleSize() const {
  if (titleLabel_->text().empty()) return {0, 0};
  const Size s = titleLabel_->sizeThatFits({0, 0});
  return s;
}

namespace {
double alignX(ContentHorizontalAlignment a, const Rect& content, double width) {
  switch (a) {
    case ContentHorizontalAlignment::Left:
    // Fill places things like Left; nothing is stretched.
    case ContentHorizontalAlignment::Fill: return content.x();
    case ContentHorizontalAlignment::Right: return content.maxX() - width;
    // Centring also holds for something too wide: 120 in a content width of 100 starts 10 before
    // the content.
    default: return content.x() + (content.width() - width) / 2;
  }
}
double alignY(ContentVerticalAlignment a, const Rect& content, double height) {
  switch (a) {
    case ContentVerticalAlignment::Top:
    case ContentVerticalAlignment::Fill: return content.y();
    case ContentVerticalAlignment::Bottom: return content.maxY() - height;
    default: return content.y() + (content.height() - height) / 2;
  }
}
Point insetShift(ContentHorizontalAlignment h, ContentVerticalAlignment v, const EdgeInsets& i) {
  // A centred item moves by half the difference of the opposite insets, an aligned one by the full
  // inset of its own edge. Left 10 and right 4 shift by 3 when centred, by 10 when left-aligned
  // and by -4 when right-aligned.
  double dx = (i.left - i.right) / 2, dy = (i.top - i.bottom) / 2;
  if (h == ContentHorizontalAlignment::Left) dx = i.left;
  if (h == ContentHorizontalAlignment::Right) dx = -i.right;
  if (v == ContentVerticalAlignment::Top) dy = i.top;
  if (v == ContentVerticalAlignment::Bottom) dy = -i.bottom;
  return {dx, dy};
}
}  // namespace

Rect Button::imageRectForContentRect(const Rect& content) const {
  auto img = currentImage();
  if (!img) return {content.origin, {0, 0}};
  Size is = img->size();
  // The image takes its width first and the title gets the rest. The max with 0 guards against
  // insets larger than the button, which make the content size negative.
  is.width = std::min(is.width, std::max(0.0, content.width()));
  is.height = std::min(is.height, std::max(0.0, content.height()));
  const Size ts = titleSize();
  const double tw = std::min(ts.width, std::max(0.0, content.width() - is.width));
  // The image and title are aligned as one block. In a content width of 100, an image of 30 and a
  // title of 50 start at 10, so without insets the image covers 10 to 40 and the title 40 to 90.
  const double x = alignX(hAlign_, content, is.width + tw);
  const Point shift = insetShift(hAlign_, vAlign_, imageInsets_);
  return {x + shift.x, alignY(vAlign_, content, is.height) + shift.y, is.width, is.height};
}

Rect Button::titleRectForContentRect(const Rect& content) const {
  const Size ts = titleSize();
  if (ts.width <= 0) return {content.origin, {0, 0}};
  auto img = currentImage();
  const double iw = img ? std::min(img->size().width, std::max(0.0, content.width())) : 0;
  // Horizontal title insets also take room from the title: a content width of 100 less an image of
  // 30 and insets of 5 and 5 leaves 60.
  const double avail = std::max(0.0, content.width() - iw - titleInsets_.left - titleInsets_.right);
  const double tw = std::min(ts.width, avail);
  const double th = std::min(ts.height, std::max(0.0, content.height()));
  const double x = alignX(hAlign_, content, iw + tw) + iw;
  const Point shift = insetShift(hAlign_, vAlign_, titleInsets_);
  return {x + shift.x, alignY(vAlign_, content, th) + shift.y, tw, th};
}

void Button::layoutSubviews() {
  // The rectangle functions are virtual, so a subclass can move the content, the title or the
  // image without replacing this method.
  const Rect content = contentRectForBounds(bounds());
  imageView_->setFrame(imageRectForContentRect(content));
  titleLabel_->setFrame(titleRectForContentRect(content));
}

// The proposed size is ignored. Title and image count side by side in width and by the taller one
// in height. The background sets a minimum: content of 70 with a background of 90 gives 90.
Size Button::sizeThatFits(Size) const {
  const Size ts = titleSize();
  auto img = currentImage();
  const Size is = img ? img->size() : Size{};
  auto bg = currentBackgroundImage();
  double w = ts.width + is.width + contentInsets_.left + contentInsets_.right;
  double h = std::max(ts.height, is.height) + contentInsets_.top + contentInsets_.bottom;
  if (bg) {
    w = std::max(w, bg->size().width);
    h = std::max(h, bg->size().height);
  }
  return {w, h};
}

Size Button::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

void Button::draw(GraphicsContext& ctx, const Rect&) {
  // Finds the entry, not just the image, since backgroundFromURL decides below how it is drawn.
  const PerState* shown = nullptr;
  for (ControlState k : lookupOrder(state())) {
    if (auto* e = stateEntry(k); e && e->background) {
      shown = e;
      break;
    }
  }
  if (!shown) return;
  const auto& bg = shown->background;
  const double alpha = (!isEnabled() && adjustsWhenDisabled_) ? 0.5 : 1;
  const Rect r = backgroundRectForBounds(bounds());
  // Device pixels, at least 1 each way so that a copy never has an empty size.
  const int w = std::max(1, int(std::lround(r.width() * ctx.scale()))), h = std::max(1, int(std::lround(r.height() * ctx.scale())));
  // A background from a URL more than twice the pixels it fills is drawn from a copy at
  // those pixels (made once off the main thread, shared), and with the cheap filter until
  // the copy comes: the good one averages every pixel of the picture at every frame.
  if (!shown->backgroundFromURL || !bg->frames().empty() || !bg->capInsets().isZero() ||
      double(bg->pixelWidth()) * bg->pixelHeight() <= 2.0 * w * h) {
    ctx.drawImage(*bg, r, alpha);
    return;
  }
  // A copy serves one picture at one size. If the source is gone, lock() gives null, which cannot
  // equal `bg`, so a stale copy is never drawn for a new picture.
  if (backgroundCopy_ && backgroundCopySource_.lock() == bg && backgroundCopy_->pixelWidth() == w &&
      backgroundCopy_->pixelHeight() == h) {
    ctx.drawImage(*backgroundCopy_, r, alpha);
    return;
  }
  // Remembers the request, so that frames drawn while the copy is being made do not ask again.
  if (backgroundCopyAsked_ != Size{double(w), double(h)} || backgroundCopyAskedFor_.lock() != bg) {
    backgroundCopyAsked_ = {double(w), double(h)};
    backgroundCopyAskedFor_ = bg;
    // Weak references keep a pending copy from prolonging the life of the button or of the picture
    // through this callback.
    std::weak_ptr<Button> weak = weakAs<Button>();
    std::weak_ptr<const Image> source = bg;
    ImageView::copyAtPixelSize(bg, w, h, [weak, source](std::shared_ptr<const Image> copy) {
      auto self = weak.lock();
      if (!self || !copy) return;
      self->backgroundCopy_ = std::move(copy);
      self->backgroundCopySource_ = source;
      self->setNeedsDisplay();
    });
  }
  // The context is shared with whatever draws next, so its quality is put back afterwards.
  const InterpolationQuality saved = ctx.interpolationQuality();
  ctx.setInterpolationQuality(InterpolationQuality::Low);
  ctx.drawImage(*bg, r, alpha);
  ctx.setInterpolationQuality(saved);
}

void Button::loadURL(const std::string& url, ControlState s, bool background, std::shared_ptr<const Image> placeholder) {
  PerState& e = entry(s);
  auto& load = background ? e.backgroundLoad : e.imageLoad;
  // The old load goes first, so that its reply is not left to compete with the new one.
  if (load) load->cancel();
  load.reset();
  (background ? e.backgroundURL : e.imageURL) = url;
  (background ? e.background : e.image) = std::move(placeholder);
  (background ? e.backgroundFromURL : e.imageFromURL) = false;
  // Shows the placeholder, or nothing if it is null, before the load starts. An empty URL stops
  // after this, which makes it a way to drop a load.
  refresh();
  if (url.empty()) return;
  std::weak_ptr<Button> weak = weakAs<Button>();
  // The reply captures the state and the URL, not the entry, and looks the entry up again once it
  // knows the button is alive.
  load = RemoteImage::load(url, [weak, url, s, background](foundation::Result<std::shared_ptr<const Image>> r) {
    auto self = weak.lock();
    if (!self) return;
    PerState& e = self->entry(s);
    if ((background ? e.backgroundURL : e.imageURL) != url) return;  // replaced since
    (background ? e.backgroundLoad : e.imageLoad).reset();
    if (!r.ok()) return;  // the placeholder stays
    (background ? e.background : e.image) = r.value();
    (background ? e.backgroundFromURL : e.imageFromURL) = true;
    // Runs after the image and its flag are both set, since refresh() reads them together.
    self->refresh();
  });
}

void Button::setImageWithURL(const std::string& url, ControlState s, std::shared_ptr<const Image> placeholder) {
  loadURL(url, s, false, std::move(placeholder));
}

void Button::setBackgroundImageWithURL(const std::string& url, ControlState s, std::shared_ptr<const Image> placeholder) {
  loadURL(url, s, true, std::move(placeholder));
}

std::string Button::imageURL(ControlState s) const {
  // Exact state only, with no fall-back, unlike the title and image getters. Gives an empty string
  // when nothing was set for the state.
  auto* e = stateEntry(s);
  return e ? e->imageURL : std::string();
}

std::string Button::backgroundImageURL(ControlState s) const {
  auto* e = stateEntry(s);
  return e ? e->backgroundURL : std::string();
}

}  // namespace ui
