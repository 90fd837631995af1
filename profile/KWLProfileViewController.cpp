#include "profile/KWLProfileViewController.h"

#include "app/models/KWLRemoteNotificationUserInfo.h"
#include "app/core/KWLSelectImageManager.h"
#include "app/core/KWLTabBarNotifications.h"
#include "app/models/KWLUser.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarItem.h"
#include "platform/foundation/Json.h"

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
}

void KWLProfileViewController::reloadRows() { ++reloads_; }
