#include "account/KWLRealNameAuthStepOneViewController.h"

#include "account/KWLCertificatePickerView.h"
#include "account/KWLRealNameAuthPhotoStepViewController.h"
#include "account/KWLRealNameAuthenticationInputView.h"
#include "account/KWLRealNameViewModel.h"
#include "account/KWLStepView.h"
#include "app/core/KWLUtility.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "network/KWLNetworkingManager.h"
#include "platform/services/AdTrackingClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TopBarMessage.h"

void KWLRealNameAuthStepOneViewController::viewDidLoad() {
  KWLRealNameAuthenticationViewController::viewDidLoad();
  if (auto client = services::AdTrackingClient::shared()) client->customEvent(3);
  const auto bounds = ui::Screen::main().bounds();
  const double W = bounds.width(), H = bounds.height();
  std::weak_ptr<KWLRealNameAuthStepOneViewController> weak = sharedAs<KWLRealNameAuthStepOneViewController>();
  setTitle(KWLLocalizedString("直播台实名认证"));
  if (isFromBroadcast_) {
    kwl_addBackButtonWithAction(*this, [weak](auto) {
      if (auto s = weak.lock()) s->dismissViewController(true);
    });
  }
  scrollView_->setContentSize({W, H - 64});
  imageViewContainer_->setHidden(true);
  referenceImageContainer_->setHidden(true);
  stepView_->updateWithStep(1);
  nextButton_->setFrame({15, H - 64 - 74, W - 30, 54});
  pickerView_->setFrame({0, nextButton_->frame().maxY() + 20, W, 200});

  inputView_->inputViewSubject().signal().subscribe([weak](bool show) {
    if (auto s = weak.lock()) s->showPicker(show);
  });
  pickerView_->comfirmSubject().signal().subscribe([weak](bool cancelled) {
    auto s = weak.lock();
    if (!s) return;
    s->inputView_->setIsShowCertificateType(false);
    if (cancelled) s->inputView_->setIDTypeText(KWLLocalizedString("请选择证件类型"));
  });
  // The next button follows the name, the number and the chosen type.
  inputView_->nameTextFieldSignal().subscribe([weak](const std::string& text) {
    auto s = weak.lock();
    if (!s || !s->viewModel_) return;
    s->viewModel_->realname = text;
    s->updateNextButton();
  });
  inputView_->IDTextFieldSignal().subscribe([weak](const std::string& text) {
    auto s = weak.lock();
    if (!s || !s->viewModel_) return;
    s->viewModel_->credentialIdentifier = text;
    s->updateNextButton();
  });
  if (viewModel_) {
    viewModel_->type.signal().subscribe([weak](const auto&) {
      if (auto s = weak.lock()) s->updateNextButton();
    });
  }
  updateNextButton();
  nextButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->nextAction();
  });
}

void KWLRealNameAuthStepOneViewController::updateNextButton() {
  const bool enabled = viewModel_ && viewModel_->realname && !viewModel_->realname->empty() &&
                       viewModel_->credentialIdentifier && !viewModel_->credentialIdentifier->empty() &&
                       viewModel_->type.get() && !validating_;
  nextButton_->setEnabled(enabled);
  nextButton_->setBackgroundColor(enabled ? activeColor() : inactiveColor());
}

void KWLRealNameAuthStepOneViewController::nextAction() {
  if (!viewModel_ || validating_) return;  // one check at a time: step two is pushed once
  validating_ = true;
  updateNextButton();
  std::weak_ptr<KWLRealNameAuthStepOneViewController> weak = sharedAs<KWLRealNameAuthStepOneViewController>();
  viewModel_->checkRealNameInfoValid(
      [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->validating_ = false;
        s->updateNextButton();
        if (!s->navigationController()) return;
        auto next = std::make_shared<KWLRealNameAuthStepTwoViewController>();
        next->setViewModel(s->viewModel_);
        next->setIsFromBroadcast(s->isFromBroadcast_);
        s->navigationController()->pushViewController(next, true);
      },
      [weak](const rx::Error& error) {
        auto s = weak.lock();
        if (!s) return;
        s->validating_ = false;
        s->updateNextButton();
        const std::string message = KWLNetworkingManager::errorMessage(error);
        if (message.empty()) return;
        ui::TopBarMessageOptions options;
        options.offsetY = 64;
        ui::TopBarMessage::show(*s->view(), message, options);
      });
}
