/*
 * Fits a picture inside the view and scales it from there around the centre. setImage only
 * measures: it works out the fitted rectangle and the largest zoom, and the image view keeps its
 * frame until setAnimationRect or setZoomScale applies them. setContentWithFrame stores a separate
 * starting frame, to which rechangeInitRdct returns.
 */
#include "photos/KWLZoomImgScrollView.h"

#include <algorithm>

#include "platform/ui/Image.h"

KWLZoomImgScrollView::KWLZoomImgScrollView(const ui::Rect& frame) : ui::ScrollView(frame) {
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setBackgroundColor(ui::Color::clearColor());
  imgView_ = std::make_shared<ui::ImageView>();
  imgView_->setClipsToBounds(true);
  imgView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  addSubview(imgView_);
}

void KWLZoomImgScrollView::setContentWithFrame(const ui::Rect& rect) {
  imgView_->setFrame(rect);
  initRect_ = rect;
}

void KWLZoomImgScrollView::setAnimationRect() { imgView_->setFrame(scaleOriginRect_); }

void KWLZoomImgScrollView::rechangeInitRdct() {
  zoomScale_ = 1;
  setContentSize(bounds().size);
  imgView_->setFrame(initRect_);
}

void KWLZoomImgScrollView::setImage(std::shared_ptr<const ui::Image> image) {
  if (!image) return;
  imgView_->setImage(image);
  imgSize_ = image->size();
  const double W = bounds().size.width, H = bounds().size.height;
  if (imgSize_.width <= 0 || imgSize_.height <= 0 || W <= 0 || H <= 0) return;
  // The smaller ratio decides the fit. A 600x600 picture in a 300x600 view has ratios 0.5 and 1,
  // so it is fitted to 300x300 at y = 150 with a maximum zoom of 2.
  const float rw = static_cast<float>(W / imgSize_.width), rh = static_cast<float>(H / imgSize_.height);
  if (rw > rh) {
    const double w = rh * imgSize_.width;
    maximumZoomScale_ = W / w;
    scaleOriginRect_ = {W / 2 - w / 2, 0, w, H};
  } else {
    const double h = rw * imgSize_.height;
    maximumZoomScale_ = H / h;
    scaleOriginRect_ = {0, H / 2 - h / 2, W, h};
  }
}

void KWLZoomImgScrollView::setZoomScale(double zoom) {
  // std::clamp needs an upper bound not below the lower one, and rounding can leave the maximum
  // slightly under 1.
  zoomScale_ = std::clamp(zoom, 1.0, std::max(1.0, maximumZoomScale_));
  const ui::Rect base = scaleOriginRect_.size.width > 0 ? scaleOriginRect_ : initRect_;
  ui::Rect f = imgView_->frame();
  f.size = {base.size.width * zoomScale_, base.size.height * zoomScale_};
  imgView_->setFrame(f);
  setContentSize({std::max(f.size.width, bounds().size.width), std::max(f.size.height, bounds().size.height)});
  centre();
}

void KWLZoomImgScrollView::centre() {
  const ui::Size content = contentSize();
  // An axis on which the picture overflows is centred in the scrollable content, the other in the
  // view.
  const double cx = imgView_->frame().size.width > bounds().size.width ? content.width / 2 : bounds().size.width / 2;
  const double cy = imgView_->frame().size.height > bounds().size.height ? content.height / 2 : bounds().size.height / 2;
  imgView_->setCenter({cx, cy});
}

void KWLZoomImgScrollView::touchesEnded(const ui::TouchSet& touches) {
  ui::ScrollView::touchesEnded(touches);
  if (auto d = delegate_.lock()) d->tapImageViewTappedWithObject(*this);
}
