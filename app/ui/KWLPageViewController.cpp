/*
 * Hosts child controllers side by side in a paging scroll view and forwards appearance calls to
 * them. A page change starts the "will" halves for the leaving and entering pages, moves the
 * scroll view, and completes the "did" halves when the movement ends. page_ and current_ describe
 * the target, while lastPage_ keeps the page being left until the change finishes, after which the
 * two indexes agree. Programmatic changes and swipes end in different scroll callbacks but keep
 * the same pairing.
 */
#include "app/ui/KWLPageViewController.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/ui/ScrollView.h"

namespace {
// Maps a child to its container by address. Neither side is owned, so an entry has to be erased
// before its container or child goes away.
std::unordered_map<const ui::ViewController*, KWLPageViewController*>& containers() {
  static std::unordered_map<const ui::ViewController*, KWLPageViewController*> map;
  return map;
}

bool inHierarchy(const std::shared_ptr<ui::ViewController>& c) {
  // Asks only for a view already loaded, so the test does not load one by itself.
  auto v = c ? c->viewIfLoaded() : nullptr;
  return v && v->superview();
}
}  // namespace

KWLPageViewController* kwl_pageViewController(const ui::ViewController& controller) {
  auto it = containers().find(&controller);
  return it == containers().end() ? nullptr : it->second;
}

void kwl_setPageViewController(const ui::ViewController& controller, KWLPageViewController* container) {
  if (container) {
    containers()[&controller] = container;
  } else {
    containers().erase(&controller);
  }
}

// Forwards scroll callbacks to the container through a plain pointer, which the container's
// destructor cuts off by clearing the scroll view's delegate.
class KWLPageViewController::ScrollDelegate : public ui::ScrollViewDelegate {
 public:
  explicit ScrollDelegate(KWLPageViewController* owner) : owner_(owner) {}
  void scrollViewDidScroll(ui::ScrollView& s) override { owner_->scrollViewDidScroll(s); }
  void scrollViewDidEndDecelerating(ui::ScrollView& s) override { owner_->scrollViewDidEndDecelerating(s); }
  void scrollViewDidEndScrollingAnimation(ui::ScrollView& s) override {
    owner_->scrollViewDidEndScrollingAnimation(s);
  }

 private:
  KWLPageViewController* owner_;
};

KWLPageViewController::KWLPageViewController() : scrollDelegate_(std::make_shared<ScrollDelegate>(this)) {}

KWLPageViewController::~KWLPageViewController() {
  if (scrollView_) scrollView_->setDelegate({});
  for (const auto& c : viewControllers_) {
    // A child may since have been registered with another container; that newer entry must stay.
    if (kwl_pageViewController(*c) == this) kwl_setPageViewController(*c, nullptr);
  }
}

void KWLPageViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  scrollView_ = std::make_shared<ui::ScrollView>(view()->bounds());
  scrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  scrollView_->setBackgroundColor(ui::Color::clearColor());
  scrollView_->setBounces(false);
  scrollView_->setPagingEnabled(true);
  scrollView_->setScrollEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setDelegate(scrollDelegate_);
  scrollView_->setScrollsToTop(false);
  view()->addSubview(scrollView_);
}

std::shared_ptr<ui::ViewController> KWLPageViewController::child(std::size_t page) const {
  return page < viewControllers_.size() ? viewControllers_[page] : nullptr;
}

ui::Rect KWLPageViewController::pageRect(long page) const {
  // Before the view is loaded there is no scroll view and the rect is empty. With pages 320 wide,
  // page 2 starts at x = 640.
  const ui::Size s = scrollView_ ? scrollView_->frame().size : ui::Size{};
  return {static_cast<double>(page) * s.width, 0, s.width, s.height};
}

void KWLPageViewController::updateContentSize() {
  if (!scrollView_) return;
  const ui::Size s = scrollView_->frame().size;
  scrollView_->setContentSize({s.width * static_cast<double>(viewControllers_.size()), s.height});
}

void KWLPageViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  // Comes before the hierarchy test: on the first appearance this puts page 0 into the scroll
  // view, and without it the first page would miss its appearance call.
  loadScrollViewWithPage(0);
  if (inHierarchy(current_)) current_->beginAppearanceTransition(true, animated);
  updateContentSize();
}

void KWLPageViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  if (!viewControllers_.empty() && inHierarchy(current_)) current_->endAppearanceTransition();
}

void KWLPageViewController::viewWillDisappear(bool animated) {
  if (!viewControllers_.empty() && inHierarchy(current_)) current_->beginAppearanceTransition(false, animated);
  KWLBaseViewController::viewWillDisappear(animated);
}

void KWLPageViewController::viewDidDisappear(bool animated) {
  if (inHierarchy(current_)) current_->endAppearanceTransition();
  KWLBaseViewController::viewDidDisappear(animated);
}

void KWLPageViewController::addViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers) {
  // An empty list is ignored and leaves the present pages in place.
  if (controllers.empty()) return;
  viewControllers_ = std::move(controllers);
  for (const auto& c : viewControllers_) {
    kwl_setPageViewController(*c, this);
    addChildViewController(c);
  }
  setPage(0);
  lastPage_ = 0;
  // Does nothing while the view is not loaded; viewWillAppear sets the content size in that case.
  updateContentSize();
}

void KWLPageViewController::setPage(std::size_t page) {
  page_ = page;
  // An index outside the list leaves current_ as it was, so callers check the range first.
  if (page < viewControllers_.size()) current_ = viewControllers_[page];
}

void KWLPageViewController::loadScrollViewWithPage(long page) {
  if (page < 0 || static_cast<std::size_t>(page) >= viewControllers_.size() || !scrollView_) return;
  auto c = viewControllers_[static_cast<std::size_t>(page)];
  // Loads the child's view if needed. A view that already has a superview keeps its frame and is
  // not added again.
  auto v = c->view();
  if (v->superview()) return;
  v->setFrame(pageRect(page));
  scrollView_->addSubview(v);
}

void KWLPageViewController::beginChange(std::size_t from, std::size_t to, bool animated) {
  // The leaving page is told first, then the entering one. An index without a child is skipped.
  if (auto c = child(from)) c->beginAppearanceTransition(false, animated);
  if (auto c = child(to)) c->beginAppearanceTransition(true, animated);
}

void KWLPageViewController::scrollToCurrentPage(bool animated) {
  changeInProgress_ = true;
  const ui::Point target = pageRect(static_cast<long>(page_)).origin;
  // A jump, or a scroll to the offset already reached, produces no end callback, and waiting for
  // one would leave the change open.
  if (!animated || !scrollView_ || scrollView_->contentOffset() == target) {
    // No scrolling animation will report its end: the change completes now.
    if (scrollView_) scrollView_->setContentOffset(target, false);
    finishChange(true);
    return;
  }
  scrollView_->setContentOffset(target, true);
}

void KWLPageViewController::scrollToPage(long page, bool animated) {
  if (page < 0 || static_cast<std::size_t>(page) >= viewControllers_.size()) return;
  // A change still scrolling is completed first, so its screens get their "did" halves.
  if (changeInProgress_) finishChange(false);
  // Must follow finishChange, which still needs the old lastPage_ to end the right screens.
  lastPage_ = page_;
  loadScrollViewWithPage(page);
  // The page's view is loaded into the scroll view before its appearance transition begins.
  beginChange(lastPage_, static_cast<std::size_t>(page), true);
  setPage(static_cast<std::size_t>(page));
  scrollToCurrentPage(animated);
}

void KWLPageViewController::nextPage() {
  // Also covers an empty list, where 0 + 1 >= 0 holds.
  if (page_ + 1 >= viewControllers_.size()) return;
  if (changeInProgress_) finishChange(false);
  lastPage_ = page_;
  setPage(page_ + 1);
  loadScrollViewWithPage(static_cast<long>(page_));
  beginChange(lastPage_, page_, true);
  scrollToCurrentPage(true);
}

void KWLPageViewController::previousPage() {
  // The zero test must come first in effect: page_ is unsigned, and page_ - 1 would wrap round.
  if (page_ == 0 || viewControllers_.empty()) return;
  if (changeInProgress_) finishChange(false);
  lastPage_ = page_;
  setPage(page_ - 1);
  loadScrollViewWithPage(static_cast<long>(page_));
  beginChange(lastPage_, page_, true);
  scrollToCurrentPage(true);
}

void KWLPageViewController::finishChange(bool tell) {
  changeInProgress_ = false;
  if (auto c = child(lastPage_)) c->endAppearanceTransition();
  // When a change leads to the page it started from, that page is ended once, not twice.
  if (lastPage_ != page_) {
    if (auto c = child(page_)) c->endAppearanceTransition();
  }
  lastPage_ = page_;
  // A change cut short by a newer one passes false, so the delegate hears only of the page finally
  // reached.
  if (tell) tellDelegate();
}

void KWLPageViewController::tellDelegate() {
  if (auto d = delegate_.lock()) d->pageViewController(*this, static_cast<long>(page_));
}

void KWLPageViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView&) {
  // The flag keeps an end callback from completing a change that has already been finished.
  if (changeInProgress_) finishChange(true);
}

void KWLPageViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  const double width = scrollView.frame().width();
  if (width > 0 && !viewControllers_.empty()) {
    const double x = scrollView.contentOffset().x;
    // Rounds to the nearest page. At width 320, x = 170 gives floor(0.03) + 1 = 1, while x = 150
    // gives floor(-0.03) + 1 = 0; exactly half way goes to the higher page.
    long n = static_cast<long>(std::floor((x - width / 2) / width)) + 1;
    n = std::clamp(n, 0L, static_cast<long>(viewControllers_.size()) - 1);
    if (static_cast<std::size_t>(n) != page_) {
      // A programmatic change still open is closed first, which also makes lastPage_ equal page_,
      // so `leaving` below is the page really being left.
      if (changeInProgress_) finishChange(false);
      const std::size_t leaving = lastPage_;
      beginChange(leaving, static_cast<std::size_t>(n), true);
      setPage(static_cast<std::size_t>(n));
      loadScrollViewWithPage(n);
      lastPage_ = page_;
      // The scroll view has already come to rest, so both "did" halves follow at once and
      // changeInProgress_ is not set.
      if (auto c = child(leaving)) c->endAppearanceTransition();
      if (auto c = child(page_)) c->endAppearanceTransition();
    }
  }
  // Runs after each deceleration, even when the swipe fell back to the same page, so the delegate
  // must accept repeats.
  tellDelegate();
}
