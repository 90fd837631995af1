#include "account/KWLRealNameAuthenticationViewController.h"

#include "account/KWLCertificatePickerView.h"
#include "account/KWLRealNameAuthenticationInputView.h"
#include "account/KWLRealNameViewModel.h"
#include "account/KWLStepView.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEnlargeButton.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "models/account/KWLCertificateExtra.h"
#include "models/account/KWLCredentialType.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {
KWLRealNameAuthenticationViewController::PhotoPickerFactory& pickerFactory() {
  static auto* factory = new KWLRealNameAuthenticationViewController::PhotoPickerFactory();
  return *factory;
}

std::shared_ptr<ui::ImageView> roundedImageView(const ui::Rect& frame, const ui::Color& background) {
  auto v = std::make_shared<ui::ImageView>(frame);
  v->layer().setCornerRadius(8);
  v->setClipsToBounds(true);
  v->setBackgroundColor(background);
  return v;
}

std::shared_ptr<ui::Label> greyCaption(const ui::Rect& frame, double size, const char* text) {
  auto l = std::make_shared<ui::Label>(frame);
  l->setTextAlignment(ui::TextAlignment::Center);
  l->setFont(KWLConfig::baseRegularFontWithSize(size));
  l->setTextColor(ui::Color::rgb255(155, 155, 155));
  l->setText(KWLLocalizedString(text));
  return l;
}
}  // namespace

void KWLRealNameAuthenticationViewController::setPhotoPickerFactory(PhotoPickerFactory factory) {
  pickerFactory() = std::move(factory);
}
const KWLRealNameAuthenticationViewController::PhotoPickerFactory&
KWLRealNameAuthenticationViewController::photoPickerFactory() {
  return pickerFactory();
}

ui::Color KWLRealNameAuthenticationViewController::activeColor() { return ui::Color::rgb255(255, 83, 83); }
ui::Color KWLRealNameAuthenticationViewController::inactiveColor() { return ui::Color::rgb255(131, 130, 130); }

KWLRealNameAuthenticationViewController::KWLRealNameAuthenticationViewController(
    std::shared_ptr<KWLRealNameViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}
KWLRealNameAuthenticationViewController::~KWLRealNameAuthenticationViewController() = default;

void KWLRealNameAuthenticationViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  const auto bounds = ui::Screen::main().bounds();
  const double W = bounds.width(), H = bounds.height();
  std::weak_ptr<KWLRealNameAuthenticationViewController> weak = sharedAs<KWLRealNameAuthenticationViewController>();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  setTitle(KWLLocalizedString("直播台实名认证"));
  kwl_addBackButtonWithAction(*this, [weak](auto) {
    auto s = weak.lock();
    if (s && s->navigationController()) s->navigationController()->popViewController(true);
  });
  isSetImage_.set(false);

  scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, W, H});
  scrollView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  scrollView_->setContentSize({W, 2 * H});
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto s = weak.lock()) s->tapAction();
  }));
  view()->addSubview(scrollView_);

  stepView_ = KWLStepView::stepView();
  inputView_ = KWLRealNameAuthenticationInputView::realNameAuthenInputView();
  imageViewContainer_ = std::make_shared<ui::View>(ui::Rect{0, 180, W, 2 * (H - 40) + 50});
  pictureButton_ = std::make_shared<ui::Button>(ui::Rect{10, 0, W - 20, W - 20});
  pictureButton_->layer().setCornerRadius(8);
  pictureButton_->setClipsToBounds(true);
  pictureButton_->setBackgroundImage(ui::Image::named("authen_add"));
  pictureButton_->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
  waterMark_ = std::make_shared<ui::ImageView>(ui::Image::named("realname_ID_watermark"));
  waterMark_->setFrame(pictureButton_->bounds());
  waterMark_->setContentMode(ui::ContentMode::ScaleToFill);
  waterMark_->setHidden(true);
  pictureButton_->addSubview(waterMark_);
  deleteButton_ = std::make_shared<KWLEnlargeButton>(ui::Rect{W - 35, 5, 20, 24});
  deleteButton_->setImage(ui::Image::named("authen_trash"));
  referenceLabel_ = greyCaption({0, pictureButton_->frame().maxY() + 15, W, 16}, 14, "请按照下图示例上传照片");
  referenceImageView_ = roundedImageView({20, referenceLabel_->frame().maxY() + 10, W - 40, W - 40}, ui::Color::redColor());
  refWaterMark_ = std::make_shared<ui::ImageView>(ui::Image::named("realname_ID_watermark"));
  refWaterMark_->setFrame(referenceImageView_->bounds());
  refWaterMark_->setHidden(true);
  referenceImageView_->addSubview(refWaterMark_);
  const double sample = (W - 25) / 2;
  referenceImageContainer_ = std::make_shared<ui::View>(ui::Rect{0, referenceLabel_->frame().maxY() + 10, W, sample + 30});
  IDCardImageView_ = roundedImageView({10, 0, sample, sample}, ui::Color::rgb255(255, 165, 0));
  passportImageView_ = roundedImageView({sample + 15, 0, sample, sample}, ui::Color::rgb255(255, 165, 0));
  IDRemindLabel_ = greyCaption({10, sample + 5, sample, 16}, 12, "身份证示例图");
  passportRemindLabel_ = greyCaption({sample + 15, sample + 5, sample, 16}, 12, "护照示例图");
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{IDCardImageView_, passportImageView_,
                                                                        IDRemindLabel_, passportRemindLabel_}) {
    referenceImageContainer_->addSubview(v);
  }
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           pictureButton_, deleteButton_, referenceLabel_, referenceImageView_, referenceImageContainer_}) {
    imageViewContainer_->addSubview(v);
  }

  nextButton_ = std::make_shared<ui::Button>(ui::Rect{15, 2 * H - 74, W - 30, 54});
  nextButton_->layer().setCornerRadius(3);
  nextButton_->setClipsToBounds(true);
  nextButton_->setBackgroundColor(inactiveColor());
  nextButton_->setTitle(KWLLocalizedString("下一步"));
  nextButton_->setTitleColor(ui::Color::whiteColor());
  nextButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(18));
  activityIndicator_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  activityIndicator_->setFrame({15, 12, 30, 30});
  activityIndicator_->setHidden(true);
  nextButton_->addSubview(activityIndicator_);

  pickerView_ = KWLCertificatePickerView::certificatePickerView();
  pickerView_->setFrame({0, scrollView_->frame().maxY(), W, 200});

  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{stepView_, inputView_, imageViewContainer_,
                                                                        nextButton_, pickerView_}) {
    scrollView_->addSubview(v);
  }

  isSetImage_.signal().subscribe([weak](bool set) {
    if (auto s = weak.lock()) s->waterMark_->setHidden(!set);
  });
  pickerView_->subject().signal().subscribe([weak](const std::shared_ptr<KWLCredentialType>& type) {
    auto s = weak.lock();
    if (!s) return;
    if (s->viewModel_) s->viewModel_->type.set(type);
    s->inputView_->setIDTypeText(type ? type->credentialDescription().value_or("") : std::string());
  });
}

void KWLRealNameAuthenticationViewController::showPicker(bool show) {
  if (show) {
    const auto& extra = viewModel_ ? viewModel_->certificateExtra : nullptr;
    KWLCertificatePickerView::Types types;
    if (extra && extra->credentialTypes()) types = *extra->credentialTypes();
    pickerView_->showPickerViewAnimation(true, types, nullptr);
  } else {
    pickerView_->hide(nullptr);
  }
}

void KWLRealNameAuthenticationViewController::tapAction() {
  inputView_->endEdit();
  pickerView_->hide(nullptr);
  inputView_->setIsShowCertificateType(false);
}

void KWLRealNameAuthenticationViewController::touchesBegan(const ui::TouchSet&) {
  if (isViewLoaded()) view()->endEditing(true);
}
