// The feeds' banners: which feeds the settings show them in, the pager's pages (n + 2 with
// copies at both ends), its 5 s step and the jump off a copy when a scroll stops, and the
// four tap routes (in-app web page, app link, browser, QR-code poster), none of which acts
// on a bad URL or without a screen.
#include <gtest/gtest.h>

#include "app/core/KWLShellHooks.h"
#include "discovery/banners/KWLLiveFollowingBannerView.h"
#include "models/discovery/KWLBannerModel.h"
#include "models/discovery/KWLLiveFollowingBannerModel.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "settings/KWLWebViewController.h"
#include "tests/discovery/FeedTestSupport.h"

namespace kwltest {
namespace {

using Banners = KWLLiveFollowingBannerView::Banners;

// The number n ends up in the picture URL, where pages() reads it back: banner(3) has the picture
// ".../banner/3.png". An empty `url` means the default ".../page/3", so a bad address has to be
// passed as non-empty text.
foundation::Value banner(int n, const std::string& action = "open_url_in_webview", const std::string& url = "") {
  return foundation::Value{{"banner_image_url", "http://127.0.0.1:9/banner/" + std::to_string(n) + ".png"},
                           {"action", action},
                           {"url", url.empty() ? "http://127.0.0.1:9/page/" + std::to_string(n) : url},
                           {"body", "banner " + std::to_string(n)}};
}

// Builds the models from JSON through the key mapping and keeps the list's order, which the page
// order checks rely on.
Banners models(const std::vector<foundation::Value>& list) {
  Banners out;
  for (const auto& b : list) out.push_back(KWLBaseModel::objectWithKeyValues<KWLLiveFollowingBannerModel>(b));
  return out;
}

class FeedBannerTest : public FeedTest {
 protected:
  // The view is 375 wide, so page k sits at offset k * 375; the offsets expected below follow from
  // that. Each call adds another view to the window.
  std::shared_ptr<KWLLiveFollowingBannerView> pager(const Banners& banners) {
    auto view = KWLLiveFollowingBannerView::make({0, 0, 375, 120});
    window->addSubview(view);
    view->bannerViewInfo(banners);
    return view;
  }
  // The banner number each page shows, from its picture's URL.
  static std::vector<int> pages(KWLLiveFollowingBannerView& view) {
    std::vector<int> out;
    for (const auto& item : view.itemArray()) {
      const std::string& url = item->imageView().imageURL();
      const auto at = url.find("/banner/");
      // "/banner/" is 8 characters long, so the substring starts at the number, and stoi stops at
      // the dot: "3.png" gives 3. A page whose picture has no such path counts as -1.
      out.push_back(at == std::string::npos ? -1 : std::stoi(url.substr(at + 8)));
    }
    return out;
  }
};

TEST_F(FeedBannerTest, EachFeedGetsTheBannersOnlyWhereTheSettingsShowThem) {
  std::vector<std::size_t> hot, following, recent;
  auto& model = KWLBannerModel::shareInstance();
  // The model is a shared instance and a subscription may deliver more than the three updates
  // below, so the checks compare just the last three counts.
  auto a = model.bannerHotSignal().subscribe([&](const Banners& b) { hot.push_back(b.size()); });
  auto b = model.bannerFollowingSignal().subscribe([&](const Banners& b) { following.push_back(b.size()); });
  auto c = model.bannerRecentSignal().subscribe([&](const Banners& b) { recent.push_back(b.size()); });
  // Each update has to reach all three signals, with an empty list where the feed is not named.
  // "popular" stands for the hot feed, so this one gives 2, 0, 0.
  model.setBannerInfoDict(foundation::Value{{"banner", {banner(1), banner(2)}}, {"location", {"popular"}}});
  model.setBannerInfoDict(foundation::Value{{"banner", {banner(1)}}, {"location", {"following", "recent"}}});
  // Without a location no feed shows the banner, and the earlier lists are replaced by empty ones.
  model.setBannerInfoDict(foundation::Value{{"banner", {banner(1)}}});
  // The callbacks write to this test's local vectors, so they must be gone before the vectors are,
  // as the model lives on.
  a->dispose();
  b->dispose();
  c->dispose();
  EXPECT_EQ(std::vector<std::size_t>(hot.end() - 3, hot.end()), (std::vector<std::size_t>{2, 0, 0}));
  EXPECT_EQ(std::vector<std::size_t>(following.end() - 3, following.end()), (std::vector<std::size_t>{0, 1, 0}));
  EXPECT_EQ(std::vector<std::size_t>(recent.end() - 3, recent.end()), (std::vector<std::size_t>{0, 1, 0}));
}

TEST_F(FeedBannerTest, ThreeBannersMakeFivePagesThatStepEveryFiveSecondsAndWrap) {
  auto view = pager(models({banner(1), banner(2), banner(3)}));
  EXPECT_EQ(pages(*view), (std::vector<int>{3, 1, 2, 3, 1}));
  // Page 0 is the copy of banner 3, so the pager starts on page 1.
  EXPECT_EQ(view->scrollView().contentOffset().x, 375);
  EXPECT_FALSE(view->pageControl().isHidden());
  advanceSeconds(5);
  advanceSeconds(1);  // the scroll animation
  // The page control counts real banners from 0, while the scroll view counts the leading copy
  // too: page 2, at offset 750, is dot 1.
  EXPECT_EQ(view->pageControl().currentPage(), 1);
  EXPECT_EQ(view->scrollView().contentOffset().x, 750);

  // A scroll that stops on the copy of the third banner lands on the real one.
  view->scrollView().setContentOffset({0, 0}, false);
  // Setting the offset without animation does not stand for a finished drag, so the test calls the
  // delegate method itself. Page 0 then becomes page 3, at 1125.
  view->scrollViewDidEndDecelerating(view->scrollView());
  EXPECT_EQ(view->scrollView().contentOffset().x, 3 * 375);

  // A single banner has nothing to wrap to: no copies, no dots and no timed step.
  auto single = pager(models({banner(7)}));
  EXPECT_EQ(pages(*single), (std::vector<int>{7}));
  EXPECT_TRUE(single->pageControl().isHidden());
  EXPECT_FALSE(single->isAutoPaging());
}

TEST_F(FeedBannerTest, ATapFollowsTheBannersActionOnlyWithAScreenAndAGoodURL) {
  std::vector<std::string> links;
  // The hook records the link in place of following it. It holds a reference to a local, hence the
  // reset at the end of the test.
  KWLShellHooks::setSkipURL([&](const std::optional<std::string>& url, std::shared_ptr<ui::ViewController>,
                                KWLURLSkipSource) { links.push_back(url.value_or("")); });
  std::vector<foundation::Value> posters;
  KWLLiveFollowingBannerView::setPosterFactory([&](const foundation::Value& profile) {
    posters.push_back(profile);
    return std::make_shared<ui::ViewController>();
  });
  auto root = std::make_shared<ui::ViewController>();
  auto navigation = std::make_shared<ui::NavigationController>(root);
  window->setRootViewController(navigation);

  struct Case {
    foundation::Value banner;
    std::string expect;  // "web", "link", "browser", "poster" or "nothing"
  };
  for (const Case& c : {Case{banner(1), "web"}, Case{banner(2, "open_url_in_webview", "not a url"), "nothing"},
                        Case{banner(3, "open_url_in_app", "kwl://broadcasts/5"), "link"},
                        Case{banner(4, "open_url_in_browser", "https://example.org/x"), "browser"},
                        Case{banner(5, "share_qrcode", "https://example.org/qr"), "poster"},
                        Case{banner(6, "dance"), "nothing"}}) {
    // A new view for each case starts without a screen, so the first tap checks that state again.
    auto view = pager(models({c.banner}));
    view->singleTap();  // no screen yet: nothing
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    view->setSkipViewController(root);
    // The lists grow from case to case, and the application's opened URLs are shared, so the
    // checks compare the growth since this point.
    const auto linksBefore = links.size();
    const auto urlsBefore = ui::Application::shared().openedURLs().size();
    const auto postersBefore = posters.size();
    view->singleTap();
    const std::string name = c.banner.at("action").get<std::string>() + " " + c.banner.at("url").get<std::string>();
    // All four routes are checked in each case, so a tap that takes a second route fails too, and
    // "nothing" means that none was taken.
    EXPECT_EQ(dynamic_cast<KWLWebViewController*>(navigation->topViewController()) != nullptr, c.expect == "web") << name;
    EXPECT_EQ(links.size() - linksBefore, c.expect == "link" ? 1u : 0u) << name;
    EXPECT_EQ(ui::Application::shared().openedURLs().size() - urlsBefore, c.expect == "browser" ? 1u : 0u) << name;
    EXPECT_EQ(posters.size() - postersBefore, c.expect == "poster" ? 1u : 0u) << name;
    while (navigation->viewControllers().size() > 1) navigation->popViewController(false);
  }
  // An assert, because the next lines index the first poster.
  ASSERT_EQ(posters.size(), 1u);
  EXPECT_EQ(posters[0].at("qrURLStr"), "https://example.org/qr");
  // The background key has to be present with a null value.
  EXPECT_TRUE(posters[0].at("backGroundURLStr").is_null());
  KWLShellHooks::setSkipURL({});
  KWLLiveFollowingBannerView::setPosterFactory({});
}

}  // namespace
}  // namespace kwltest
