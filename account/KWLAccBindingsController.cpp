#include "account/KWLAccBindingsController.h"

#include "platform/foundation/Json.h"

#include "account/KWLAccAuthenticationView.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/wallet/KWLKVSAlipayModel.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "network/KWLNetworkingManager.h"
#include "platform/net/HttpError.h"
#include "platform/services/SocialSdk.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TopBarMessage.h"
#include "settings/KWLWebViewController.h"
#include "sharing/KWLShareHelper.h"
#include "sharing/KWLShareWechatManager.h"

namespace {
constexpr double kNavigationBarBottom = 64;
// Sign-in types of the share helper for the network tags 1 to 4.
std::int64_t loginTypeForTag(long tag) {
  switch (tag) {
    case 1: return 3;  // WeChat
    case 2: return 2;  // Weibo
    case 3: return 5;  // Facebook
    case 4: return 6;  // Twitter
    default: return 0;
  }
}
}  // namespace

KWLAccBindingsController::KWLAccBindingsController() {
  const std::pair<const char*, const char*> names[] = {
      {"wechat", "微信"}, {"weibo", "微博"}, {"facebook", "Facebook"}, {"twitter", "Twitter"}, {"alipay", "支付宝"}};
  long tag = 1;
  for (const auto& [key, name] : names) mapDict_[key] = Network{KWLLocalizedString(name), tag++};
}

KWLAccBindingsController::~KWLAccBindingsController() {
  if (isViewLoaded()) ui::Application::shared().setIdleTimerDisabled(false);
}

KWLAccAuthenticationView& KWLAccBindingsController::mainView() {
  if (!mainView_) mainView_ = KWLAccAuthenticationView::accAuthenticationView();
  return *mainView_;
}

std::string KWLAccBindingsController::keyForTag(long tag) const {
  for (const auto& [key, network] : mapDict_) {
    if (network.tag == tag) return key;
  }
  return {};
}

void KWLAccBindingsController::loadView() {
  KWLBaseViewController::loadView();
  view()->addSubview(mainView_ ? mainView_ : (mainView(), mainView_));
}

void KWLAccBindingsController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  mainView().setFrame(view()->bounds());
}

void KWLAccBindingsController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  std::weak_ptr<KWLAccBindingsController> weak = sharedAs<KWLAccBindingsController>();
  mainView().authenResponse = [weak](long tag) {
    if (auto s = weak.lock()) s->authenResponse(tag);
  };
  mainView().bindResponse = [weak](long tag, bool bound) {
    if (auto s = weak.lock()) s->bindResponse(tag, bound);
  };
  // The rows start below the translucent navigation bar.
  const double top = kNavigationBarBottom + extraTopInset();
  mainView().setContentInset({top, 0, 0, 0});
  mainView().setContentOffset({0, -top});
  ui::Application::shared().setIdleTimerDisabled(true);
}

void KWLAccBindingsController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  networkRequest();
}

void KWLAccBindingsController::networkRequest() {
  std::weak_ptr<KWLAccBindingsController> weak = sharedAs<KWLAccBindingsController>();
  request_ = KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getMyAccountBindings", foundation::Value::object(),
      [weak](const foundation::Value& reply) {
        auto s = weak.lock();
        if (!s) return;
        auto model = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(foundation::findPath(reply, "data"));
        if (!model) return;
        s->authentication_ = std::move(model);
        s->updateDisplayInfo();
      },
      nullptr);
}

void KWLAccBindingsController::showMessage(const std::string& text, std::optional<double> offset) {
  ui::TopBarMessageOptions options;
  options.offsetY = offset;
  ui::TopBarMessage::show(*view(), text, options);
}

void KWLAccBindingsController::bindResponse(long tag, bool bound) {
  const std::string key = keyForTag(tag);
  if (key.empty()) return;
  const auto* model = authentication_.get();
  const bool modelBound = model && ((tag == 1 && model->isBindWechat()) || (tag == 2 && model->isBindWeibo()) ||
                                    (tag == 3 && model->isBindFacebook()) || (tag == 4 && model->isBindTwitter()) ||
                                    (tag == 5 && model->isBindAlipay()));
  if (bound || modelBound) {
    showAlertWithTypeStr(key);
    return;
  }
  if (tag == 5) {
    const auto& url = KWLKVSAlipayModel::shareInstance().bindURL();
    if (!url || url->empty()) {
      showMessage(KWLLocalizedString("支付宝绑定暂不可用"));
      return;
    }
    auto page = std::make_shared<KWLWebViewController>("", *url);
    page->setHidesBottomBarWhenPushed(true);
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
    return;
  }
  if (tag == 1 && !KWLShareWechatManager::shareInstance().wechatInstalled()) {
    showMessage(KWLLocalizedString("尚未安装微信"));
    return;
  }
  // The network's own sign-in, then "/api/v4/bindOauth" with its OAuth fields.
  std::weak_ptr<KWLAccBindingsController> weak = sharedAs<KWLAccBindingsController>();
  KWLShareHelper::shareInstance().loginWithType(
      loginTypeForTag(tag),
      [weak, key](const foundation::Value& siteParameters) {
        if (!weak.lock()) return;
        KWLNetworkingManagerWallet::bindAccountWithAuthName(
            key, siteParameters,
            [weak, key](const foundation::Value& reply) {
              if (auto s = weak.lock()) s->bindSuccessDisposeWithTypeStr(key, reply);
            },
            [weak](const net::HttpError& error) {
              if (auto s = weak.lock()) s->bindFailureDisposeWithError(&error);
            });
      },
      [weak, tag](const std::optional<foundation::Error>& error) {
        auto s = weak.lock();
        if (!s) return;
        // WeChat and Facebook report nothing for a failed sign-in; Weibo says when the user
        // cancelled and ignores a request it could not send; Twitter reports its failure.
        if (tag == 2 && error && error->code == int(services::SocialErrorCode::Cancelled)) {
          s->showMessage(KWLLocalizedString("取消绑定"));
        } else if ((tag == 2 && error) || tag == 4) {
          s->bindFailureDisposeWithError(nullptr);
        }
      });
}

void KWLAccBindingsController::bindSuccessDisposeWithTypeStr(const std::string& key,
                                                             const foundation::Value& response) {
  const auto* name = foundation::findPath(response, "data.oauth.site_user_name");
  if (!name || !name->is_string() || !authentication_) return;
  authentication_->setAccountNameForSite(key, name->get<std::string>());
  updateDisplayInfo();
}

void KWLAccBindingsController::bindFailureDisposeWithError(const net::HttpError* error) {
  showMessage(KWLNetworkingManager::errorMessage(error));
}

void KWLAccBindingsController::showAlertWithTypeStr(const std::string& key) {
  const auto it = mapDict_.find(key);
  if (it == mapDict_.end()) return;
  auto alert = ui::AlertView::alert(
      KWLLocalizedString("是否确认解绑？"),
      kwl_stringWithFormat(KWLLocalizedString("解绑后无法使用%@账号登录"), {it->second.name}),
      weakAs<ui::AlertViewDelegate>(), KWLLocalizedString("取消"), {KWLLocalizedString("确认")});
  alert->setTag(it->second.tag);
  currentUnbindTypeStr_ = key;
  alert->show();
}

void KWLAccBindingsController::clickedButtonAtIndex(ui::AlertView&, long index) {
  if (index == 1) unbindAccount();
}

void KWLAccBindingsController::unbindAccount() {
  if (!currentUnbindTypeStr_) return;
  const std::string key = *currentUnbindTypeStr_;
  std::weak_ptr<KWLAccBindingsController> weak = sharedAs<KWLAccBindingsController>();
  KWLNetworkingManagerWallet::unbindAccountWithAuthName(
      key,
      [weak, key](const foundation::Value&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->authentication_) s->authentication_->setAccountNameForSite(key, std::nullopt);
        s->updateDisplayInfo();
        const auto it = s->mapDict_.find(key);
        s->showMessage(kwl_stringWithFormat(KWLLocalizedString("解除绑定%@"),
                                                    {it == s->mapDict_.end() ? key : it->second.name}));
      },
      [weak](const net::HttpError& error) {
        if (auto s = weak.lock()) s->bindFailureDisposeWithError(&error);
      });
}
