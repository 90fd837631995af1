#include "account/KWLVIPAuthenticationCells.h"

#include "account/KWLAuthMedia.h"
#include "account/KWLVIPAuthenticationViewModel.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "app/ui/UIView+KWLAdditions.h"
#include "models/account/KWLVIP.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
const ui::Color kHintTextColor = ui::Color::rgb255(64, 64, 64);
}

KWLVIPAuthenticationSectionHeader::KWLVIPAuthenticationSectionHeader()
    : ui::TableViewHeaderFooterView(kReuseIdentifier), titleLabel_(std::make_shared<ui::Label>()) {
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(13));
  titleLabel_->setTextColor(ui::Color::rgb255(102, 102, 102));
  contentView().addSubview(titleLabel_);
}

void KWLVIPAuthenticationSectionHeader::layoutSubviews() {
  ui::TableViewHeaderFooterView::layoutSubviews();
  const auto b = contentView().bounds();
  titleLabel_->setFrame({10, 0, b.width() - 20, b.height()});
}

KWLVIPAuthenticationHintCell::KWLVIPAuthenticationHintCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier), titleLabel_(std::make_shared<ui::Label>()) {
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  titleLabel_->setTextColor(kHintTextColor);
  contentView().addSubview(titleLabel_);
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void KWLVIPAuthenticationHintCell::setControllerViewModel(std::shared_ptr<KWLVIPAuthenticationViewModel> viewModel) {
  if (!viewModel) return;
  const auto status = viewModel->VIPStatus();
  if (status != 1 && status != 2) return;
  titleLabel_->setTextColor(kHintTextColor);
  contentView().setBackgroundColor(status == 1 ? ui::Color::rgb255(183, 183, 183) : ui::Color::rgb255(182, 243, 175));
  titleLabel_->setText(viewModel->VIPStatusDescription.get().value_or(""));
}

void KWLVIPAuthenticationHintCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  titleLabel_->setFrame({10, 0, b.width() - 20, b.height()});
}

KWLVIPAuthenticationBriefCell::KWLVIPAuthenticationBriefCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier), titleLabel_(std::make_shared<ui::Label>()) {
  titleLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  titleLabel_->setTextColor(KWLConfig::defaultBlackColor());
  contentView().addSubview(titleLabel_);
  setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
}

void KWLVIPAuthenticationBriefCell::setControllerViewModel(std::shared_ptr<KWLVIPAuthenticationViewModel> viewModel) {
  observation_.reset();
  if (!viewModel) return;
  std::weak_ptr<ui::Label> label = titleLabel_;
  observation_ = viewModel->VIPBio.signal().subscribe([label](const std::optional<std::string>& bio) {
    auto l = label.lock();
    if (!l) return;
    const bool blank = !bio || kwl_trim(*bio).empty();
    l->setText(blank ? KWLLocalizedString("请填写个人简介") : *bio);
  });
}

void KWLVIPAuthenticationBriefCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  observation_.reset();
}

void KWLVIPAuthenticationBriefCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  titleLabel_->setFrame({10, 0, b.width() - 20, b.height()});
}

KWLVIPAuthenticationPictureCell::KWLVIPAuthenticationPictureCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier),
      pictureButton_(std::make_shared<ui::Button>()),
      trashButton_(std::make_shared<ui::Button>()) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  kwl_addCornorWithRadius(*pictureButton_, 8, ui::Color::clearColor(), 0);
  pictureButton_->setBackgroundImage(kwl_authAddImage(), ui::ControlStates::Normal);
  pictureButton_->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
  trashButton_->setImage(ui::Image::named("authen_trash"), ui::ControlStates::Normal);
  contentView().addSubview(pictureButton_);
  contentView().addSubview(trashButton_);
  pictureButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (onPicture) onPicture();
  });
  trashButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (onTrash) onTrash();
  });
}

void KWLVIPAuthenticationPictureCell::setMedia(std::shared_ptr<KWLMedia> media) {
  media_ = std::move(media);
  if (auto image = kwl_authImage(media_)) {
    pictureButton_->setBackgroundImage(image, ui::ControlStates::Normal);
    return;
  }
  const auto placeholder = ui::Image::named("authen_add");
  if (auto url = kwl_authImageURL(media_)) {
    pictureButton_->setBackgroundImageWithURL(*url, ui::ControlStates::Normal, placeholder);
  } else {
    pictureButton_->setBackgroundImage(placeholder, ui::ControlStates::Normal);
  }
}

void KWLVIPAuthenticationPictureCell::setHideTrashButton(bool hide) {
  hideTrash_ = hide;
  trashButton_->setHidden(hide);
}

void KWLVIPAuthenticationPictureCell::setControllerViewModel(std::shared_ptr<KWLVIPAuthenticationViewModel> viewModel) {
  observation_.reset();
  if (!viewModel) return;
  std::weak_ptr<ui::Button> picture = pictureButton_, trash = trashButton_;
  observation_ = viewModel->uploading.signal().subscribe([picture, trash](bool uploading) {
    if (auto p = picture.lock()) p->setEnabled(!uploading);
    if (auto t = trash.lock()) t->setEnabled(!uploading);
  });
}

void KWLVIPAuthenticationPictureCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  observation_.reset();
  onPicture = nullptr;
  onTrash = nullptr;
}

void KWLVIPAuthenticationPictureCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto b = contentView().bounds();
  pictureButton_->setFrame({10, 5, b.width() - 20, b.height() - 10});
  trashButton_->setFrame({b.width() - 10 - 44, 5, 44, 44});
}

KWLVIPAuthenticationFooter::KWLVIPAuthenticationFooter()
    : submitButton_(std::make_shared<ui::Button>()),
      indicator_(std::make_shared<ui::ActivityIndicator>()),
      tipLabel_(std::make_shared<ui::Label>()) {
  tipLabel_->setText(KWLLocalizedString("您最多可以添加3张照片"));
  tipLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  tipLabel_->setTextColor(ui::Color::rgb255(131, 131, 131));
  submitButton_->setTitle(KWLLocalizedString("提交"), ui::ControlStates::Normal);
  submitButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStates::Normal);
  submitButton_->setBackgroundImage(kwl_createImageWithColor(ui::Color::rgb255(255, 83, 83)), ui::ControlStates::Normal);
  submitButton_->setBackgroundImage(kwl_createImageWithColor(ui::Color::rgb255(131, 131, 131)),
                                    ui::ControlStates::Disabled);
  kwl_addCornorWithRadius(*submitButton_, 3, ui::Color::clearColor(), 0);
  addSubview(tipLabel_);
  addSubview(submitButton_);
  addSubview(indicator_);
}

void KWLVIPAuthenticationFooter::layoutSubviews() {
  ui::View::layoutSubviews();
  const auto b = bounds();
  tipLabel_->setFrame({10, 8, b.width() - 20, 20});
  submitButton_->setFrame({10, 40, b.width() - 20, 44});
  indicator_->setFrame({b.width() / 2 - 10, 52, 20, 20});
}
