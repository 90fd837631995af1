/*
 * Shows a conversation's avatar either as one round image view or as two to four clipped heads.
 * setHeadImage picks the mode from the number of URLs and hides the other mode's views, keeping
 * them for reuse. Each head gets its frame before its URL, because the size of the requested
 * picture comes from the head's bounds.
 */
#include "chat/KWLGroupHeadView.h"

#include <cmath>

#include "app/core/KWLUtility.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace {

constexpr double kDegree = M_PI / 180;

// The angle (y downwards) at which the bite of a direction lies.
std::optional<double> biteAngle(int direction) {
  switch (direction) {
    case 0: return 180 * kDegree;
    case 1: return 0.0;
    case 2: return -90 * kDegree;
    case 3: return 90 * kDegree;
    case 4: return -120 * kDegree;
    case 5: return 120 * kDegree;
    default: return std::nullopt;
  }
}

}  // namespace

void KWLChatHeadView::setImageURL(const std::string& url) {
  // The loader is never added to the view tree; it only fetches, and draw paints image_.
  if (!loader_) loader_ = std::make_shared<ui::ImageView>();
  const ui::Rect b = bounds();
  const auto address = KWLUtility::imageURL(url, 1, int(b.width() * 2), int(b.height() * 2), "jpg");
  // A reused head must not go on showing the previous picture. If the load fails it stays empty,
  // since the placeholder goes only to the loader.
  image_.reset();
  setNeedsDisplay();
  std::weak_ptr<KWLChatHeadView> weak = sharedAs<KWLChatHeadView>();
  loader_->setImageWithURL(address.value_or(url), ui::Image::named("default_user_icon"),
                           [weak](foundation::Result<std::shared_ptr<const ui::Image>> result) {
                             auto self = weak.lock();
                             if (self && result.ok() && *result) self->setImage(*result);
                           });
}

void KWLChatHeadView::draw(ui::GraphicsContext& context, const ui::Rect& rect) {
  ui::View::draw(context, rect);
  const double w = bounds().width(), H = bounds().height();
  const double r = w * 0.5, cy = H * 0.5;
  const ui::Point centre{r, cy};
  context.save();
  context.beginPath();
  if (direction_ == 6) {
    context.addEllipse({0, 0, w, H});
  } else if (const auto angle = biteAngle(direction_)) {
    // The long way round the circle, leaving out the 60 degrees on the bite's side, then back
    // along the neighbour's circle (radius r), which takes the round bite out.
    const double s = r * 0.8660254;
    // Circles of radius r with centres 2s = 1.732r apart cross 30 degrees either side of the line
    // between them, so the two arcs join there. With r = 10 the bite is 20 - 17.32 = 2.68 deep.
    const ui::Point neighbour{r + 2 * s * std::cos(*angle), cy + 2 * s * std::sin(*angle)};
    context.addArc(centre, r, *angle + 30 * kDegree, *angle + 330 * kDegree, true);
    context.addArc(neighbour, r, *angle + 210 * kDegree, *angle + 150 * kDegree, false);
  } else {
    context.restore();
    return;
  }
  context.closePath();
  context.clipToPath();
  if (image_) context.drawImage(*image_, {0, 0, w, H});
  context.restore();
}

ui::ImageView& KWLGroupHeadView::imageView() {
  if (!imageView_) {
    // Frame and corner radius are taken once, at first use, so this view needs its size by then.
    const ui::Rect b = bounds();
    imageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, b.width(), b.height()});
    imageView_->layer().setCornerRadius(b.width() / 2);
    imageView_->setClipsToBounds(true);
    addSubview(imageView_);
  }
  return *imageView_;
}

KWLChatHeadView& KWLGroupHeadView::head(int index) {
  // The index is not checked and must be 0 to 3.
  auto& slot = heads_[static_cast<std::size_t>(index)];
  if (!slot) {
    slot = std::make_shared<KWLChatHeadView>();
    addSubview(slot);
  }
  return *slot;
}

void KWLGroupHeadView::setHeadImage(const std::vector<std::string>& urls, const std::string& placeholder) {
  if (urls.empty()) {
    imageView().setHidden(false);
    for (auto& h : heads_) {
      if (h) h->setHidden(true);
    }
    // Keeps an earlier load from replacing the placeholder later.
    imageView().cancelImageLoad();
    imageView().setImage(ui::Image::named(placeholder));
    return;
  }
  const ui::Rect b = bounds();
  if (urls.size() == 1) {
    for (auto& h : heads_) {
      if (h) h->setHidden(true);
    }
    imageView().setHidden(false);
    const auto address = KWLUtility::imageURL(urls[0], 1, int(b.width() * 3), int(b.height() * 3), "jpg");
    imageView().setImageWithURL(address.value_or(urls[0]), ui::Image::named(placeholder));
    return;
  }
  if (imageView_) imageView_->setHidden(true);
  const double w = b.width() / 2, h = b.height() / 2;
  struct Place {
    int direction;
    ui::Point origin;
  };
  std::vector<Place> places;
  if (urls.size() == 2) {
    // In a 40 by 40 view w and h are 20: the heads start at x 1 and 19 and overlap by 2, within
    // the first one's 2.68 deep bite.
    places = {{1, {1, h - w / 2}}, {6, {w - 1, h - w / 2}}};
  } else if (urls.size() == 3) {
    places = {{1, {1, h - 1}}, {4, {w - 1, h - 1}}, {5, {w / 2, 4}}};
  } else {
    // Each head is bitten by the next in a ring: lower left, lower right, upper right, upper left.
    // URLs past the fourth are not used.
    places = {{1, {1, h - 1}}, {2, {w - 1, h - 1}}, {0, {w - 1, 1}}, {3, {1, 1}}};
  }
  for (int i = 0; i < 4; ++i) {
    if (static_cast<std::size_t>(i) >= places.size()) {
      // Asking hasHead first avoids creating a head only to hide it.
      if (hasHead(i)) head(i).setHidden(true);
      continue;
    }
    auto& one = head(i);
    one.setFrame({places[static_cast<std::size_t>(i)].origin.x, places[static_cast<std::size_t>(i)].origin.y, w, h});
    one.setDirection(places[static_cast<std::size_t>(i)].direction);
    one.setHidden(false);
    one.setImageURL(urls[static_cast<std::size_t>(i)]);
  }
}
