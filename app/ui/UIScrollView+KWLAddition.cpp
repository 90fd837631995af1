#include "app/ui/UIScrollView+KWLAddition.h"

#include <cmath>
#include <cstdio>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLRefreshGifHeader.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/ScrollView.h"

namespace {
std::vector<std::shared_ptr<const ui::Image>> frames(long first, long last) {
  std::vector<std::shared_ptr<const ui::Image>> images;
  for (long i = first; i <= last; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "loading_%05ld.png", i);
    images.push_back(ui::Image::named(name));
  }
  return images;
}

// The load-more footer: its texts and looks, and the finish signal's subscription.
class KWLLoadMoreFooter : public ui::RefreshFooter {
 public:
  KWLLoadMoreFooter() {
    setTitle(KWLLocalizedString("上拉可以加载更多"), ui::RefreshState::Idle);
    setTitle(KWLLocalizedString("松开立即加载更多"), ui::RefreshState::Pulling);
    setTitle(KWLLocalizedString("正在加载"), ui::RefreshState::Refreshing);
    setTitle("", ui::RefreshState::NoMoreData);
    stateLabel().setTextAlignment(ui::TextAlignment::Center);
    stateLabel().setFont(ui::Font::systemFont(10));
    stateLabel().setTextColor(ui::Color::lightGrayColor());
  }
  ~KWLLoadMoreFooter() override {
    if (subscription_) subscription_->dispose();
  }
  void setSubscription(rx::DisposablePtr d) { subscription_ = std::move(d); }

 private:
  rx::DisposablePtr subscription_;
};

ui::RefreshFooter* footerOf(ui::ScrollView& scrollView) {
  return dynamic_cast<ui::RefreshFooter*>(scrollView.refreshFooter().get());
}

void endWithNoMoreData(ui::ScrollView& scrollView) {
  if (auto* footer = footerOf(scrollView)) {
    footer->endRefreshingWithNoMoreData();
    footer->setHidden(true);
  }
}

constexpr double kEpsilon = 1.1920929e-7;
}  // namespace

const std::vector<std::shared_ptr<const ui::Image>>& kwl_refreshPullImages() {
  static const auto images = frames(0, 20);
  return images;
}

const std::vector<std::shared_ptr<const ui::Image>>& kwl_refreshRefreshingImages() {
  static const auto images = frames(20, 88);
  return images;
}

void kwl_addGifRefreshHeaderWithHandler(ui::ScrollView& scrollView, std::function<void()> handler) {
  auto header = std::make_shared<KWLRefreshGifHeader>();
  header->setRefreshingBlock(std::move(handler));
  header->lastUpdatedTimeLabel().setHidden(true);
  header->stateLabel().setHidden(true);
  header->setImages(kwl_refreshPullImages(), ui::RefreshState::Idle);
  header->setImages(kwl_refreshPullImages(), ui::RefreshState::Pulling);
  header->setImages(kwl_refreshRefreshingImages(), ui::RefreshState::Refreshing);
  scrollView.setRefreshHeader(header);
}

void kwl_refreshHeaderEndRefreshing(ui::ScrollView& scrollView) {
  if (auto header = scrollView.refreshHeader()) header->endRefreshing();
}

void kwl_addLoadMoreFooterWithHandler(ui::ScrollView& scrollView, std::function<void()> handler) {
  auto footer = std::make_shared<KWLLoadMoreFooter>();
  footer->setRefreshingBlock(std::move(handler));
  scrollView.setRefreshFooter(footer);
}

void kwl_addLoadMoreFooterWithHandler(ui::ScrollView& scrollView, std::function<void()> handler,
                                      const rx::Signal<bool>& loadFinishSignal) {
  kwl_addLoadMoreFooterWithHandler(scrollView, std::move(handler));
  auto footer = std::static_pointer_cast<KWLLoadMoreFooter>(scrollView.refreshFooter());
  std::weak_ptr<ui::ScrollView> weak = scrollView.weakAs<ui::ScrollView>();
  footer->setSubscription(loadFinishSignal.subscribe([weak](const bool& noMoreData) {
    auto sv = weak.lock();
    if (!sv) return;
    if (noMoreData) {
      endWithNoMoreData(*sv);
      return;
    }
    // A list that had ended and goes on again (a refresh found further pages) loads at its
    // end once more.
    if (auto* footer = footerOf(*sv)) footer->resetNoMoreData();
    kwl_refreshFooterEndRefreshing(*sv);
  }));
}

void kwl_refreshFooterEndRefreshing(ui::ScrollView& scrollView) {
  if (auto footer = scrollView.refreshFooter()) footer->endRefreshing();
}

void kwl_endRefreshingWithNoMoreData(ui::ScrollView& scrollView) { endWithNoMoreData(scrollView); }

void kwl_scrollToTopAnimated(ui::ScrollView& scrollView, bool animated) {
  scrollView.setContentOffset({0, -scrollView.contentInset().top}, animated);
}

void kwl_scrollToBottomAnimated(ui::ScrollView& scrollView, bool animated) {
  const auto inset = scrollView.contentInset();
  const double content = scrollView.contentSize().height;
  const double height = scrollView.bounds().height();
  if (content + inset.bottom + inset.top < height) return;
  scrollView.setContentOffset({0, content - height + inset.bottom}, animated);
}

bool kwl_isScrollToTop(const ui::ScrollView& scrollView) {
  return std::fabs(scrollView.contentOffset().y + scrollView.contentInset().top) < kEpsilon;
}

bool kwl_isScrollToBottom(const ui::ScrollView& scrollView) {
  const double gap = scrollView.contentOffset().y + scrollView.bounds().height() -
                     (scrollView.contentSize().height + scrollView.contentInset().bottom);
  return std::fabs(gap) < kEpsilon;
}
