#pragma once
// The feeds' banner pager: a full-width strip of banner pictures that pages by itself every
// 5 s and loops both ways under the finger (with n >= 2 banners the strip holds n + 2
// pages: a copy of the last before the first and of the first after the last, swapped for
// the real page when a scroll stops). A tap performs the shown banner's action: the in-app
// web page, the app-link router, the system browser, or the QR-code poster. Taps do nothing
// until a screen is set as skipViewController. The timer holds the pager weakly and stops
// with it. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class KWLLiveFollowingBannerModel;
namespace foundation {
class Timer;
}
namespace ui {
class ImageView;
class PageControl;
class ViewController;
}  // namespace ui

class KWLLiveFollowingBannerItem : public ui::View {
 public:
  explicit KWLLiveFollowingBannerItem(const ui::Rect& frame);
  void bannerModel(const std::shared_ptr<KWLLiveFollowingBannerModel>& banner);
  ui::ImageView& imageView() { return *imageView_; }
  const std::shared_ptr<KWLLiveFollowingBannerModel>& banner() const { return banner_; }

 private:
  std::shared_ptr<ui::ImageView> imageView_;
  std::shared_ptr<KWLLiveFollowingBannerModel> banner_;
};

class KWLLiveFollowingBannerView : public ui::View, public ui::ScrollViewDelegate {
 public:
  using Banners = std::vector<std::shared_ptr<KWLLiveFollowingBannerModel>>;
  using PosterFactory = std::function<std::shared_ptr<ui::ViewController>(const foundation::Value& profile)>;
  // The QR-code poster screen, made by the sharing subsystem from {"titleStr",
  // "backGroundURLStr", "qrURLStr"}.
  static void setPosterFactory(PosterFactory factory);

  static std::shared_ptr<KWLLiveFollowingBannerView> make(const ui::Rect& frame);
  explicit KWLLiveFollowingBannerView(const ui::Rect& frame);
  ~KWLLiveFollowingBannerView() override;

  void bannerViewInfo(Banners banners);
  void setSkipViewController(std::weak_ptr<ui::ViewController> screen) { skipViewController_ = std::move(screen); }

  void autoPage();
  void turnPage();
  // What a tap on the strip does.
  void singleTap();

  ui::ScrollView& scrollView() { return *scrollView_; }
  ui::PageControl& pageControl() { return *pageControl_; }
  const std::vector<std::shared_ptr<KWLLiveFollowingBannerItem>>& itemArray() const { return itemArray_; }
  const Banners& bannerArray() const { return bannerArray_; }
  // Whether the timer is waiting to page (false while paused).
  bool isAutoPaging() const;
  double pageWidth() const;

  void scrollViewWillBeginDragging(ui::ScrollView&) override;
  void scrollViewDidScroll(ui::ScrollView&) override;
  void scrollViewDidEndDecelerating(ui::ScrollView&) override;

 private:
  void setup();
  void pause();
  void resumeIn5s();
  long positionAtOffset() const;

  std::shared_ptr<ui::ScrollView> scrollView_;
  std::shared_ptr<ui::PageControl> pageControl_;
  std::shared_ptr<foundation::Timer> timer_;
  std::vector<std::shared_ptr<KWLLiveFollowingBannerItem>> itemArray_;
  Banners bannerArray_;
  std::weak_ptr<ui::ViewController> skipViewController_;
  long pageNum_ = 0;
  double itemHeight_ = 0;
};
