// The in-app web page as the launched program wires it: a page's bridge share reaches the
// WeChat SDK through the share hub, a banner page's share button opens the share sheet over
// the root tab bar, and the web payment page gets the gold-bar package picked last.
#include <gtest/gtest.h>

#include "app/core/KWLConfigurationFile.h"
#include "models/base/KWLBaseModel.h"
#include "models/discovery/KWLLiveFollowingBannerModel.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/NavigationController.h"
#include "settings/KWLWebViewController.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLTabBarViewController.h"
#include "sharing/KWLShareActivityViewController.h"
#include "tests/shell/ShellTestSupport.h"
#include "wallet/KWLPaymentManager.h"

namespace kwltest {
namespace {

// Starts the whole program through launch(), so the hooks under test are the ones it installs
// itself, and then follows a web page's effects out to the WeChat double, the tab bar or the
// page's final address. The sharing and banner tests push a page into the selected tab with
// open(); the payment test only loads the page's view, which is enough to settle its address. The
// package picked last is kept in the shared KWLPaymentManager, which outlives a test, so it is
// cleared between rows and in TearDown.
class WebPageHooksTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Page loads carry no API signature. A gate that gives no reply of its own lets each request
    // through to its route, and it has to be in place before any page loads.
    server.setGate([](const FakeRequest&) -> std::optional<FakeReply> { return std::nullopt; });
    // Stored before the launch, so the program starts signed in and brings up the tab bar that
    // open() needs.
    storeSession();
    launch();
    settle();
  }
  void TearDown() override {
    KWLPaymentManager::sharedInstance().clearLatestGoldBarPackageID();
    ShellTest::TearDown();
  }
  std::shared_ptr<KWLWebViewController> open(std::shared_ptr<KWLWebViewController> page) {
    // Pushed in the selected tab, as a banner or a link opens it.
    auto tabBar = KWLAppDelegate::currentTabBarViewController();
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    // Without a tab bar or a navigation controller the page comes back without being pushed, with
    // the failure recorded.
    EXPECT_TRUE(tabBar);
    auto* nav = dynamic_cast<ui::NavigationController*>(tabBar ? tabBar->selectedViewController() : nullptr);
    EXPECT_TRUE(nav);
    if (nav) nav->pushViewController(page, false);
    settle();
    return page;
  }
};

TEST_F(WebPageHooksTest, APagesBridgeShareReachesWeChatThroughTheShareHub) {
  wechat->setInstalled(true);
  // A page's script shares on the user's tap on its link (never by itself as it loads).
  server.route("/share-page",
               FakeReply::text("<html><head><title>活动</title></head><body style=\"margin:0\">"
                               "<a href=\"javascript:KwlApp.shareWechatMoments({weixin_url: 'http://x.example/c', "
                               "weixin_title: 'T', weixin_content: 'moments'})\" style=\"display:block;height:40px\">"
                               "Share</a></body></html>",
                               200, "text/html; charset=utf-8"));
  auto page = open(std::make_shared<KWLWebViewController>("", server.url("/share-page")));
  // The link can be hit only after layout, and a height above zero shows that the document has
  // one.
  ASSERT_TRUE(pumpUntil([&] { return page->webView().htmlView().documentHeight() > 0; }));
  auto* window = ui::Application::shared().keyWindow();
  ASSERT_TRUE(window);
  // With no body margin and a link 40 points high, the page's point (20, 20) lies inside the link.
  // It is converted to window coordinates because the page does not have to start at the window's
  // origin.
  ui::EventSynthesizer::tap(*window, page->webView().htmlView().convertPointToView({20, 20}, nullptr));
  ASSERT_TRUE(pumpUntil([&] { return wechat->calls.count("share") == 1; }));
  const auto share = wechat->calls.last("share");
  // The address comes from the script's weixin_url and the description from its weixin_content.
  EXPECT_EQ(share["page_url"], "http://x.example/c");
  EXPECT_EQ(share["description"], "moments");
}

TEST_F(WebPageHooksTest, ABannerPagesShareButtonOpensTheShareSheetOverTheRootTabBar) {
  auto banner = KWLBaseModel::objectWithKeyValues<KWLLiveFollowingBannerModel>(*foundation::parseJson(
      R"({"body": "活动", "action": "web", "url": "http://x.example/c",
          "sharing": {"weixin_url": "http://x.example/c", "weixin_content": "来看"}})"));
  server.route("/banner", FakeReply::text("<html><body>b</body></html>", 200, "text/html"));
  // The banner is handed to the page because its sharing block is what the share button offers.
  auto page = open(std::make_shared<KWLWebViewController>("活动", server.url("/banner"), banner, false));
  auto tabBar = KWLAppDelegate::currentTabBarViewController();
  page->shareAction();
  settle();
  // The sheet must be presented by the tab bar itself. The cast gives null both when nothing is
  // presented and when it is another controller.
  EXPECT_TRUE(dynamic_cast<KWLShareActivityViewController*>(tabBar->presentedViewController()));
}

TEST_F(WebPageHooksTest, TheWebPaymentPageGetsThePackagePickedLast) {
  // This address already has a query, so the package is joined with "&"; the address without one
  // further down gets "?".
  const std::string pay = server.url("/pay?channel=alipay");
  struct Row {
    // Empty stands for a user who has not picked a package.
    std::optional<std::int64_t> picked;
    std::string url;
    bool appended;
  } rows[] = {
      {4, pay, true},
      {std::nullopt, pay, false},
      {4, "http://elsewhere.example/pay?channel=alipay", false},
  };
  for (const auto& row : rows) {
    // Cleared first so that the row without a package cannot inherit the 4 of the row before it.
    KWLPaymentManager::sharedInstance().clearLatestGoldBarPackageID();
    KWLPaymentManager::sharedInstance().updateLatestGoldBarPackageID(row.picked);
    auto page = std::make_shared<KWLWebViewController>("", row.url);
    page->loadViewIfNeeded();
    // The first row ends in "?channel=alipay&bar_product_id=4". The last one has a package too but
    // stays as it is, since its host is not the payment host.
    EXPECT_EQ(page->webviewURL(), row.appended ? row.url + "&bar_product_id=4" : row.url) << row.url;
  }

  // A configured payment host takes the place of the site's own.
  const std::string path = dataRoot().path() + "/web-config.json";
  // The production server is still the fake one, so only the payment host differs from the site's
  // own. The raw string is split to insert the server's origin.
  ASSERT_TRUE(foundation::writeFileAtomically(
                  path, R"({"web": {"payment_host": "pay.example"}, "servers": {"domestic": {"production": ")" +
                            server.origin() + R"("}}})")
                  .ok());
  // Loaded before the two pages are created, so both are judged by the configured host.
  KWLConfigurationFile::shared().load(path);
  KWLPaymentManager::sharedInstance().updateLatestGoldBarPackageID(7);
  auto configured = std::make_shared<KWLWebViewController>("", "https://pay.example/h5");
  configured->loadViewIfNeeded();
  EXPECT_EQ(configured->webviewURL(), "https://pay.example/h5?bar_product_id=7");
  auto site = std::make_shared<KWLWebViewController>("", pay);
  site->loadViewIfNeeded();
  // Package 7 is still picked, yet the address that got its package in the first row now stays
  // bare: the configured host replaces the site's and is not added to it.
  EXPECT_EQ(site->webviewURL(), pay);
}

}  // namespace
}  // namespace kwltest
