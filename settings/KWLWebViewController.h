#pragma once
// The in-app web page: a web view under the navigation bar. The first request carries the
// API's identifying headers, and finished pages get the `KwlApp` bridge (shareWechat,
// shareWechatMoments, shareWithString) for their scripts; both only on the product's own
// site. Links whose scheme begins with "kwl" are never loaded: they go to the app-link
// router with this screen, marked as coming from the product's own site only when the page
// that has loaded is one of its pages (the page the screen was opened with counts as loaded
// once the view is). A page without a title given by its opener takes the first page's
// document.title. When it loads it receives the results of purchases that its links start.
// Main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/WebView.h"

class KWLLiveFollowingBannerModel;
class KWLShareContent;
class KWLShareKvs;
namespace services {
class JsContext;
}
namespace ui {
class ActivityIndicator;
class Button;
}

class KWLWebViewController : public KWLBaseViewController, public ui::WebViewDelegate {
 public:
  // A share a page asked for through the bridge: the share type (3 WeChat friends,
  // 4 Moments) and its content. Installed by the sharing side; without one the call is
  // logged and dropped.
  using BridgeShare = std::function<void(long type, std::shared_ptr<KWLShareContent> content)>;
  static void setBridgeShareHandler(BridgeShare handler);
  // Opens the share sheet with a banner's share texts; installed by the sharing side.
  using ShareSheet = std::function<void(std::shared_ptr<KWLShareKvs> texts)>;
  static void setShareSheetHandler(ShareSheet handler);
  // The gold-bar package the user picked last on the purchase page, and the web payment
  // page's host; installed by the wallet. Without them addresses stay as given.
  using PickedPackage = std::function<std::optional<std::string>()>;
  static void setPaymentPage(std::string host, PickedPackage picked);
  // The same with the host read when a page loads (it follows the configured site).
  using PaymentHost = std::function<std::string()>;
  static void setPaymentPage(PaymentHost host, PickedPackage picked);
  // The host part of an address ("" when it has none).
  static std::string hostOfURL(std::string_view url);

  KWLWebViewController(std::string title, std::string url);
  KWLWebViewController(std::string title, std::string url, std::shared_ptr<KWLLiveFollowingBannerModel> banner,
                       bool navigationEnabled);
  ~KWLWebViewController() override;

  // The site root of the current edition and mode, the path (a leading site root is cut)
  // and the query item "preferred_language" with the stored app language.
  static std::string webViewURLWithPath(std::string_view path);
  // Whether `url` is a page of the product's own site.
  static bool isSiteURL(std::string_view url);
  // `url` with one more query item, its value escaped; a fragment stays at the end.
  static std::string urlByAddingQueryItem(std::string_view url, std::string_view name, std::string_view value);

  void setShowCloseButton(bool show);
  bool showCloseButton() const { return showCloseButton_; }
  void back();
  void shareAction();

  // A navigation the page asks for; true when the page loads it.
  bool shouldStartLoadWithURL(const std::string& url);
  // The page at `url` has finished loading.
  void webViewDidFinishLoad(const std::string& url);
  // The last address asked for, and the page that has actually loaded.
  const std::string& currentURL() const { return url_; }
  const std::string& loadedURL() const { return loadedURL_; }
  const std::string& webviewURL() const { return webviewURL_; }
  ui::WebView& webView() { return *webView_; }
  // The page's script context with the bridge (null before a page of the site finished).
  services::JsContext* javaScriptContext() const { return js_.get(); }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewDidAppear(bool animated) override;

  bool shouldStartLoad(ui::WebView&, const std::string& url, ui::WebViewNavigationType) override;
  void webViewDidStartLoad(ui::WebView&) override;
  void webViewDidFinishLoad(ui::WebView&) override;
  void webViewDidFailLoad(ui::WebView&, const std::string& message) override;

 private:
  std::shared_ptr<KWLWebViewController> self() { return std::static_pointer_cast<KWLWebViewController>(shared_from_this()); }
  void setupNavigationBar();
  void installBridge();
  // Runs a "javascript:" link the user tapped on a page of the site, as that tap's gesture.
  void runTappedScript(const std::string& url);
  std::string url_;
  std::string webviewURL_;
  std::string loadedURL_;
  bool navigationEnabled_ = false;
  bool showCloseButton_ = false;
  bool firstLoadDone_ = false;
  std::shared_ptr<KWLLiveFollowingBannerModel> bannerModel_;
  std::shared_ptr<ui::WebView> webView_;
  std::unique_ptr<services::JsContext> js_;
  // True only while a script runs for a tap of the user on this page: the bridge shares
  // only then (a page's scripts at load, or later by themselves, share nothing).
  bool userGesture_ = false;
  std::shared_ptr<ui::Button> backButton_, refreshButton_, forwardButton_;
  std::shared_ptr<ui::ActivityIndicator> indicator_;
};
