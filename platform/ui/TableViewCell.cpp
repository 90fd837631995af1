#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TableView.h"

namespace ui {

namespace {
constexpr double kSwipeSeconds = 0.2;
constexpr double kAccessoryWidth = 30;
}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(Color::whiteColor());
  setClipsToBounds(true);
  content_ = std::make_shared<View>(bounds());
  content_->setBackgroundColor(Color::clearColor());
  addSubview(content_);
}

TableViewCell::~TableViewCell() = default;

Label& TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 17 : 17));
    textLabel_->setBackgroundColor(Color::clearColor());
    content_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return *textLabel_;
}

Label* TableViewCell::detailTextLabel() {
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailLabel_) {
    detailLabel_ = std::make_shared<Label>();
    detailLabel_->setBackgroundColor(Color::clearColor());
    const bool small = style_ == TableViewCellStyle::Subtitle;
    detailLabel_->setFont(Font::systemFont(small ? 12 : 17));
    detailLabel_->setTextColor(small ? Color::blackColor() : Color::grayColor());
    if (style_ == TableViewCellStyle::Value1) detailLabel_->setTextAlignment(TextAlignment::Right);
    content_->addSubview(detailLabel_);
    setNeedsLayout();
  }
  return detailLabel_.get();
}

ImageView& TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    content_->addSubview(imageView_);
    setNeedsLayout();
  }
  return *imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessory a) {
  accessory_ = a;
  setNeedsLayout();
  setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(v);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) insertSubview(backgroundView_, 0);
  setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(v);
  setHighlighted(highlighted_);
}

void TableViewCell::setSelected(bool selected, bool animated) {
  selected_ = selected;
  setHighlighted(highlighted_, animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  const bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  std::shared_ptr<View> bg = selectedBackgroundView_;
  if (!bg && show) {
    if (!defaultSelectedBackground_) {
      defaultSelectedBackground_ = std::make_shared<View>();
      defaultSelectedBackground_->setBackgroundColor(Color::white(0.85));
    }
    bg = defaultSelectedBackground_;
  }
  if (defaultSelectedBackground_ && defaultSelectedBackground_ != bg) defaultSelectedBackground_->removeFromSuperview();
  if (!bg) return;
  if (show && bg->superview() != this) {
    insertSubviewBelow(bg, content_.get());
    bg->setFrame(bounds());
  } else if (!show) {
    bg->removeFromSuperview();
  }
  if (textLabel_) textLabel_->setNeedsDisplay();
}

void TableViewCell::prepareForReuse() {
  if (reveal_ != 0 || showing_) {
    reveal_ = 0;
    showing_ = false;
    setNeedsLayout();
  }
}

TableView* TableViewCell::tableView() const {
  for (View* v = superview(); v; v = v->superview()) {
    if (auto* t = dynamic_cast<TableView*>(v)) return t;
  }
  return nullptr;
}

void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  const bool hasAccessory = accessoryView_ || accessory_ != TableViewCellAccessory::None;
  const double accessoryW = accessoryView_ ? accessoryView_->bounds().width() + 15 : (hasAccessory ? kAccessoryWidth : 0);
  content_->setFrame({-reveal_, 0, b.width() - accessoryW, b.height()});
  if (accessoryView_) {
    const Size s = accessoryView_->bounds().size;
    accessoryView_->setFrame({b.width() - 15 - s.width - reveal_, (b.height() - s.height) / 2, s.width, s.height});
  }
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  if (defaultSelectedBackground_) defaultSelectedBackground_->setFrame(b);

  // Swipe buttons behind the content's right edge.
  double x = b.width();
  for (std::size_t i = buttons_.size(); i-- > 0;) {
    const double w = i < widths_.size() ? widths_[i] : 0;
    buttons_[i]->setHidden(w <= 0 || reveal_ <= 0);
    x -= std::max(0.0, w);
    buttons_[i]->setFrame({x, 0, std::max(0.0, w), b.height()});
  }

  const Rect c = content_->bounds();
  double left = 15;
  if (imageView_ && imageView_->image()) {
    const Size s = imageView_->image()->size();
    const double h = std::min(s.height, c.height());
    const double w = s.height > 0 ? s.width * h / s.height : s.width;
    imageView_->setFrame({15, (c.height() - h) / 2, w, h});
    left = 15 + w + 15;
  }
  const double right = c.width() - (hasAccessory ? 0 : 15);
  if (!textLabel_) return;
  const double textH = std::ceil(textLabel_->font().lineHeight());
  switch (style_) {
    case TableViewCellStyle::Subtitle: {
      const double detailH = detailLabel_ ? std::ceil(detailLabel_->font().lineHeight()) : 0;
      const double top = (c.height() - textH - detailH) / 2;
      textLabel_->setFrame({left, top, right - left, textH});
      if (detailLabel_) detailLabel_->setFrame({left, top + textH, right - left, detailH});
      break;
    }
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2: {
      const double mid = style_ == TableViewCellStyle::Value2 ? left + 70 : (left + right) / 2;
      textLabel_->setFrame({left, (c.height() - textH) / 2, mid - left, textH});
      if (detailLabel_) detailLabel_->setFrame({mid + 6, (c.height() - textH) / 2, right - mid - 6, textH});
      break;
    }
    case TableViewCellStyle::Default:
      textLabel_->setFrame({left, (c.height() - textH) / 2, right - left, textH});
      break;
  }
}

void TableViewCell::draw(GraphicsContext& ctx, const Rect& rect) {
  View::draw(ctx, rect);
  const Rect b = bounds();
  if (accessory_ != TableViewCellAccessory::None && !accessoryView_) {
    const double x = b.width() - 15 - reveal_, y = b.height() / 2;
    ctx.setStrokeColor(accessory_ == TableViewCellAccessory::Checkmark ? tintColor() : Color::white(0.78));
    ctx.setLineWidth(2);
    ctx.beginPath();
    if (accessory_ == TableViewCellAccessory::Checkmark) {
      ctx.moveTo({x - 12, y});
      ctx.lineTo({x - 7, y + 5});
      ctx.lineTo({x, y - 6});
    } else {
      ctx.moveTo({x - 6, y - 6});
      ctx.lineTo({x, y});
      ctx.lineTo({x - 6, y + 6});
    }
    ctx.strokePath();
  }
  if (separatorShown_) {
    const EdgeInsets in = separatorInset_.value_or(tableSeparatorInset_);
    ctx.setFillColor(separatorColor_);
    ctx.fillRect({in.left, b.height() - 0.5, b.width() - in.left - in.right, 0.5});
  }
}

void TableViewCell::setRightButtons(std::vector<std::shared_ptr<Button>> buttons) {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_ = std::move(buttons);
  widths_.resize(buttons_.size(), 80);
  for (auto& b : buttons_) {
    insertSubviewBelow(b, content_.get());
    const Button* raw = b.get();
    b->addAction(ControlEvent::TouchUpInside, [this, raw](Control&) { buttonTapped(raw); });
  }
  if (!buttons_.empty() && !swipe_) {
    swipe_ = std::make_shared<PanGestureRecognizer>();
    swipe_->addTarget([this](GestureRecognizer&) { handleSwipe(); });
    swipe_->shouldBegin = [this](GestureRecognizer&) {
      const Point t = swipe_->translationInView(this);
      return revealWidth() > 0 && std::fabs(t.x) > std::fabs(t.y);
    };
    addGestureRecognizer(swipe_);
  }
  setNeedsLayout();
}

std::shared_ptr<Button> TableViewCell::addRightButton(const std::string& title, const Color& color, double width) {
  auto button = std::make_shared<Button>();
  button->setTitle(title);
  button->setTitleColor(Color::whiteColor());
  button->setBackgroundColor(color);
  auto all = buttons_;
  auto widths = widths_;
  all.push_back(button);
  widths.push_back(width);
  setRightButtons(all);
  setRightButtonWidths(widths);
  return button;
}

void TableViewCell::setRightButtonWidths(const std::vector<double>& widths) {
  widths_ = widths;
  widths_.resize(buttons_.size(), 0);
  if (showing_) reveal_ = revealWidth();
  setNeedsLayout();
}

double TableViewCell::revealWidth() const {
  double sum = 0;
  for (double w : widths_) sum += std::max(0.0, w);
  return sum;
}

void TableViewCell::setReveal(double offset, bool animated) {
  reveal_ = offset;
  if (offset > 0) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setHidden(i >= widths_.size() || widths_[i] <= 0);
  }
  if (animated) {
    View::animate(kSwipeSeconds, [this] { layoutSubviews(); });
  } else {
    setNeedsLayout();
    layoutIfNeeded();
  }
}

void TableViewCell::showRightButtons(bool animated) {
  const bool was = showing_;
  showing_ = revealWidth() > 0;
  setReveal(showing_ ? revealWidth() : 0, animated);
  if (showing_) {
    if (TableView* t = tableView()) t->cellDidShowSwipeButtons(this);
  }
  if (was != showing_) {
    if (auto d = swipeDelegate_.lock()) d->swipeStateChanged(*this, showing_);
  }
}

void TableViewCell::hideRightButtons(bool animated) {
  const bool was = showing_;
  showing_ = false;
  setReveal(0, animated);
  if (was) {
    if (auto d = swipeDelegate_.lock()) d->swipeStateChanged(*this, false);
  }
}

void TableViewCell::handleSwipe() {
  const double t = swipe_->translationInView(this).x;
  switch (swipe_->state()) {
    case GestureState::Began:
      swipeStart_ = reveal_;
      if (TableView* tv = tableView()) tv->cellDidShowSwipeButtons(this);
      [[fallthrough]];
    case GestureState::Changed:
      setReveal(std::clamp(swipeStart_ - t, 0.0, revealWidth()), false);
      break;
    case GestureState::Ended: {
      const double v = swipe_->velocityInView(this).x;
      const bool open = v < -200 || (v <= 200 && reveal_ > revealWidth() / 2);
      if (open) showRightButtons(true);
      else hideRightButtons(true);
      break;
    }
    case GestureState::Cancelled:
      if (showing_) showRightButtons(true);
      else hideRightButtons(true);
      break;
    default:
      break;
  }
}

void TableViewCell::buttonTapped(const Button* button) {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].get() != button) continue;
    if (auto d = swipeDelegate_.lock()) d->didTriggerRightButton(*this, i);
    return;
  }
}

}  // namespace ui
