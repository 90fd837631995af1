#include "player/KWLPlayerViewController.h"

#include "app/core/KWLShellHooks.h"
#include "app/models/KWLBroadcast.h"
#include "app/core/KWLPreferences.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"

KWLPlayerViewController::KWLPlayerViewController(std::shared_ptr<KWLBroadcast> broadcast, unsigned long loopType)
    : broadcast_(std::move(broadcast)), loopType_(loopType) {}

KWLPlayerViewController::KWLPlayerViewController(std::int64_t broadcastID, unsigned long loopType)
    : requestedID_(broadcastID), loopType_(loopType) {}

std::optional<std::int64_t> KWLPlayerViewController::broadcastID() const {
  if (broadcast_ && broadcast_->broadcastID()) return broadcast_->broadcastID();
  return requestedID_;
}

void KWLPlayerViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::blackColor());
  auto title = std::make_shared<ui::Label>(ui::Rect{16, 300, view()->bounds().width() - 32, 30});
  title->setTextAlignment(ui::TextAlignment::Center);
  title->setTextColor(ui::Color::whiteColor());
  if (broadcast_ && broadcast_->broadcastName()) title->setText(*broadcast_->broadcastName());
  view()->addSubview(title);
}

void KWLPlayerViewController::close() {
  auto& preferences = KWLPreferences::sharedInstance();
  if (foundation::UserDefaults::standard().boolean(KWLThumbUpUsEnableKey) && !preferences.broadcastFirstShow()) {
    preferences.setBroadcastFirstShow(true);
    foundation::NotificationCenter::defaultCenter().post(KWLGoThumbUpUsNotification);
  }
  KWLShellHooks::dismissAllVideoPlayers(nullptr);
}
