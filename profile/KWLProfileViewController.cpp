#include "profile/KWLProfileViewController.h"

#include "app/core/KWLSelectImageManager.h"
#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarItem.h"
#include "settings/KWLSettingsViewController.h"

KWLProfileViewController::KWLProfileViewController() {
  auto& item = tabBarItem();
  item.setTitle(KWLLocalizedString("直播台"));
  item.setImage(ui::Image::named(KWLSelectImageManager::selectImageWithImage("tabbar_profile_normal")));
  item.setSelectedImage(ui::Image::named(KWLSelectImageManager::selectImageWithImage("tabbar_profile_selected")));
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLTabBarItemClickedNotification, [this](const foundation::Notification& n) {
    if (n.userInfo().is_object() && n.userInfo().value("index", -1) == 2) reloadRows();
  }));
  observers_.push_back(center.addObserver(KWLHaveNewFollowerNotification, [this](auto&) { reloadRows(); }));
  // A new app language: the tab's texts follow at once.
  observers_.push_back(center.addObserver(KWLChangeLanguageNotification, [this](auto&) {
    tabBarItem().setTitle(KWLLocalizedString("直播台"));
    if (isViewLoaded()) setTitle(KWLLocalizedString("直播台"));
    if (settingsRow_) settingsRow_->setTitle(KWLLocalizedString("设置"));
  }));
}

void KWLProfileViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("直播台"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto name = std::make_shared<ui::Label>(ui::Rect{16, 90, view()->bounds().width() - 32, 30});
  name->setTextAlignment(ui::TextAlignment::Center);
  name->setFont(KWLConfig::baseMediumFontWithSize(17));
  name->setTextColor(KWLConfig::defaultBlackColor());
  name->setText(KWLUtility::currentUserName().value_or(""));
  name->setAccessibilityIdentifier("profileName");
  view()->addSubview(name);

  auto settings = settingsRow_ = std::make_shared<ui::Button>(ui::Rect{0, 140, view()->bounds().width(), 44});
  settings->setBackgroundColor(ui::Color::whiteColor());
  settings->setTitle(KWLLocalizedString("设置"));
  settings->setTitleColor(KWLConfig::liveTitleColor());
  settings->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(14));
  settings->setAccessibilityIdentifier("profileSettingsRow");
  std::weak_ptr<KWLProfileViewController> weak = std::static_pointer_cast<KWLProfileViewController>(shared_from_this());
  settings->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->showSettings();
  });
  view()->addSubview(settings);
}

void KWLProfileViewController::showSettings() {
  auto screen = std::make_shared<KWLSettingsViewController>();
  screen->setUser(KWLUtility::currentUser());
  screen->setHidesBottomBarWhenPushed(true);
  if (navigationController()) navigationController()->pushViewController(screen, true);
}

void KWLProfileViewController::reloadRows() { ++reloads_; }
