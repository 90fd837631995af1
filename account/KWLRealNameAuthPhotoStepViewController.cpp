#include "account/KWLRealNameAuthPhotoStepViewController.h"

#include "account/KWLCertificatePickerView.h"
#include "account/KWLRealNameAuthenticationInputView.h"
#include "account/KWLRealNameViewModel.h"
#include "account/KWLStepView.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLEnlargeButton.h"
#include "network/KWLNetworkingManager.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TopBarMessage.h"

namespace {
struct StepLook {
  const char* idSample;
  const char* passportSample;
};
StepLook lookOf(int step) {
  switch (step) {
    case 2: return {"authen_ex_ID_fore", "authen_passport_cover"};
    case 3: return {"authen_ex_ID_back", "authen_passport_front"};
    default: return {"authen_ex_handhold", "authen_passport_handheld"};
  }
}

void showMessage(ui::ViewController& screen, const std::string& text) {
  if (text.empty()) return;
  ui::TopBarMessageOptions options;
  options.offsetY = 64;
  ui::TopBarMessage::show(*screen.view(), text, options);
}
}  // namespace

std::shared_ptr<const ui::Image>& KWLRealNameAuthPhotoStepViewController::photo() {
  if (step_ == 2) return viewModel_->credentialFrontImage;
  if (step_ == 3) return viewModel_->credentialBackImage;
  return viewModel_->credentialhandholdImage;
}

void KWLRealNameAuthPhotoStepViewController::viewDidLoad() {
  KWLRealNameAuthenticationViewController::viewDidLoad();
  const double W = ui::Screen::main().bounds().width();
  std::weak_ptr<KWLRealNameAuthPhotoStepViewController> weak = sharedAs<KWLRealNameAuthPhotoStepViewController>();
  inputView_->setHidden(true);
  pickerView_->setHidden(true);
  referenceImageView_->setHidden(true);
  view()->endEditing(true);
  stepView_->updateWithStep(step_);
  imageViewContainer_->setFrame({0, 80, W, 2 * (W - 50)});
  nextButton_->setFrame({15, imageViewContainer_->frame().maxY(), W - 30, 54});
  scrollView_->setContentSize({W, nextButton_->frame().maxY() + 20});
  const StepLook look = lookOf(step_);
  IDCardImageView_->setImage(ui::Image::named(look.idSample));
  passportImageView_->setImage(ui::Image::named(look.passportSample));
  if (step_ == 4) nextButton_->setTitle(KWLLocalizedString("提交"));

  pictureButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->pictureAction();
  });
  deleteButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->deleteAction();
  });
  nextButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->nextAction();
  });
  isSetImage_.signal().subscribe([weak](bool set) {
    auto s = weak.lock();
    if (!s) return;
    s->nextButton_->setEnabled(set);
    s->deleteButton_->setHidden(!set);
    s->nextButton_->setBackgroundColor(set ? activeColor() : inactiveColor());
  });
}

void KWLRealNameAuthPhotoStepViewController::pictureAction() {
  std::weak_ptr<KWLRealNameAuthPhotoStepViewController> weak = sharedAs<KWLRealNameAuthPhotoStepViewController>();
  const auto& factory = photoPickerFactory();
  auto picker = factory ? factory([weak](std::shared_ptr<const ui::Image> image) {
    if (auto s = weak.lock()) s->selectedImage(std::move(image));
  })
                        : nullptr;
  if (!picker) {
    showMessage(*this, KWLLocalizedString("相册暂不可用"));
    return;
  }
  presentViewController(picker, true);
}

void KWLRealNameAuthPhotoStepViewController::selectedImage(std::shared_ptr<const ui::Image> image) {
  if (!image || !viewModel_) return;
  photo() = image;
  pictureButton_->setBackgroundImage(image);
  isSetImage_.set(true);
}

void KWLRealNameAuthPhotoStepViewController::deleteAction() {
  if (viewModel_) photo() = nullptr;
  pictureButton_->setBackgroundImage(ui::Image::named("authen_add"));
  isSetImage_.set(false);
}

void KWLRealNameAuthPhotoStepViewController::nextAction() {
  if (!viewModel_ || !isSetImage()) return;
  if (step_ == 4) {
    submit();
    return;
  }
  std::shared_ptr<KWLRealNameAuthPhotoStepViewController> next;
  if (step_ == 2) {
    next = std::make_shared<KWLRealNameAuthStepThreeViewController>();
  } else {
    next = std::make_shared<KWLRealNameAuthStepFourViewController>();
  }
  next->setViewModel(viewModel_);
  next->setIsFromBroadcast(isFromBroadcast_);
  if (navigationController()) navigationController()->pushViewController(next, true);
}

void KWLRealNameAuthPhotoStepViewController::submissionEnded() {
  nextButton_->setUserInteractionEnabled(true);
  activityIndicator_->stopAnimating();
  activityIndicator_->setHidden(true);
  nextButton_->setBackgroundColor(activeColor());
}

void KWLRealNameAuthPhotoStepViewController::submit() {
  nextButton_->setUserInteractionEnabled(false);
  activityIndicator_->setHidden(false);
  activityIndicator_->startAnimating();
  nextButton_->setBackgroundColor(inactiveColor());
  std::weak_ptr<KWLRealNameAuthPhotoStepViewController> weak = sharedAs<KWLRealNameAuthPhotoStepViewController>();
  viewModel_->updateRealNameCertificateSuccess(
      [weak](const std::shared_ptr<KWLRealNameCertificate>& certificate) {
        auto s = weak.lock();
        if (!s) return;
        s->submissionEnded();
        auto viewModel = s->viewModel_;
        if (s->isFromBroadcast_) {
          auto* nav = s->navigationController();
          if (nav) {
            nav->dismissViewController(true);
          } else {
            s->dismissViewController(true);
          }
        } else if (auto root = viewModel->rootViewController.lock(); root && s->navigationController()) {
          s->navigationController()->popToViewController(root.get(), true);
        }
        if (viewModel->commitSuccess) viewModel->commitSuccess(certificate);
      },
      [weak](const rx::Error& error) {
        auto s = weak.lock();
        if (!s) return;
        s->submissionEnded();
        showMessage(*s, KWLNetworkingManager::errorMessage(error));
      });
}
