/*
 * Shows banners in a sideways pager that turns by itself every five seconds and can be dragged
 * round without an end. With two or more banners, bannerViewInfo adds a copy of the last one in
 * front and of the first one behind; when a drag comes to rest on a copy, the view jumps to the
 * real page. The page control holds the current page, which the timer, the scroll callbacks and
 * taps all use. Position in the scroll view is therefore page plus one. A tap opens the current
 * banner according to its action type.
 */
#include "discovery/banners/KWLLiveFollowingBannerView.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "models/discovery/KWLLiveFollowingBannerModel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "settings/KWLWebViewController.h"

namespace {

constexpr const char* kLog = "KWLLiveFollowingBannerView";
constexpr double kPageSeconds = 5.0;

// One slot shared by all pagers. It is empty until setPosterFactory fills it, so it must be tested
// before the call.
KWLLiveFollowingBannerView::PosterFactory& posterFactory() {
  static KWLLiveFollowingBannerView::PosterFactory factory;
  return factory;
}

// A URL the router and the browser can take: a scheme, then no blank or control character.
std::optional<std::string> parsedURL(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const std::string& s = *text;
  const auto colon = s.find(':');
  // The colon must exist and not come first, and the first character must be a letter, so "//host"
  // and ":x" are refused.
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = s[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  // Read as unsigned, so that UTF-8 bytes of 0x80 and above are not taken for negative values and
  // refused as control characters.
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  }
  return s;
}

foundation::Value orNull(const std::optional<std::string>& text) { return text ? foundation::Value(*text) : foundation::Value(); }

}  // namespace

KWLLiveFollowingBannerItem::KWLLiveFollowingBannerItem(const ui::Rect& frame) : ui::View(frame) {
  imageView_ = std::make_shared<ui::ImageView>(bounds());
  imageView_->setContentMode(ui::ContentMode::ScaleToFill);
  // Placeholder that stays until a banner's own image is set, or for good if the banner has none.
  imageView_->setImage(ui::Image::named("banner01"));
  addSubview(imageView_);
}

void KWLLiveFollowingBannerItem::bannerModel(const std::shared_ptr<KWLLiveFollowingBannerModel>& banner) {
  // Kept before the early return, so the item knows its banner even when there is no image to
  // load.
  banner_ = banner;
  if (!banner || !banner->bannerImageURL()) return;
  // The image is asked for at twice the cell's width and height.
  const ui::Size cell = KWLLivePhotoFollowingUIMark::bannerCellSize();
  if (auto url = KWLUtility::imageURL(*banner->bannerImageURL(), 1, static_cast<int>(2 * cell.width),
                                      static_cast<int>(2 * cell.height))) {
    imageView_->setImageWithURL(*url);
  }
}

void KWLLiveFollowingBannerView::setPosterFactory(PosterFactory factory) { posterFactory() = std::move(factory); }

// Setup runs after make_shared because it takes weak pointers to the view, which need a shared
// owner; a view made by the constructor alone has no scroll view, page control or timer.
std::shared_ptr<KWLLiveFollowingBannerView> KWLLiveFollowingBannerView::make(const ui::Rect& frame) {
  auto view = std::make_shared<KWLLiveFollowingBannerView>(frame);
  view->setup();
  return view;
}

KWLLiveFollowingBannerView::KWLLiveFollowingBannerView(const ui::Rect& frame) : ui::View(frame) {}

KWLLiveFollowingBannerView::~KWLLiveFollowingBannerView() {
  // The timer repeats, so without this it would keep firing after the view is gone.
  if (timer_) timer_->invalidate();
}

void KWLLiveFollowingBannerView::setup() {
  setClipsToBounds(true);
  itemHeight_ = KWLLivePhotoFollowingUIMark::bannerCellSize().height;
  scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, frame().width(), frame().height()});
  scrollView_->setBounces(true);
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setScrollsToTop(false);
  scrollView_->setDelegate(weakAs<KWLLiveFollowingBannerView>());
  // The callbacks hold the view weakly. The view owns the scroll view, page control and timer, and
  // strong captures would keep it alive in a cycle.
  std::weak_ptr<KWLLiveFollowingBannerView> weak = weakAs<KWLLiveFollowingBannerView>();
  scrollView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->singleTap();
  }));
  addSubview(scrollView_);
  pageControl_ = std::make_shared<ui::PageControl>(
      ui::Rect{(frame().width() - 100) / 2, frame().height() - 2 - 18, 100, 18});
  pageControl_->setCurrentPageIndicatorTintColor(ui::Color::whiteColor());
  pageControl_->setPageIndicatorTintColor(ui::Color::rgba(1, 1, 1, 0.5));
  pageControl_->addAction(ui::ControlEvent::ValueChanged, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->turnPage();
  });
  addSubview(pageControl_);
  timer_ = foundation::Timer::scheduledSeconds(kPageSeconds, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->autoPage();
  });
  // Starts in the empty state, which also stops the timer just scheduled until there are pages to
  // turn.
  bannerViewInfo({});
}

// The shorter side of the screen, so the width is the same in both orientations: 390 by 844 and
// 844 by 390 both give 390.
double KWLLiveFollowingBannerView::pageWidth() const {
  const ui::Rect screen = ui::Screen::main().bounds();
  return std::min(screen.width(), screen.height());
}

void KWLLiveFollowingBannerView::pause() {
  // Moving the fire date away stops the paging but keeps the timer valid, so resumeIn5s can start
  // it again; an invalidated timer could not be reused.
  if (timer_) timer_->setFireDate(foundation::Timer::distantFuture());
}

void KWLLiveFollowingBannerView::resumeIn5s() {
  if (timer_) timer_->setFireDate(foundation::Clock::current().now() + foundation::seconds(kPageSeconds));
}

bool KWLLiveFollowingBannerView::isAutoPaging() const {
  return timer_ && timer_->isValid() && timer_->fireDate() != foundation::Timer::distantFuture();
}

void KWLLiveFollowingBannerView::bannerViewInfo(Banners banners) {
  bannerArray_ = std::move(banners);
  // Stopped first, so old paging does not run on into the new set; it is resumed below when there
  // are at least two pages.
  pause();
  for (auto& item : itemArray_) item->removeFromSuperview();
  itemArray_.clear();
  const long n = static_cast<long>(bannerArray_.size());
  pageNum_ = n;
  pageControl_->setNumberOfPages(n);
  pageControl_->setCurrentPage(0);
  long extra = 0;
  if (n == 1) pageControl_->setHidden(true);
  if (n >= 2) {
    pageControl_->setHidden(false);
    extra = 2;
  }
  const double w = pageWidth();
  scrollView_->setContentSize({w * static_cast<double>(n + extra), itemHeight_});
  for (long position = 0; position < n + extra; ++position) {
    auto item = std::make_shared<KWLLiveFollowingBannerItem>(ui::Rect{w * static_cast<double>(position), 0, w, itemHeight_});
    long index = position;
    // Maps a position to its banner. With n = 3 there are five positions, 0 to 4, showing banners
    // 2, 0, 1, 2, 0. A single banner has no copies and maps to itself.
    if (extra) index = position == 0 ? n - 1 : (position == n + 1 ? 0 : position - 1);
    item->bannerModel(bannerArray_[static_cast<std::size_t>(index)]);
    scrollView_->addSubview(item);
    itemArray_.push_back(std::move(item));
  }
  if (extra) {
    resumeIn5s();
    // Position 1 is the first real page, as position 0 holds the copy of the last.
    scrollView_->setContentOffset({w, 0}, false);
  } else {
    scrollView_->setContentOffset({0, 0}, false);
  }
}

void KWLLiveFollowingBannerView::autoPage() {
  // Also keeps the remainder below from dividing by zero.
  if (pageNum_ <= 0) return;
  const long next = (pageControl_->currentPage() + 1) % pageNum_;
  const double w = pageWidth();
  // The added one steps over the leading copy. With three pages and page 2 showing, next is 0 and
  // the scroll goes back to position 1.
  scrollView_->scrollRectToVisible({w * static_cast<double>(next + 1), 0, w, itemHeight_}, true);
  pageControl_->setCurrentPage(next);
}

void KWLLiveFollowingBannerView::turnPage() {
  // The page control has already changed its page when this runs, so just the offset has to
  // follow.
  scrollView_->setContentOffset({pageWidth() * static_cast<double>(pageControl_->currentPage() + 1), 0}, false);
}

long KWLLiveFollowingBannerView::positionAtOffset() const {
  const double w = scrollView_->frame().width();
  if (w <= 0) return 0;
  const double x = scrollView_->contentOffset().x;
  // Moves on to the next position once 1/(n + 2) of a page has been scrolled. With n = 3 and a
  // width of 400 that is 80: an offset of 400 gives 1, 479 still 1, and 480 gives 2. Offset 0
  // gives 0, because floor rounds -0.2 down to -1.
  return static_cast<long>(std::floor((x - w / static_cast<double>(pageNum_ + 2)) / w)) + 1;
}

void KWLLiveFollowingBannerView::scrollViewWillBeginDragging(ui::ScrollView&) {
  if (pageNum_ > 1) pause();
}

void KWLLiveFollowingBannerView::scrollViewDidScroll(ui::ScrollView&) {
  // The copies lie outside the page range, so they are clamped to the nearest end: with n = 3,
  // position 0 gives page 0 and position 4 gives page 2.
  if (pageNum_ > 1) pageControl_->setCurrentPage(std::clamp(positionAtOffset() - 1, 0L, pageNum_ - 1));
}

void KWLLiveFollowingBannerView::scrollViewDidEndDecelerating(ui::ScrollView&) {
  if (pageNum_ <= 1) return;
  const long position = positionAtOffset();
  const double w = pageWidth();
  // The jump is not animated and lands on a page with the same banner, so it does not show. With n
  // = 3, position 0 goes to 3 and position 4 goes to 1.
  if (position == 0) scrollView_->setContentOffset({w * static_cast<double>(pageNum_), 0}, false);
  if (position == pageNum_ + 1) scrollView_->setContentOffset({w, 0}, false);
  // Restarts the paging that the drag had paused, with a full five seconds for the page now
  // showing.
  resumeIn5s();
}

void KWLLiveFollowingBannerView::singleTap() {
  auto screen = skipViewController_.lock();
  const long page = pageControl_->currentPage();
  // The host screen is held weakly and may be gone. The range check also covers an empty banner
  // list, where page 0 has no entry.
  if (!screen || page < 0 || page >= static_cast<long>(bannerArray_.size())) return;
  const auto& banner = bannerArray_[static_cast<std::size_t>(page)];
  if (!banner) return;
  // An address that does not parse leaves the web, in-app and browser actions without effect.
  const auto url = parsedURL(banner->bannerActionURL());
  switch (banner->bannerActionType()) {
    case KWLLiveFollowingBannerModel::kWebView: {
      if (!url || !screen->navigationController()) return;
      auto web = std::make_shared<KWLWebViewController>(banner->bannerBody().value_or(""), *url, banner, false);
      web->setHidesBottomBarWhenPushed(true);
      screen->navigationController()->pushViewController(web, true);
      return;
    }
    case KWLLiveFollowingBannerModel::kInApp:
      if (url) KWLShellHooks::skipURL(*url, screen, KWLURLSkipSource::InApp);
      return;
    case KWLLiveFollowingBannerModel::kBrowser:
      if (url) ui::Application::shared().openURL(*url);
      return;
    case KWLLiveFollowingBannerModel::kQRCode: {
      if (!posterFactory()) {
        foundation::logError(kLog, "no QR-code poster screen is installed");
        return;
      }
      // The poster gets the action text as the banner has it, not the parsed address, so it need
      // not be a URL. Missing fields go over as null.
      foundation::Value profile{{"titleStr", orNull(banner->bannerBody())},
                                {"backGroundURLStr", orNull(banner->imageURL())},
                                {"qrURLStr", orNull(banner->bannerActionURL())}};
      auto poster = posterFactory()(profile);
      // The factory may decline by returning null, and without a navigation controller there is
      // nowhere to push.
      if (!poster || !screen->navigationController()) return;
      poster->setHidesBottomBarWhenPushed(true);
      screen->navigationController()->pushViewController(poster, true);
      return;
    }
    case KWLLiveFollowingBannerModel::kOther:
      return;
  }
}
