#pragma once
// The crop editor of the album screen: the chosen photo fitted to the area, panned and
// pinched between 1x and 2x, a rule-of-thirds grid over the visible part while a finger is
// on it, and `capture`, the visible part cut out of the photo at the photo's own
// resolution. Photos arrive upright (the library applies their EXIF orientation), so the
// visible rectangle maps straight onto the bitmap. While a photo is read the area shows a
// spinner in its place. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace foundation {
class DispatchQueue;
}  // namespace foundation

namespace ui {
class ActivityIndicator;
class Image;
class PinchGestureRecognizer;
}  // namespace ui

class KWLPhotoScrollView;

class KWLPhotoScrollViewDraggingDelegate {
 public:
  virtual ~KWLPhotoScrollViewDraggingDelegate() = default;
  virtual void photoScrollViewWillBeginDragging(KWLPhotoScrollView& scrollView) = 0;
  virtual void photoScrollViewDidScroll(KWLPhotoScrollView& scrollView) = 0;
  virtual void photoScrollViewDidEndDragging(KWLPhotoScrollView& scrollView, bool decelerate) = 0;
  virtual void photoScrollViewTouchBegin() = 0;
  virtual void photoScrollViewTouchEnd() = 0;
};

class KWLPhotoScrollView : public ui::ScrollView, public ui::ScrollViewDelegate {
 public:
  explicit KWLPhotoScrollView(const ui::Rect& frame);
  void commonSetUp();

  void setDraggingDelegate(KWLPhotoScrollViewDraggingDelegate* d) { draggingDelegate_ = d; }
  std::shared_ptr<ui::ImageView> imageView() const { return imageView_; }
  std::shared_ptr<const ui::Image> originImage() const { return originImage_; }
  double scale() const { return scale_; }
  void photoImageScale(double scale, bool showLine) {
    scale_ = scale;
    bShowLine_ = showLine;
  }

  // Shows `image` fitted to the area. `drawingCopies` (see drawingCopiesFor) are what the
  // area draws it from; the crop is still cut from the image (or its source).
  void displayImage(std::shared_ptr<const ui::Image> image, std::vector<std::shared_ptr<const ui::Image>> drawingCopies = {});
  // The size in points a picture of `imageSize` points is fitted to in an area of
  // `areaSize`: its shorter side across the area (as `fitScale`, the photoImageScale,
  // weighs its width).
  static ui::Size fittedSize(ui::Size imageSize, ui::Size areaSize, double fitScale);
  // Reduced copies of `image` as the area shows it at zoom 1 and at the largest zoom, on a
  // screen of `screenScale`, each only where the image is larger: drawn from these, a frame
  // costs what the area shows, whatever the picture's size. Pure; any thread (the picker
  // makes them where it reads the photo).
  static std::vector<std::shared_ptr<const ui::Image>> drawingCopiesFor(const ui::Image& image, ui::Size areaSize,
                                                                          double fitScale, double screenScale);
  void displaySelectedImage(std::shared_ptr<const ui::Image> image);
  // Where `capture` cuts from when the shown photo is a reduced copy: its source, whose
  // upright size is sourcePixels, cut by `source` (a rectangle in source pixels) at the
  // source's own resolution. Set after displayImage, which forgets the previous one.
  using CropSource = std::function<std::shared_ptr<const ui::Image>(const ui::Rect& sourcePixelRect)>;
  void setCropSource(CropSource source, ui::Size sourcePixels);
  // No photo at all: nothing is shown and `capture` answers null.
  void clearPhoto();
  // The visible area, in points of the photo.
  ui::Rect calcVisibleRectForCropArea() const;
  // The visible area as a new image at the source's resolution (from the crop source when
  // one is set, else from the shown bitmap).
  std::shared_ptr<const ui::Image> capture() const;
  // The same, with the source read on `queue` when the crop comes from it: the main thread
  // never waits on the decoding. `completion` runs once, on the main queue.
  using CaptureCompletion = std::function<void(std::shared_ptr<const ui::Image>)>;
  void captureInBackground(foundation::DispatchQueue& queue, CaptureCompletion completion) const;

  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double zoom);
  double minimumZoomScale() const { return 1.0; }
  double maximumZoomScale() const { return 2.0; }
  ui::Size fittedSize() const { return fitted_; }
  ui::PinchGestureRecognizer& pinch() { return *pinch_; }

  void layoutSubviews() override;
  void touchesBegan(const ui::TouchSet& touches) override;
  void touchesEnded(const ui::TouchSet& touches) override;
  void touchesCancelled(const ui::TouchSet& touches) override;

  void scrollViewWillBeginDragging(ui::ScrollView&) override;
  void scrollViewDidScroll(ui::ScrollView&) override;
  void scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) override;

 private:
  void configureForImageSize(ui::Size size);
  // The rectangle of the source that capture cuts, when it cuts from the source.
  std::optional<ui::Rect> sourceRectForCapture() const;
  std::shared_ptr<const ui::Image> captureShown() const;
  void pinched();
  void tellDelegateScrolled();

  KWLPhotoScrollViewDraggingDelegate* draggingDelegate_ = nullptr;
  std::shared_ptr<ui::ImageView> imageView_;
  std::shared_ptr<const ui::Image> originImage_;
  std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
  double scale_ = 1;
  bool bShowLine_ = true;
  double zoomScale_ = 1;
  double pinchStartZoom_ = 1;
  bool gestureHoldsGrid_ = false;  // a pan or pinch took the touches over; its end hides the grid
  CropSource cropSource_;
  ui::Size sourcePixels_;
  ui::Size fitted_;
};

class KWLPhotoEditLine : public ui::View {
 public:
  explicit KWLPhotoEditLine(const ui::Rect& frame);
  void layoutSubviews() override;
};

class KWLPhotoEditView : public ui::View, public KWLPhotoScrollViewDraggingDelegate {
 public:
  explicit KWLPhotoEditView(const ui::Rect& frame);
  ~KWLPhotoEditView() override;

  void displayImage(std::shared_ptr<const ui::Image> image, std::vector<std::shared_ptr<const ui::Image>> drawingCopies = {});
  // The photo could not be read: nothing shows, the grid is off and capture answers null
  // (the previous photo is not handed on).
  void clearPhoto();
  // A photo is being read: the earlier one goes (capture answers null) and a spinner shows
  // in the area until displayImage or clearPhoto.
  void showLoading();
  bool isLoading() const;
  std::shared_ptr<const ui::Image> capture() const;
  void captureInBackground(foundation::DispatchQueue& queue, KWLPhotoScrollView::CaptureCompletion completion) const;

  KWLPhotoScrollView& imageScrollView() { return *imageScrollView_; }
  KWLPhotoEditLine& lineView() { return *lineView_; }
  bool bShowLine() const { return bShowLine_; }
  void resetLineViewFrame(ui::Point offset);
  void lineViewShow(bool show);

  void photoScrollViewWillBeginDragging(KWLPhotoScrollView& scrollView) override;
  void photoScrollViewDidScroll(KWLPhotoScrollView& scrollView) override;
  void photoScrollViewDidEndDragging(KWLPhotoScrollView& scrollView, bool decelerate) override;
  void photoScrollViewTouchBegin() override;
  void photoScrollViewTouchEnd() override;

 private:
  std::shared_ptr<KWLPhotoScrollView> imageScrollView_;
  std::shared_ptr<KWLPhotoEditLine> lineView_;
  std::shared_ptr<ui::ActivityIndicator> spinner_;
  bool bShowLine_ = false;
};
