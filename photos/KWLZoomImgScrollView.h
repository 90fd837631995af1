#pragma once
// A scroll view that shows one image filling it (aspect fill) and zooms it up to the scale
// at which it fills the view in both directions, keeping it centred; a touch that ends on
// it is reported to its delegate. No screen opens it yet. Main thread.
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

class KWLZoomImgScrollView;

class KWLZoomImgScrollViewDelegate {
 public:
  virtual ~KWLZoomImgScrollViewDelegate() = default;
  virtual void tapImageViewTappedWithObject(KWLZoomImgScrollView& /*view*/) {}
};

class KWLZoomImgScrollView : public ui::ScrollView {
 public:
  explicit KWLZoomImgScrollView(const ui::Rect& frame);

  ui::ImageView& imgView() { return *imgView_; }
  void setImage(std::shared_ptr<const ui::Image> image);
  void setContentWithFrame(const ui::Rect& rect);
  void setAnimationRect();
  void rechangeInitRdct();
  void setI_delegate(std::weak_ptr<KWLZoomImgScrollViewDelegate> d) { delegate_ = std::move(d); }

  ui::Rect initRect() const { return initRect_; }
  ui::Rect scaleOriginRect() const { return scaleOriginRect_; }
  ui::Size imgSize() const { return imgSize_; }
  double zoomScale() const { return zoomScale_; }
  double maximumZoomScale() const { return maximumZoomScale_; }
  // Zooms between 1 and the maximum, the image centred.
  void setZoomScale(double zoom);

  void touchesEnded(const ui::TouchSet& touches) override;

 private:
  void centre();

  std::shared_ptr<ui::ImageView> imgView_;
  ui::Rect initRect_, scaleOriginRect_;
  ui::Size imgSize_;
  double zoomScale_ = 1, maximumZoomScale_ = 1;
  std::weak_ptr<KWLZoomImgScrollViewDelegate> delegate_;
};
