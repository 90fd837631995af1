#include "account/KWLAccAuthenticationController.h"

#include "account/KWLAccAuthenticationModel+KWLAdditions.h"
#include "account/KWLAccAuthenticationView.h"
#include "account/KWLRealNameAuthStepOneViewController.h"
#include "account/KWLRealNameStatusViewController.h"
#include "account/KWLRealNameViewModel.h"
#include "account/KWLVideoCertController.h"
#include "app/core/KWLUtility.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/account/KWLRealNameCertificate.h"
#include "models/account/KWLVideoCertificate.h"
#include "models/wallet/KWLKVSAlipayModel.h"
#include "platform/services/AdTrackingClient.h"
#include "platform/ui/NavigationController.h"

namespace {
KWLAccAuthenticationController::ScreenFactory& videoFactory() {
  static auto* factory = new KWLAccAuthenticationController::ScreenFactory();
  return *factory;
}
}  // namespace

void KWLAccAuthenticationController::setVideoCertificateScreenFactory(ScreenFactory factory) {
  videoFactory() = std::move(factory);
}

void KWLAccAuthenticationController::viewDidLoad() {
  KWLAccBindingsController::viewDidLoad();
  if (auto tracking = services::AdTrackingClient::shared()) tracking->customEvent(2);
  setTitle(KWLLocalizedString("开播资格"));
  if (isPresent_ || showCloseButton_) {
    std::weak_ptr<KWLAccAuthenticationController> weak = sharedAs<KWLAccAuthenticationController>();
    kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
      if (auto s = weak.lock()) s->dismissViewController(true);
    });
  }
}

void KWLAccAuthenticationController::updateDisplayInfo() {
  if (!authentication_) return;
  const auto& model = *authentication_;
  KWLAccAuthenticationView::Sections sections(2);
  sections[0].push_back({KWLLocalizedString("直播台实名认证"), kwl_authRealNameDisplayStr(model),
                         kwl_colorWithAuthStatus(model.isAuthRealName()), 2, {}, false});
  if (model.isVideoCertEnable()) {
    sections[0].push_back({KWLLocalizedString("视频问答"), kwl_authVideoDisplayStr(model),
                           kwl_colorWithAuthStatus(model.isAuthVideo()), 4, {}, false});
  }
  if (KWLKVSAlipayModel::shareInstance().isBindEnable()) {
    sections[1].push_back({model.isBindAlipay() ? model.alipayName().value_or("")
                                                : KWLLocalizedString("支付宝"),
                           {}, {}, 5, "ic_alipay", model.isBindAlipay()});
  }
  mainView().updateWithDataSource(sections, model.tips());
}

void KWLAccAuthenticationController::authenResponse(long tag) {
  if (tag == 2) {
    realNameCertificate();
  } else if (tag == 4) {
    const auto status = authentication_ && authentication_->videoCert() ? authentication_->videoCert()->videoStatus() : 0;
    if (status == 1) {
      showMessage(KWLLocalizedString("视频认证正在审核"));
    } else if (status == 2) {
      showMessage(KWLLocalizedString("已通过视频认证"));
    } else {
      if (!authentication_) return;
      std::shared_ptr<ui::ViewController> screen;
      if (videoFactory()) {
        screen = videoFactory()(*authentication_);
      } else {
        auto recorder = std::make_shared<KWLVideoCertController>();
        recorder->setVideoCertExtra(authentication_->videoCertExtra());
        recorder->setVideoCert(authentication_->videoCert());
        screen = recorder;
      }
      if (screen) presentViewController(screen, true);
    }
  }
}

void KWLAccAuthenticationController::realNameCertificate() {
  auto* nav = navigationController();
  if (!nav) return;
  const auto certificate = authentication_ ? authentication_->realNameCert() : nullptr;
  const auto status = kwl_realnameStatus(certificate);
  if (status == 1 || status == 2) {
    nav->pushViewController(
        std::make_shared<KWLRealNameStatusViewController>(std::make_shared<KWLRealNameViewModel>(certificate, nullptr, nullptr)),
        true);
    return;
  }
  std::weak_ptr<KWLAccAuthenticationController> weak = sharedAs<KWLAccAuthenticationController>();
  auto viewModel = std::make_shared<KWLRealNameViewModel>(
      certificate, authentication_ ? authentication_->realNameCertExtra() : nullptr,
      [weak](const std::shared_ptr<KWLRealNameCertificate>&) {
        if (auto s = weak.lock()) s->showMessage(KWLLocalizedString("提交成功，正在审核"), 64);
      });
  viewModel->rootViewController = weakAs<ui::ViewController>();
  nav->pushViewController(std::make_shared<KWLRealNameAuthStepOneViewController>(viewModel), true);
}
