/*
 * Shows a web page and lets pages of the product's own site call back into the app. viewDidLoad
 * settles the final address and starts the load; after that the web view's delegate calls drive
 * the screen. shouldStartLoad sorts every request into a script, an app link or a page to load,
 * and webViewDidFinishLoad renews the script context. url_ follows the page last allowed to load,
 * while loadedURL_ follows the page last finished, and decisions about trust in a page use the
 * latter. The share and payment handlers are shared by all instances.
 */
#include "settings/KWLWebViewController.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "models/base/KWLBaseModel.h"
#include "models/discovery/KWLLiveFollowingBannerModel.h"
#include "models/sharing/KWLShareContent.h"
#include "models/sharing/KWLShareKvs.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/JsContext.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TopBarMessage.h"
#include "settings/KWLTopBarInset.h"

namespace {
constexpr const char* kLog = "KWLWebViewController";
// The processor time all of a page's scripts share when it has loaded, their compiling
// included (each has its own bound too): with the frame around it, the turn stays within 50 ms.
constexpr long kPageScriptsCpuMs = 20;

// Both parts are callables, asked anew by each screen in viewDidLoad, so their answers may change
// after they are installed.
struct PaymentPage {
  KWLWebViewController::PaymentHost host;
  KWLWebViewController::PickedPackage picked;
};

// A function-local static is created on first use, so a handler can be installed at any point of
// start-up. Installing another one replaces it for every web screen.
KWLWebViewController::BridgeShare& bridgeShare() {
  static KWLWebViewController::BridgeShare handler;
  return handler;
}

KWLWebViewController::ShareSheet& shareSheet() {
  static KWLWebViewController::ShareSheet handler;
  return handler;
}

PaymentPage& paymentPage() {
  static PaymentPage page;
  return page;
}

std::string hostOf(std::string_view url) {
  // From "user@shop:8443" between the scheme and the path, the part up to the last '@' goes first
  // and then the port, leaving "shop". Text without "://" gives an empty host. A host in square
  // brackets skips the port step, since its own colons would be taken for one.
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  const auto start = scheme + 3;
  auto end = url.find_first_of("/?#", start);
  std::string host(url.substr(start, end == std::string_view::npos ? url.npos : end - start));
  if (auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
    host = host.substr(0, colon);
  }
  return host;
}

// Texts that yield no KWLShareKvs end the request silently; a missing handler is only logged.
void share(long type, const foundation::Value& texts) {
  auto kvs = KWLBaseModel::objectWithKeyValues<KWLShareKvs>(texts);
  if (!kvs) return;
  auto content = KWLUtility::getShareContentWithType(type, kvs);
  if (bridgeShare()) return bridgeShare()(type, std::move(content));
  foundation::logWarning(kLog, "a page asked for a share, but no share handler is installed");
}
}  // namespace

void KWLWebViewController::setBridgeShareHandler(BridgeShare handler) { bridgeShare() = std::move(handler); }

void KWLWebViewController::setShareSheetHandler(ShareSheet handler) { shareSheet() = std::move(handler); }

void KWLWebViewController::setPaymentPage(std::string host, PickedPackage picked) {
  setPaymentPage(PaymentHost([host = std::move(host)] { return host; }), std::move(picked));
}

void KWLWebViewController::setPaymentPage(PaymentHost host, PickedPackage picked) {
  // Host and package source are replaced together, so one installation's host is never paired with
  // another's package.
  paymentPage() = PaymentPage{std::move(host), std::move(picked)};
}

std::string KWLWebViewController::hostOfURL(std::string_view url) { return hostOf(url); }

KWLWebViewController::KWLWebViewController(std::string title, std::string url)
    : KWLWebViewController(std::move(title), std::move(url), nullptr, false) {}

// Members are initialized in the order of their declaration, so url_ has to be declared ahead of
// webviewURL_: it copies the argument that webviewURL_ then moves from.
KWLWebViewController::KWLWebViewController(std::string title, std::string url,
                                           std::shared_ptr<KWLLiveFollowingBannerModel> banner, bool navigationEnabled)
    : url_(url), webviewURL_(std::move(url)), navigationEnabled_(navigationEnabled), bannerModel_(std::move(banner)) {
  setTitle(std::move(title));
}

KWLWebViewController::~KWLWebViewController() {
  if (webView_) webView_->setWebDelegate({});
}

std::string KWLWebViewController::urlByAddingQueryItem(std::string_view url, std::string_view name,
                                                       std::string_view value) {
  std::string fragment;
  std::string base(url);
  // The fragment is set aside because a query item must stand before it: adding n=v to "a?x=1#top"
  // gives "a?x=1&n=v#top".
  if (auto hash = base.find('#'); hash != std::string::npos) {
    fragment = base.substr(hash);
    base.resize(hash);
  }
  // '\0' means that no joiner is needed: "a" gets a '?', "a?x=1" gets an '&', and "a?" or "a?x=1&"
  // takes the item directly.
  const char joiner = base.find('?') == std::string::npos ? '?' : (base.back() == '?' || base.back() == '&' ? '\0' : '&');
  if (joiner) base.push_back(joiner);
  return base + kwl_URLEncodedString(name) + "=" + kwl_URLEncodedString(value) + fragment;
}

std::string KWLWebViewController::webViewURLWithPath(std::string_view path) {
  const std::string root = KWLNetworkingManager::baseURLString();
  std::string rest(path);
  // A full site address is cut back to its path first, so "help", "/help" and the root followed by
  // "/help" all give the same result. With no language stored, the query value is empty.
  if (rest.rfind(root, 0) == 0) rest = rest.substr(root.size());
  if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
  const auto language = foundation::UserDefaults::standard().string(KWLLanguageSettingsKey).value_or("");
  return urlByAddingQueryItem(root + rest, "preferred_language", language);
}

// The request headers, the script bridge and the source reported for app links all depend on this
// test, so loosening it widens all three.
bool KWLWebViewController::isSiteURL(std::string_view url) {
  const std::string root = KWLNetworkingManager::baseURLString();
  if (url.size() < root.size() || url.substr(0, root.size()) != root) return false;
  // The origin must end where the site root ends, not continue into a longer host name.
  return url.size() == root.size() || url[root.size()] == '/' || url[root.size()] == '?';
}

// The close button takes the same right-hand slot as the share button that setupNavigationBar adds
// for a banner. The last one set is shown, and passing false clears whichever is there.
void KWLWebViewController::setShowCloseButton(bool show) {
  showCloseButton_ = show;
  if (!show) {
    navigationItem().setRightBarButtonItem(nullptr);
    return;
  }
  std::weak_ptr<KWLWebViewController> weak = self();
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withImage(ui::Image::named("btn-close"), [weak](auto&) {
    if (auto self = weak.lock()) self->back();
  }));
}

// Leaves the screen, whatever the web view's own history holds. When this is the only screen of a
// presented navigation controller, the whole controller is dismissed, since there is nothing
// beneath to pop to.
void KWLWebViewController::back() {
  auto* nav = navigationController();
  if (nav && nav->viewControllers().size() == 1 && nav->presentingViewController()) {
    nav->presentingViewController()->dismissViewController(true);
  } else if (nav) {
    nav->popViewController(true);
  } else if (presentingViewController()) {
    presentingViewController()->dismissViewController(true);
  }
}

void KWLWebViewController::shareAction() {
  if (!bannerModel_) return;
  if (shareSheet()) return shareSheet()(bannerModel_->shareKvs());
  foundation::logWarning(kLog, "no share sheet is installed");
}

void KWLWebViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  webView_ = std::make_shared<ui::WebView>(view()->bounds());
  webView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  webView_->setAccessibilityIdentifier("webView");
  // The delegate is set ahead of loadRequest so that the first request already passes through
  // shouldStartLoad.
  webView_->setWebDelegate(std::static_pointer_cast<ui::WebViewDelegate>(self()));
  view()->addSubview(webView_);
  setupNavigationBar();

  const auto& payment = paymentPage();
  const std::string paymentHost = payment.host ? payment.host() : std::string();
  // Only the payment host's page is told the picked package: package "7" adds bar_product_id=7.
  // This has to come before the address is copied to url_ and loadedURL_ and loaded. An empty host
  // or package leaves the address unchanged.
  if (payment.picked && !paymentHost.empty() && hostOf(webviewURL_) == paymentHost) {
    if (auto package = payment.picked(); package && !package->empty()) {
      webviewURL_ = urlByAddingQueryItem(webviewURL_, "bar_product_id", *package);
    }
  }
  // The opener chose this page: it counts as loaded for the link rules from now on.
  url_ = webviewURL_;
  loadedURL_ = webviewURL_;
  net::HttpHeaders headers;
  // Pages outside the site are requested without the app's own headers.
  if (isSiteURL(webviewURL_)) headers = KWLNetworkingManager::requestHeaders();
  webView_->loadRequest(webviewURL_, std::move(headers));

  std::weak_ptr<KWLWebViewController> weak = self();
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withImage(ui::Image::named("icon_nav_back"), [weak](auto&) {
    if (auto self = weak.lock()) self->back();
  }));
  // The callbacks hold the screen weakly, so a purchase that ends after the screen is gone shows
  // nothing. Success is tested first, and a result that is neither success nor cancelled shows no
  // message.
  KWLShellHooks::purchaseGoldBarSuccess(
      [weak](bool success, bool cancelled) {
        auto self = weak.lock();
        if (!self) return;
        if (success) ui::TopBarMessage::show(*self->view(), KWLLocalizedString("购买成功"));
        else if (cancelled) ui::TopBarMessage::show(*self->view(), KWLLocalizedString("取消支付"));
      },
      [weak](const net::HttpError& error) {
        if (auto self = weak.lock()) ui::TopBarMessage::show(*self->view(), KWLNetworkingManager::errorMessage(error));
      });
}

void KWLWebViewController::setupNavigationBar() {
  std::weak_ptr<KWLWebViewController> weak = self();
  if (navigationEnabled_) {
    auto strip = std::make_shared<ui::View>(ui::Rect{0, 0, 120, 30});
    // The action is a member function of the web view, called on whatever webView_ is at the time
    // of the tap.
    auto button = [&](double x, const char* image, void (ui::WebView::*action)()) {
      auto b = std::make_shared<ui::Button>(ui::Rect{x, 0, 40, 30});
      b->setImage(ui::Image::named(image));
      b->addAction(ui::ControlEvent::TouchUpInside, [weak, action](ui::Control&) {
        if (auto self = weak.lock()) ((*self->webView_).*action)();
      });
      strip->addSubview(b);
      return b;
    };
    backButton_ = button(0, "left_arrow", &ui::WebView::goBack);
    refreshButton_ = button(40, "refresh", &ui::WebView::reload);
    forwardButton_ = button(80, "right_arrow", &ui::WebView::goForward);
    backButton_->setEnabled(false);
    forwardButton_->setEnabled(false);
    indicator_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
    // The refresh button must exist by now: the spinner sits on its centre, at 60, 15 in the
    // strip, and the two take turns being visible.
    indicator_->setCenter(refreshButton_->center());
    indicator_->setHidesWhenStopped(true);
    strip->addSubview(indicator_);
    navigationItem().setTitleView(strip);
  }
  if (bannerModel_) {
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withTitle(KWLLocalizedString("分享"), ui::BarButtonItemStyle::Plain, [weak](auto&) {
          if (auto self = weak.lock()) self->shareAction();
        }));
  }
}

bool KWLWebViewController::shouldStartLoadWithURL(const std::string& url) {
  if (url.rfind("kwl", 0) == 0) {
    // Judged by the page last finished and not by url_, which may already name a page still on its
    // way.
    const bool productPage = !loadedURL_.empty() && isSiteURL(loadedURL_);
    KWLShellHooks::skipURL(url, self(), productPage ? KWLURLSkipSource::ProductPage : KWLURLSkipSource::OtherPage);
    return false;
  }
  url_ = url;
  return true;
}

bool KWLWebViewController::shouldStartLoad(ui::WebView&, const std::string& url, ui::WebViewNavigationType type) {
  // This test comes first because shouldStartLoadWithURL would record the script as url_ and let
  // it load.
  if (url.rfind("javascript:", 0) == 0) {
    // Never a page to load: a script, run only as the answer to the user's tap on a page of
    // the site (where the bridge is).
    if (type == ui::WebViewNavigationType::LinkClicked) runTappedScript(url);
    return false;
  }
  return shouldStartLoadWithURL(url);
}

void KWLWebViewController::runTappedScript(const std::string& url) {
  // Without a context there is no bridge, and the tap does nothing.
  if (!js_) return;
  std::string script;
  const std::string_view body = std::string_view(url).substr(std::string_view("javascript:").size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Both hex digits must exist, so a '%' near the end or before other characters is copied as it
    // stands. "%27" gives 2 * 16 + 7 = 39, an apostrophe, and the loop then skips its two digits.
    if (body[i] == '%' && i + 2 < body.size() && hex(body[i + 1]) >= 0 && hex(body[i + 2]) >= 0) {
      script.push_back(static_cast<char>(hex(body[i + 1]) * 16 + hex(body[i + 2])));
      i += 2;
    } else {
      script.push_back(body[i]);
    }
  }
  // The flag is up only while this script runs. The share functions check it, so scripts run by
  // webViewDidFinishLoad cannot share.
  userGesture_ = true;
  js_->evaluate(script);
  userGesture_ = false;
}

void KWLWebViewController::webViewDidStartLoad(ui::WebView&) {
  if (indicator_) indicator_->startAnimating();
  if (refreshButton_) refreshButton_->setHidden(true);
}

// loadedURL_ keeps the last page that finished, since a failed load does not replace it.
void KWLWebViewController::webViewDidFailLoad(ui::WebView&, const std::string& message) {
  foundation::logInfo(kLog, "a page did not load: " + message.substr(0, 200));
  if (indicator_) indicator_->stopAnimating();
  if (refreshButton_) refreshButton_->setHidden(false);
}

void KWLWebViewController::webViewDidFinishLoad(const std::string& url) { loadedURL_ = url; }

void KWLWebViewController::webViewDidFinishLoad(ui::WebView& web) {
  webViewDidFinishLoad(web.currentURL());
  if (indicator_) indicator_->stopAnimating();
  if (refreshButton_) refreshButton_->setHidden(false);
  if (backButton_) backButton_->setEnabled(web.canGoBack());
  if (forwardButton_) forwardButton_->setEnabled(web.canGoForward());
  // Dropped before the site test, so that a page outside the site never inherits the context of
  // the page before it.
  js_.reset();
  // Only the product's own pages get a script context, and with it the bridge.
  if (!isSiteURL(web.currentURL())) {
    if (title().empty()) setTitle(web.documentTitle());
    return;
  }
  // Must come before the evaluation below, which uses js_ and reads the title from the document
  // object set here.
  installBridge();
  // All of the page's scripts run in this one turn: they share one bound of processor time,
  // so that many scripts cannot add up their own bounds.
  js_->evaluateWithin(kPageScriptsCpuMs, [&] {
    // A title given by the opener is kept. Otherwise the first page with a title sets it, and
    // later pages leave it alone.
    if (title().empty()) {
      if (auto docTitle = js_->evaluate("document.title")) setTitle(*docTitle);
    }
    for (const auto& script : web.pageScripts()) js_->evaluate(script);
  });
}

void KWLWebViewController::installBridge() {
  js_ = std::make_unique<services::JsContext>();
  js_->setExceptionHandler([](const std::string& message) {
    foundation::logInfo(kLog, "a page script failed: " + message.substr(0, 200));
  });
  // A snapshot holding just these two values, taken when the page finished loading.
  js_->setValue("document", foundation::Value{{"title", webView_->documentTitle()}, {"URL", webView_->currentURL()}});
  // A share starts another program (WeChat): only a tap of the user on the page may ask.
  std::weak_ptr<KWLWebViewController> weak = self();
  // Fixes the share type and returns the function a page calls. A tapped link that calls
  // KwlApp.shareWechat runs through runTappedScript, passes the gesture check and reaches share
  // with type 3.
  auto shareIfTapped = [weak](long type) {
    return [weak, type](const foundation::Value& texts) {
      auto s = weak.lock();
      if (!s || !s->userGesture_) {
        foundation::logInfo(kLog, "a page script asked for a share without a tap of the user; nothing was shared");
        return;
      }
      share(type, texts);
    };
  };
  // shareWithString does nothing, but its presence lets a page call it without a script error.
  js_->setObject("KwlApp", {
                               {"shareWechat", shareIfTapped(3)},
                               {"shareWechatMoments", shareIfTapped(4)},
                               {"shareWithString", [](const foundation::Value&) {}},
                           });
}

void KWLWebViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  // Needed on layout and again on appearance, because the bar's frame or visibility may have
  // changed in between; no extra gap is added here.
  if (webView_) KWLApplyTopBarInset(*this, *webView_);
}

void KWLWebViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  if (webView_) KWLApplyTopBarInset(*this, *webView_);
}
