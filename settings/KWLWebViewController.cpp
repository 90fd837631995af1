#include "settings/KWLWebViewController.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/View.h"

KWLWebViewController::KWLWebViewController(std::string title, std::string url) : url_(std::move(url)) {
  setTitle(std::move(title));
}

std::string KWLWebViewController::webViewURLWithPath(std::string_view path) {
  const std::string root = KWLNetworkingManager::baseURLString();
  std::string rest(path);
  if (rest.rfind(root, 0) == 0) rest = rest.substr(root.size());
  if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
  const auto language = foundation::UserDefaults::standard().string(KWLLanguageSettingsKey).value_or("");
  return root + rest + "?preferred_language=" + language;
}

bool KWLWebViewController::isSiteURL(std::string_view url) {
  const std::string root = KWLNetworkingManager::baseURLString();
  if (url.size() < root.size() || url.substr(0, root.size()) != root) return false;
  // The origin must end where the site root ends, not continue into a longer host name.
  return url.size() == root.size() || url[root.size()] == '/' || url[root.size()] == '?';
}

void KWLWebViewController::setShowCloseButton(bool show) {
  showCloseButton_ = show;
  if (!show) {
    navigationItem().setRightBarButtonItem(nullptr);
    return;
  }
  std::weak_ptr<KWLWebViewController> weak = self();
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withImage(ui::Image::named("btn_close"), [weak](auto&) {
    if (auto self = weak.lock()) self->dismissViewController(true);
  }));
}

void KWLWebViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  addressLabel_ = std::make_shared<ui::Label>(ui::Rect{16, 80, view()->bounds().width() - 32, 60});
  addressLabel_->setNumberOfLines(0);
  addressLabel_->setText(url_);
  view()->addSubview(addressLabel_);
  webViewDidFinishLoad(url_);

  std::weak_ptr<KWLWebViewController> weak = self();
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

bool KWLWebViewController::shouldStartLoadWithURL(const std::string& url) {
  if (url.rfind("kwl", 0) == 0) {
    const bool productPage = !loadedURL_.empty() && isSiteURL(loadedURL_);
    KWLShellHooks::skipURL(url, self(), productPage ? KWLURLSkipSource::ProductPage : KWLURLSkipSource::OtherPage);
    return false;
  }
  url_ = url;
  return true;
}

void KWLWebViewController::webViewDidFinishLoad(const std::string& url) {
  loadedURL_ = url;
  if (addressLabel_) addressLabel_->setText(loadedURL_);
}
