#include "settings/KWLAuthorizationButtonView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "network/KWLNetworkingManager+Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "settings/KWLSettingsSwitchCell.h"

using services::PermissionCenter;
using services::PermissionKind;
using services::PermissionStatus;

namespace {
struct KindInfo {
  PermissionKind permission;
  const char* icon;
  const char* label;
  const char* helpTitle;
  const char* helpMessage;
};

const KindInfo& info(unsigned long kind) {
  static const KindInfo kinds[] = {
      {PermissionKind::Notifications, "icon_alert_notice", "启用通知", "如何启用推送",
       "点击【去设置】，找到【通知】，打开所有权限即可"},
      {PermissionKind::Camera, "icon_alert_cam", "启用相机", "如何启用相机", "点击【去设置】，找到【相机】开启即可"},
      {PermissionKind::Microphone, "icon_alert_phone", "启用麦克风", "如何启用麦克风",
       "点击【去设置】，找到【麦克风】开启即可"},
      {PermissionKind::Location, "icon_alert_geo", "启用位置", "如何启用位置", "点击【去设置】，找到【位置】，打开权限即可"},
      {PermissionKind::AddressBook, "icon_alert_contact", "启用通讯录", "如何启用通讯录",
       "点击【去设置】，找到【通讯录】，打开权限即可"},
  };
  return kinds[(kind >= 1 && kind <= 5) ? kind - 1 : 0];
}
}  // namespace

void KWLAuthorizationButton::setHighlighted(bool highlighted) {
  ui::Button::setHighlighted(highlighted);
  if (isSelected()) return;
  setBackgroundColor(highlighted ? ui::Color::rgb255(240, 240, 240) : ui::Color::whiteColor());
}

KWLAuthorizationButtonView::KWLAuthorizationButtonView(const ui::Rect& frame, unsigned long kind)
    : ui::View(frame), type_(kind) {}

std::shared_ptr<KWLAuthorizationButtonView> KWLAuthorizationButtonView::make(ui::Point origin, unsigned long kind) {
  auto view = std::make_shared<KWLAuthorizationButtonView>(ui::Rect{origin.x, origin.y, kWidth, kHeight}, kind);
  view->build();
  return view;
}

void KWLAuthorizationButtonView::build() {
  button_ = std::make_shared<KWLAuthorizationButton>(bounds());
  button_->layer().setCornerRadius(kHeight / 2);
  button_->layer().setBorderWidth(1);
  button_->layer().setBorderColor(KWLConfig::defaultTintColor());
  button_->setClipsToBounds(true);
  button_->setAccessibilityIdentifier(std::string("authorization.") + services::permissionKindName(permissionKind()));
  std::weak_ptr<KWLAuthorizationButtonView> weak = sharedAs<KWLAuthorizationButtonView>();
  button_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->authorizationButtonAction();
  });
  addSubview(button_);
  image_ = std::make_shared<ui::ImageView>(ui::Rect{14, (kHeight - 38) / 2, 16, 38});
  image_->setContentMode(ui::ContentMode::Center);
  button_->addSubview(image_);
  label_ = std::make_shared<ui::Label>(ui::Rect{(kWidth - 120) / 2, (kHeight - 38) / 2, 120, 38});
  label_->setTextAlignment(ui::TextAlignment::Center);
  label_->setFont(KWLConfig::baseRegularFontWithSize(12));
  label_->setText(KWLLocalizedString(info(type_).label));
  button_->addSubview(label_);
  updateButtonSelected(isGranted());
}

PermissionKind KWLAuthorizationButtonView::permissionKind() const { return info(type_).permission; }

bool KWLAuthorizationButtonView::isGranted() const { return PermissionCenter::shared()->isGranted(permissionKind()); }

void KWLAuthorizationButtonView::updateButtonSelected(bool granted) {
  button_->setSelected(granted);
  button_->setUserInteractionEnabled(!granted);
  image_->setImage(ui::Image::named(granted ? "icon_check" : info(type_).icon));
  label_->setTextColor(granted ? ui::Color::whiteColor() : KWLConfig::defaultTintColor());
  button_->setBackgroundColor(granted ? KWLConfig::defaultTintColor() : ui::Color::whiteColor());
}

void KWLAuthorizationButtonView::authorizationButtonAction() {
  if (auto d = delegate_.lock()) d->authorizationViewButtonClicked(*this);
  auto center = PermissionCenter::shared();
  const PermissionStatus status = center->status(permissionKind());
  if (status != PermissionStatus::NotDetermined) return showHelp();
  if (type_ == 1) {
    // The system asks; its answer reaches the application delegate, which refreshes the panel.
    KWLNetworkingManagerSession::registerForRemoteNotificationWithUser(KWLUtility::currentUser());
  }
  if (type_ == 4) button_->setUserInteractionEnabled(false);
  std::weak_ptr<KWLAuthorizationButtonView> weak = sharedAs<KWLAuthorizationButtonView>();
  center->requestAccess(permissionKind(), [weak](PermissionStatus answer) {
    auto self = weak.lock();
    if (!self) return;
    if (!services::isGrantedStatus(answer)) {
      if (self->type_ == 4) self->button_->setUserInteractionEnabled(true);
      return;
    }
    self->updateButtonSelected(true);
    if (auto d = self->delegate_.lock()) d->authorizationGranted(self->type_);
  });
}

void KWLAuthorizationButtonView::showHelp() {
  std::weak_ptr<ui::AlertViewDelegate> delegate = sharedAs<KWLAuthorizationButtonView>();
  helpAlert_ = ui::AlertView::alert(KWLLocalizedString(info(type_).helpTitle), KWLLocalizedString(info(type_).helpMessage),
                                    delegate, KWLLocalizedString("取消"), {KWLLocalizedString("去设置")});
  helpAlert_->show();
}

void KWLAuthorizationButtonView::clickedButtonAtIndex(ui::AlertView& alert, long index) {
  if (&alert != helpAlert_.get() || index != 1) return;
  if (type_ == 1) {
    if (auto d = delegate_.lock()) d->hideView();
  }
  ui::Application::shared().openURL(KWLOpenSettingsURLString);
}
