#pragma once
// List furniture installed on any scroll view: the animated pull-to-refresh header, the
// load-more footer (with an optional signal that ends loading), and scrolling to the top
// or bottom. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rx/Signal.h"

namespace ui {
class Image;
class ScrollView;
}  // namespace ui

// The refresh animation frames, loaded once per process: "loading_00000.png" to
// "loading_00020.png" for idle and pulling, "loading_00020.png" to "loading_00088.png" for
// refreshing.
const std::vector<std::shared_ptr<const ui::Image>>& kwl_refreshPullImages();
const std::vector<std::shared_ptr<const ui::Image>>& kwl_refreshRefreshingImages();

void kwl_addGifRefreshHeaderWithHandler(ui::ScrollView& scrollView, std::function<void()> handler);
void kwl_refreshHeaderEndRefreshing(ui::ScrollView& scrollView);
void kwl_addLoadMoreFooterWithHandler(ui::ScrollView& scrollView, std::function<void()> handler);
// Each value ends the loading: true (no more data) also hides the footer. The subscription
// holds the scroll view weakly and ends with the footer.
void kwl_addLoadMoreFooterWithHandler(ui::ScrollView& scrollView, std::function<void()> handler,
                                      const rx::Signal<bool>& loadFinishSignal);
void kwl_refreshFooterEndRefreshing(ui::ScrollView& scrollView);
void kwl_endRefreshingWithNoMoreData(ui::ScrollView& scrollView);

// The offset (0, -top inset).
void kwl_scrollToTopAnimated(ui::ScrollView& scrollView, bool animated);
// The last content exactly above the bottom inset; nothing when the content fits.
void kwl_scrollToBottomAnimated(ui::ScrollView& scrollView, bool animated);
bool kwl_isScrollToTop(const ui::ScrollView& scrollView);
bool kwl_isScrollToBottom(const ui::ScrollView& scrollView);
