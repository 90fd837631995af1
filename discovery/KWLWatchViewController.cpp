/*
 * Sets up the Watch tab in two stages. The constructor fills the tab item and starts listening for
 * notifications, so the counters run before any view exists; viewDidLoad later builds the centred
 * label and the message button. Notification handlers and views share the unread count and the
 * button pointer.
 */
#include "discovery/KWLWatchViewController.h"

#include "platform/foundation/Json.h"

#include "app/models/KWLRemoteNotificationUserInfo.h"
#include "app/core/KWLSelectImageManager.h"
#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "chat/KWLEaseSDKHelper.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarItem.h"

KWLWatchViewController::KWLWatchViewController() {
  auto& item = tabBarItem();
  item.setTitle(KWLLocalizedString("Watch"));
  item.setImage(ui::Image::named(KWLSelectImageManager::selectImageWithImage("tabbar_tv_normal")));
  item.setSelectedImage(ui::Image::named(KWLSelectImageManager::selectImageWithImage("tabbar_tv_selected")));
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLTabBarItemClickedNotification, [this](const foundation::Notification& n) {
    // The default of -1 keeps a notification without an index from passing for tab 0, the one
    // counted here.
    if (n.userInfo().is_object() && n.userInfo().value("index", -1) == 0) ++reselects_;
  }));
  observers_.push_back(center.addObserver(KWLMessageNumberNotification, [this](const foundation::Notification& n) {
    // A notification without a dictionary or without a count resets the number to 0.
    unread_ = n.userInfo().is_object() ? n.userInfo().value("count", 0) : 0;
    // The button is null until viewDidLoad has run, hence the check. Zero gives an empty title
    // instead of a "0".
    if (messageButton_) messageButton_->setTitle(unread_ > 0 ? std::to_string(unread_) : std::string());
  }));
  observers_.push_back(
      center.addObserver(KWLShowConversationListNotification, [this](auto&) { ++conversationListOpens_; }));
}

void KWLWatchViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("Watch"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto empty = std::make_shared<ui::Label>(ui::Rect{16, 200, view()->bounds().width() - 32, 30});
  empty->setTextAlignment(ui::TextAlignment::Center);
  empty->setFont(KWLConfig::baseRegularFontWithSize(14));
  empty->setTextColor(KWLConfig::defaultGrayColor());
  empty->setText(KWLLocalizedString("Watch"));
  view()->addSubview(empty);
  messageButton_ = std::make_shared<ui::Button>(ui::Rect{view()->bounds().width() - 54, 24, 44, 30});
  messageButton_->setTitleColor(KWLConfig::defaultRedColor());
  view()->addSubview(messageButton_);
}
