#include "account/KWLRealNameStatusViewController.h"

#include "account/KWLCertificatePickerView.h"
#include "account/KWLRealNameAuthenticationInputView.h"
#include "account/KWLRealNameViewModel.h"
#include "account/KWLStepView.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEnlargeButton.h"
#include "models/account/KWLRealNameCertificate.h"
#include "models/app/KWLMedia.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
std::optional<std::string> urlOf(const std::shared_ptr<KWLMedia>& media) {
  if (!media || !media->imageURL() || media->imageURL()->empty()) return std::nullopt;
  return media->imageURL();
}
}  // namespace

void KWLRealNameStatusViewController::viewDidLoad() {
  KWLRealNameAuthenticationViewController::viewDidLoad();
  setupContainer();
  update();
}

void KWLRealNameStatusViewController::setupContainer() {
  const double W = ui::Screen::main().bounds().width();
  statusView_ = std::make_shared<ui::View>(ui::Rect{0, 0, W, 24});
  statusView_->setBackgroundColor(ui::Color::rgb255(183, 183, 183));
  statusLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 0, W - 20, 24});
  statusLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  statusLabel_->setText(KWLLocalizedString("提交成功，正在审核"));
  statusView_->addSubview(statusLabel_);
  scrollView_->addSubview(statusView_);
  handheldImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, W - 40, W - 40});
  handheldImageView_->layer().setCornerRadius(8);
  handheldImageView_->setClipsToBounds(true);
  handheldImageView_->setBackgroundColor(ui::Color::rgb255(255, 165, 0));
  handheldWaterMark_ = std::make_shared<ui::ImageView>(ui::Image::named("realname_ID_watermark"));
  handheldWaterMark_->setContentMode(ui::ContentMode::ScaleToFill);
  handheldWaterMark_->setHidden(true);
  handheldImageView_->addSubview(handheldWaterMark_);
  imageViewContainer_->addSubview(handheldImageView_);

  for (ui::View* v : std::initializer_list<ui::View*>{stepView_.get(), deleteButton_.get(), nextButton_.get(),
                                                      referenceLabel_.get(), pickerView_.get(),
                                                      referenceImageContainer_.get(), &inputView_->triangleButton()}) {
    v->setHidden(true);
  }
  for (ui::View* v : std::initializer_list<ui::View*>{pictureButton_.get(), &inputView_->nameTextField(),
                                                      &inputView_->IDTextField(),
                                                      &inputView_->certificateTypeContainer()}) {
    v->setUserInteractionEnabled(false);
  }
  inputView_->setFrame({0, 24, W, 132});
  imageViewContainer_->setHidden(false);
  imageViewContainer_->setFrame({0, inputView_->frame().maxY() + 20, W, 3 * (W - 40 + 20)});
  pictureButton_->setFrame({20, 0, W - 40, W - 40});
  referenceImageView_->setHidden(false);
  referenceImageView_->setFrame({20, pictureButton_->frame().maxY() + 20, W - 40, W - 40});
  handheldImageView_->setFrame({20, referenceImageView_->frame().maxY() + 20, W - 40, W - 40});
  waterMark_->setFrame(pictureButton_->bounds());
  refWaterMark_->setFrame(referenceImageView_->bounds());
  handheldWaterMark_->setFrame(handheldImageView_->bounds());
  scrollView_->setContentSize({W, imageViewContainer_->frame().maxY()});
}

void KWLRealNameStatusViewController::update() {
  const auto certificate = viewModel_ ? viewModel_->certificate : nullptr;
  statusView_->setBackgroundColor(kwl_realnameStatus(certificate) == 2 ? ui::Color::rgb255(182, 243, 175)
                                                                        : ui::Color::rgb255(183, 183, 183));
  if (!certificate) return;
  statusLabel_->setText(KWLLocalizedString(certificate->statusDescription().value_or("")));
  inputView_->nameTextField().setText(certificate->realname().value_or(""));
  inputView_->IDTextField().setText(certificate->credentialID().value_or(""));
  inputView_->setIDTypeText(certificate->credentialTypeDescription().value_or(""));

  std::weak_ptr<KWLRealNameStatusViewController> weak = sharedAs<KWLRealNameStatusViewController>();
  pictureButton_->setBackgroundImage(nullptr);
  if (auto url = urlOf(certificate->credentialFrontMedia())) {
    frontLoader_ = std::make_shared<ui::ImageView>();
    frontLoader_->setImageWithURL(*url, nullptr, [weak](foundation::Result<std::shared_ptr<const ui::Image>> image) {
      auto s = weak.lock();
      if (!s || !image.ok() || !image.value()) return;
      s->pictureButton_->setBackgroundImage(image.value());
      s->waterMark_->setHidden(false);
    });
  }
  const auto placeholder = ui::Image::named("photo_cell_cover_placeholder");
  auto load = [&placeholder](ui::ImageView& target, ui::ImageView& mark, const std::shared_ptr<KWLMedia>& media) {
    auto url = urlOf(media);
    target.setImage(placeholder);
    if (!url) return;
    std::weak_ptr<ui::ImageView> markRef = std::dynamic_pointer_cast<ui::ImageView>(mark.sharedAs<ui::ImageView>());
    target.setImageWithURL(*url, placeholder, [markRef](foundation::Result<std::shared_ptr<const ui::Image>> image) {
      if (auto m = markRef.lock(); m && image.ok()) m->setHidden(false);
    });
  };
  load(*referenceImageView_, *refWaterMark_, certificate->credentialBackMedia());
  load(*handheldImageView_, *handheldWaterMark_, certificate->credentialHandheldMedia());
}
