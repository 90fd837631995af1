#include "account/KWLThirdPartViewController.h"

#include "account/KWLAccAuthenticationModel+KWLAdditions.h"
#include "account/KWLAccAuthenticationView.h"
#include "account/KWLPhoneNumberLoginViewController.h"
#include "app/core/KWLINTLVersion.h"
#include "app/core/KWLUtility.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "platform/ui/NavigationController.h"

void KWLThirdPartViewController::viewDidLoad() {
  KWLAccBindingsController::viewDidLoad();
  setTitle(KWLLocalizedString("第三方账号"));
}

void KWLThirdPartViewController::updateDisplayInfo() {
  if (!authentication_) return;
  const auto& m = *authentication_;
  KWLAccAuthenticationView::Sections sections(2);
  sections[0].push_back({KWLLocalizedString("手机号"), kwl_authPhoneNumberDisplayStr(m),
                         kwl_colorWithAuthStatus(m.isAuthPhoneNumber()), 1, {}, false});
  auto title = [](bool bound, const std::optional<std::string>& name, const char* fallback) {
    return bound ? name.value_or("") : KWLLocalizedString(fallback);
  };
  if (KWLINTLVersion::isINTLVersion()) {
    sections[1].push_back({title(m.isBindFacebook(), m.facebookName(), "Facebook"), {}, {}, 3, "btn-share-fb",
                           m.isBindFacebook()});
    sections[1].push_back({title(m.isBindTwitter(), m.twitterName(), "Twitter"), {}, {}, 4, "btn-share-twitter",
                           m.isBindTwitter()});
  } else {
    sections[1].push_back({title(m.isBindWechat(), m.wechatName(), "微信"), {}, {}, 1, "ic_wechat", m.isBindWechat()});
    sections[1].push_back({title(m.isBindWeibo(), m.weiboName(), "微博"), {}, {}, 2, "ic_sina", m.isBindWeibo()});
  }
  mainView().updateWithDataSource(sections, std::nullopt);
}

void KWLThirdPartViewController::authenResponse(long tag) {
  if (tag != 1) return;
  auto* nav = navigationController();
  if (!nav) return;
  auto screen = std::make_shared<KWLPhoneNumberLoginViewController>();
  screen->setType(KWLPhoneNumberLoginViewController::kTypeBind);
  std::weak_ptr<KWLThirdPartViewController> weak = sharedAs<KWLThirdPartViewController>();
  screen->setBindCompletion([weak](bool bound, std::shared_ptr<KWLPhoneNumber> phoneNumber) {
    auto s = weak.lock();
    if (!s || !bound || !s->authentication_) return;
    s->authentication_->updatePhoneNumber(std::move(phoneNumber));
    s->updateDisplayInfo();
  });
  nav->pushViewController(screen, true);
}
