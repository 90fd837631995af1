#include "photos/KWLPhotoEditView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PictureFile.h"
#include "platform/ui/PinchGestureRecognizer.h"

namespace {
constexpr long kLineTags[] = {1000, 1001, 1002, 1003};
}

KWLPhotoScrollView::KWLPhotoScrollView(const ui::Rect& frame) : ui::ScrollView(frame) {
  setClipsToBounds(true);
  setShowsVerticalScrollIndicator(false);
  setShowsHorizontalScrollIndicator(false);
  setAlwaysBounceHorizontal(true);
  setAlwaysBounceVertical(true);
  setDecelerationRate(0.99);
  setBackgroundColor(ui::Color::rgb255(47, 49, 50));
  setOpaque(true);
}

void KWLPhotoScrollView::commonSetUp() {
  auto self = std::static_pointer_cast<KWLPhotoScrollView>(shared_from_this());
  setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self));
  std::weak_ptr<KWLPhotoScrollView> weak = self;
  pinch_ = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto s = weak.lock()) s->pinched();
  });
  addGestureRecognizer(pinch_);
}

void KWLPhotoScrollView::pinched() {
  if (!imageView_) return;
  switch (pinch_->state()) {
    case ui::GestureState::Began:
      pinchStartZoom_ = zoomScale_;
      [[fallthrough]];
    case ui::GestureState::Changed:
      // Past the limits the photo follows a little (bounces), and springs back on release.
      setZoomScale(std::clamp(pinchStartZoom_ * pinch_->scale(), minimumZoomScale() * 0.8, maximumZoomScale() * 1.1));
      break;
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
    case ui::GestureState::Failed: {
      if (gestureHoldsGrid_ && !isDragging()) {
        gestureHoldsGrid_ = false;
        if (draggingDelegate_) draggingDelegate_->photoScrollViewTouchEnd();
      }
      const double target = std::clamp(zoomScale_, minimumZoomScale(), maximumZoomScale());
      if (target != zoomScale_) {
        auto self = std::static_pointer_cast<KWLPhotoScrollView>(shared_from_this());
        ui::View::animate(0.25, [self, target] { self->setZoomScale(target); });
      }
      break;
    }
    default:
      break;
  }
}

ui::Size KWLPhotoScrollView::fittedSize(ui::Size imageSize, ui::Size area, double fitScale) {
  const double w = imageSize.width, h = imageSize.height;
  if (w * fitScale > h) return h > 0 ? ui::Size{area.height * w / h, area.height} : ui::Size{w, 0};
  return w > 0 ? ui::Size{area.width, area.width * h / w} : ui::Size{area.width, 0};
}

std::vector<std::shared_ptr<const ui::Image>> KWLPhotoScrollView::drawingCopiesFor(const ui::Image& image, ui::Size area,
                                                                                   double fitScale, double screenScale) {
  std::vector<std::shared_ptr<const ui::Image>> copies;
  const int w = image.pixelWidth(), h = image.pixelHeight();
  const ui::Size fit = fittedSize(image.size(), area, fitScale);
  if (w <= 0 || h <= 0 || fit.width <= 0 || fit.height <= 0 || screenScale <= 0) return copies;
  // The largest zoom first: the smaller copy is made from it, at less cost.
  std::shared_ptr<const ui::Image> from;
  for (const double zoom : {2.0, 1.0}) {
    const int cw = std::max(1, static_cast<int>(std::lround(fit.width * zoom * screenScale)));
    const int ch = std::max(1, static_cast<int>(std::lround(fit.height * zoom * screenScale)));
    // Within a tenth of the image's size the image itself serves.
    if (cw * 1.1 >= w || ch * 1.1 >= h) continue;
    auto copy = ui::scaledImage(from ? *from : image, cw, ch);
    if (!copy) continue;
    copies.push_back(copy);
    from = copy;
  }
  return copies;
}

void KWLPhotoScrollView::displayImage(std::shared_ptr<const ui::Image> image,
                                      std::vector<std::shared_ptr<const ui::Image>> drawingCopies) {
  if (image) {
    cropSource_ = nullptr;
    sourcePixels_ = {};
  }
  if (imageView_) imageView_->removeFromSuperview();
  imageView_.reset();
  zoomScale_ = 1;
  if (!image) return;
  imageView_ = std::make_shared<ui::ImageView>(image);
  imageView_->setImage(image, std::move(drawingCopies));
  imageView_->setClipsToBounds(true);
  imageView_->setContentMode(ui::ContentMode::ScaleToFill);
  originImage_ = image;
  const ui::Size fit = fittedSize(image->size(), bounds().size, scale_);
  imageView_->setFrame({0, 0, fit.width, fit.height});
  addSubview(imageView_);
  configureForImageSize(fit);
}

void KWLPhotoScrollView::displaySelectedImage(std::shared_ptr<const ui::Image> image) {
  if (imageView_) imageView_->setImage(std::move(image));
}

void KWLPhotoScrollView::configureForImageSize(ui::Size size) {
  fitted_ = size;
  setContentSize(size);
  if (size.width > size.height) {
    setContentOffset({size.width / 4, 0});
  } else if (size.width < size.height) {
    setContentOffset({0, size.height / 4});
  } else {
    // A square keeps the offset it had, within the photo: an offset left from a taller photo
    // would show (and crop) the empty space past its edge.
    const ui::Size b = bounds().size;
    const ui::Point o = contentOffset();
    setContentOffset({std::clamp(o.x, 0.0, std::max(0.0, size.width - b.width)),
                      std::clamp(o.y, 0.0, std::max(0.0, size.height - b.height))});
  }
  zoomScale_ = minimumZoomScale();
}

void KWLPhotoScrollView::setZoomScale(double zoom) {
  if (!imageView_ || zoom <= 0) return;
  const ui::Size b = bounds().size;
  const ui::Point offset = contentOffset();
  // Keep the point in the middle of the area where it is.
  const double centreX = (offset.x + b.width / 2) / zoomScale_, centreY = (offset.y + b.height / 2) / zoomScale_;
  zoomScale_ = zoom;
  const ui::Size content{fitted_.width * zoom, fitted_.height * zoom};
  imageView_->setFrame({0, 0, content.width, content.height});
  setContentSize(content);
  const double maxX = std::max(0.0, content.width - b.width), maxY = std::max(0.0, content.height - b.height);
  setContentOffset({std::clamp(centreX * zoom - b.width / 2, 0.0, maxX), std::clamp(centreY * zoom - b.height / 2, 0.0, maxY)});
  setNeedsLayout();
  tellDelegateScrolled();
}

void KWLPhotoScrollView::tellDelegateScrolled() {
  if (draggingDelegate_) draggingDelegate_->photoScrollViewDidScroll(*this);
}

void KWLPhotoScrollView::layoutSubviews() {
  ui::ScrollView::layoutSubviews();
  if (!imageView_) return;
  const ui::Size b = bounds().size;
  ui::Rect f = imageView_->frame();
  f.origin.x = f.size.width < b.width ? (b.width - f.size.width) / 2 : 0;
  f.origin.y = f.size.height < b.height ? (b.height - f.size.height) / 2 : 0;
  imageView_->setFrame(f);
}

ui::Rect KWLPhotoScrollView::calcVisibleRectForCropArea() const {
  if (!imageView_ || !originImage_ || fitted_.width <= 0) return {};
  const ui::Rect visible = convertRectToView(bounds(), imageView_.get());
  // The image view's own coordinates are zoomed; back to the fitted photo, then to the
  // photo's points.
  const double k = originImage_->size().width / fitted_.width / zoomScale_;
  return {visible.origin.x * k, visible.origin.y * k, visible.size.width * k, visible.size.height * k};
}

void KWLPhotoScrollView::setCropSource(CropSource source, ui::Size sourcePixels) {
  cropSource_ = std::move(source);
  sourcePixels_ = sourcePixels;
}

void KWLPhotoScrollView::clearPhoto() {
  if (imageView_) imageView_->removeFromSuperview();
  imageView_.reset();
  originImage_.reset();
  cropSource_ = nullptr;
  sourcePixels_ = {};
  zoomScale_ = 1;
  fitted_ = {};
  setContentSize({0, 0});
}

std::optional<ui::Rect> KWLPhotoScrollView::sourceRectForCapture() const {
  if (!originImage_ || !cropSource_) return std::nullopt;
  const int shownW = originImage_->pixelWidth(), shownH = originImage_->pixelHeight();
  if (shownW <= 0 || shownH <= 0 || (sourcePixels_.width == shownW && sourcePixels_.height == shownH)) return std::nullopt;
  // The shown photo is a reduced copy: the same rectangle of the source, at its resolution.
  const ui::Rect r = calcVisibleRectForCropArea();
  const double s = originImage_->scale();
  const double fx = sourcePixels_.width / shownW, fy = sourcePixels_.height / shownH;
  return ui::Rect{std::round(r.origin.x * s * fx), std::round(r.origin.y * s * fy), std::round(r.size.width * s * fx),
                  std::round(r.size.height * s * fy)};
}

std::shared_ptr<const ui::Image> KWLPhotoScrollView::captureShown() const {
  if (!originImage_) return nullptr;
  const ui::Rect r = calcVisibleRectForCropArea();
  const double s = originImage_->scale();
  return ui::cropImagePixels(*originImage_, {std::round(r.origin.x * s), std::round(r.origin.y * s),
                                             std::round(r.size.width * s), std::round(r.size.height * s)});
}

std::shared_ptr<const ui::Image> KWLPhotoScrollView::capture() const {
  if (!originImage_) return nullptr;
  if (auto rect = sourceRectForCapture()) {
    if (auto cut = cropSource_(*rect)) return cut;
  }
  return captureShown();
}

void KWLPhotoScrollView::captureInBackground(foundation::DispatchQueue& queue, CaptureCompletion completion) const {
  if (!completion) return;
  auto rect = sourceRectForCapture();
  if (!rect) {
    auto shown = captureShown();
    foundation::mainQueue().async([completion = std::move(completion), shown] { completion(shown); });
    return;
  }
  // The shown copy's cut, made now, stands in should the source no longer be readable.
  std::weak_ptr<const KWLPhotoScrollView> weak = std::static_pointer_cast<const KWLPhotoScrollView>(shared_from_this());
  queue.async([source = cropSource_, rect = *rect, weak, completion = std::move(completion)] {
    auto cut = source(rect);
    foundation::mainQueue().async([cut, weak, completion] {
      if (cut) {
        completion(cut);
      } else {
        auto self = weak.lock();
        completion(self ? self->captureShown() : nullptr);
      }
    });
  });
}

void KWLPhotoScrollView::touchesBegan(const ui::TouchSet& touches) {
  ui::ScrollView::touchesBegan(touches);
  if (draggingDelegate_) draggingDelegate_->photoScrollViewTouchBegin();
}

void KWLPhotoScrollView::touchesEnded(const ui::TouchSet& touches) {
  ui::ScrollView::touchesEnded(touches);
  if (draggingDelegate_) draggingDelegate_->photoScrollViewTouchEnd();
}

void KWLPhotoScrollView::touchesCancelled(const ui::TouchSet& touches) {
  ui::ScrollView::touchesCancelled(touches);
  // The scroll view's own pan or pinch took the finger over: the grid stays up until that
  // gesture ends (the drag's end, or the pinch's), not at this hand-over.
  if (panGestureRecognizer().isRecognized() || pinch_->isRecognized()) {
    gestureHoldsGrid_ = true;
    return;
  }
  if (draggingDelegate_) draggingDelegate_->photoScrollViewTouchEnd();
}

void KWLPhotoScrollView::scrollViewWillBeginDragging(ui::ScrollView&) {
  if (draggingDelegate_) draggingDelegate_->photoScrollViewWillBeginDragging(*this);
}
void KWLPhotoScrollView::scrollViewDidScroll(ui::ScrollView&) { tellDelegateScrolled(); }
void KWLPhotoScrollView::scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) {
  gestureHoldsGrid_ = false;
  if (draggingDelegate_) draggingDelegate_->photoScrollViewDidEndDragging(*this, decelerate);
}

KWLPhotoEditLine::KWLPhotoEditLine(const ui::Rect& frame) : ui::View(frame) {
  for (long tag : kLineTags) {
    auto line = std::make_shared<ui::View>();
    line->setTag(tag);
    line->setBackgroundColor(ui::Color::grayColor());
    addSubview(line);
  }
}

void KWLPhotoEditLine::layoutSubviews() {
  const double w = bounds().size.width, h = bounds().size.height;
  viewWithTag(1000)->setFrame({w / 3, 0, 0.5, h});
  viewWithTag(1001)->setFrame({2 * w / 3, 0, 0.5, h});
  viewWithTag(1002)->setFrame({0, h / 3, w, 0.5});
  viewWithTag(1003)->setFrame({0, 2 * h / 3, w, 0.5});
}

KWLPhotoEditView::KWLPhotoEditView(const ui::Rect& frame) : ui::View(frame) {
  setClipsToBounds(true);
  imageScrollView_ = std::make_shared<KWLPhotoScrollView>(ui::Rect(0, 0, frame.size.width, frame.size.height));
  imageScrollView_->commonSetUp();
  imageScrollView_->setDraggingDelegate(this);
  addSubview(imageScrollView_);
  lineView_ = std::make_shared<KWLPhotoEditLine>(bounds());
  lineView_->setBackgroundColor(ui::Color::clearColor());
  lineView_->setHidden(true);
  lineView_->setUserInteractionEnabled(false);
  addSubview(lineView_);
  spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
  spinner_->setCenter({frame.size.width / 2, frame.size.height / 2});
  spinner_->setUserInteractionEnabled(false);
  spinner_->setAccessibilityIdentifier("photo.loading");
  addSubview(spinner_);
}

KWLPhotoEditView::~KWLPhotoEditView() { imageScrollView_->setDraggingDelegate(nullptr); }

void KWLPhotoEditView::displayImage(std::shared_ptr<const ui::Image> image,
                                    std::vector<std::shared_ptr<const ui::Image>> drawingCopies) {
  if (!image) {
    bShowLine_ = false;
    return;
  }
  bShowLine_ = true;
  spinner_->stopAnimating();
  imageScrollView_->displayImage(std::move(image), std::move(drawingCopies));
}

void KWLPhotoEditView::clearPhoto() {
  bShowLine_ = false;
  lineView_->setHidden(true);
  spinner_->stopAnimating();
  imageScrollView_->clearPhoto();
}

void KWLPhotoEditView::showLoading() {
  clearPhoto();
  spinner_->startAnimating();
}

bool KWLPhotoEditView::isLoading() const { return spinner_->isAnimating(); }

std::shared_ptr<const ui::Image> KWLPhotoEditView::capture() const { return imageScrollView_->capture(); }

void KWLPhotoEditView::captureInBackground(foundation::DispatchQueue& queue,
                                           KWLPhotoScrollView::CaptureCompletion completion) const {
  imageScrollView_->captureInBackground(queue, std::move(completion));
}

void KWLPhotoEditView::resetLineViewFrame(ui::Point o) {
  const ui::Size f = frame().size;
  const ui::Size c = imageScrollView_->contentSize();
  const double z = imageScrollView_->zoomScale();
  double x = 0, y = 0, width = 0, height = 0;
  if (z >= 1) {
    width = std::min(f.width, c.width);
    height = f.height;
    if (o.x < 0) {
      x = -o.x;
      width += o.x;
    } else if (o.x > 0 && o.x + f.width > c.width) {
      width -= o.x + f.width - c.width;
    }
    if (o.y < 0) {
      y = -o.y;
      height += o.y;
    } else if (o.y > 0 && o.y + f.height > c.height) {
      height -= o.y + f.height - c.height;
    }
  } else {
    width = std::min(f.width, c.width);
    height = std::min(f.height, c.height);
    x = (f.width - width) / 2;
    y = (f.height - height) / 2;
    if (o.x < 0) {
      x -= o.x;
      if (width >= f.width) width += o.x;
    } else if (o.x > 0) {
      if (width < f.width) {
        x -= o.x;
      } else if (o.x + f.width > c.width) {
        width -= o.x + f.width - c.width;
      }
    }
    if (o.y < 0) {
      y -= o.y;
      if (height >= f.height) height += o.y;
    } else if (o.y > 0) {
      if (height < f.height) {
        y -= o.y;
      } else if (o.y + f.height > c.height) {
        height -= o.y + f.height - c.height;
      }
    }
  }
  lineView_->setFrame({x, y, width, height});
}

void KWLPhotoEditView::lineViewShow(bool show) {
  if (!bShowLine_) return;
  auto line = lineView_;
  ui::View::animate(0.4, [line, show] { line->setHidden(!show); });
}

void KWLPhotoEditView::photoScrollViewWillBeginDragging(KWLPhotoScrollView& scrollView) {
  const ui::Size f = frame().size;
  lineView_->setFrame({0, scrollView.contentOffset().y, f.width, f.height});
  lineViewShow(true);
}

void KWLPhotoEditView::photoScrollViewDidScroll(KWLPhotoScrollView& scrollView) {
  if (bShowLine_) resetLineViewFrame(scrollView.contentOffset());
}

void KWLPhotoEditView::photoScrollViewDidEndDragging(KWLPhotoScrollView&, bool) { lineViewShow(false); }

void KWLPhotoEditView::photoScrollViewTouchBegin() {
  const ui::Size f = frame().size;
  lineView_->setFrame({0, 0, f.width, f.height});
  lineViewShow(true);
}

void KWLPhotoEditView::photoScrollViewTouchEnd() { lineViewShow(false); }
