/*
 * Runs the application's root: two real tabs, a record button over an empty middle one, and the
 * player or broadcaster presented above them. Loading builds the tabs, then registers observers;
 * appearing starts the heartbeat and disappearing stops it. A tap on the record button passes a
 * permission check, then a refresh of the verification state, whose gate decides which screen or
 * message follows. Player requests meet in presentPlayer, where player_ records the current one
 * and pendingPlayer_ the one still waiting for a free screen.
 */
#include "shell/KWLTabBarViewController.h"

#include "platform/foundation/Json.h"

#include "account/KWLAuthManager.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLSelectImageManager.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "app/ui/KWLConfig.h"
#include "broadcast/KWLBroadcastViewController.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "chat/KWLEaseSDKHelper.h"
#include "discovery/feeds/KWLWatchViewController.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/app/KWLBroadcast.h"
#include "network/KWLNetworkingManager.h"
#include "network/KWLPing.h"
#include "photos/KWLPhotoTabBarController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/services/AdTrackingClient.h"
#include "platform/services/PermissionCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TopBarMessage.h"
#include "player/KWLPlayerViewController.h"
#include "profile/KWLContactsManager.h"
#include "profile/KWLProfileViewController.h"
#include "settings/KWLAuthorizationView.h"
#include "settings/KWLLocationManager.h"

namespace {
// Shared by the whole process, so replacing a hook affects whichever tab bar is in use.
struct GateHooks {
  KWLTabBarViewController::AuthenticationRefresher refresher;
  KWLTabBarViewController::VerificationScreens screens;
};
GateHooks& gateHooks() {
  // Deliberately not destroyed, so the hooks stay usable while other statics are torn down at
  // exit.
  static auto* hooks = new GateHooks();
  return *hooks;
}

// Refreshes the verification state held by KWLAuthManager and reads the gate from it.
void refreshAuthentication(std::function<void(const KWLBroadcastGate&)> success,
                           std::function<void(const net::HttpError&)> failure) {
  KWLAuthManager::sharedInstance().refreshAuthentication(
      [success = std::move(success)](const std::shared_ptr<KWLAccAuthenticationModel>& authentication) {
        // A gate made this way has no bindings, so the video certificate screen receives a null
        // value on this route.
        success(KWLBroadcastGate::fromAuthentication(authentication));
      },
      std::move(failure));
}

// An empty image: the bar draws no background and no shadow line of its own.
std::shared_ptr<const ui::Image> emptyImage() { return ui::Image::withColor(ui::Color::clearColor()); }
}  // namespace

void KWLTabBarViewController::setAuthenticationRefresher(AuthenticationRefresher refresher) {
  // An empty function brings back the built-in refresh, because checkBroadcastPermission falls
  // back to it.
  gateHooks().refresher = std::move(refresher);
}

void KWLTabBarViewController::setVerificationScreens(VerificationScreens screens) {
  gateHooks().screens = std::move(screens);
}

const KWLTabBarViewController::VerificationScreens& KWLTabBarViewController::verificationScreens() {
  return gateHooks().screens;
}

KWLTabBarViewController::KWLTabBarViewController() = default;

KWLTabBarViewController::~KWLTabBarViewController() {
  // Observers go first, so no notification reaches the object while the rest is taken down.
  observers_.clear();
  if (heartBeatTimer_) heartBeatTimer_->invalidate();
  KWLLocationManager::shareInstance().stopUpdatingLocation();
}

std::shared_ptr<KWLTabBarViewController> KWLTabBarViewController::self() {
  // Needs an owning shared_ptr, so it cannot be used in the constructor; the setup that hands out
  // weak pointers therefore waits for viewDidLoad.
  return std::static_pointer_cast<KWLTabBarViewController>(shared_from_this());
}

void KWLTabBarViewController::viewDidLoad() {
  ui::TabBarController::viewDidLoad();
  setDelegate(self());
  tabBar().setTranslucent(false);
  enableBroadcastNotification_ = true;
  // The first tab counts as already selected, so a first tap on it is treated as a repeated one.
  lastSelectedIndex_ = 0;
  // Comes before the observers are registered, so a rating notification finds the count already
  // raised and the flag cleared.
  prepareAppThumbUpData();
  buildTabs();
  registerObservers();
  KWLUtility::setLoginViewState(false);
  services::AdTrackingClient::shared()->customEvent(1);
  // The ping gets its own serial queue, so it does not hold up the main queue; the member keeps
  // that queue alive.
  pingQueue_ = std::make_unique<foundation::SerialQueue>("com.qtx.qtx.ping");
  pingQueue_->async([] { KWLPing::shareInstance().ping(); });
  auto& preferences = KWLPreferences::sharedInstance();
  // Zero counts as unset. A value already stored is left alone.
  if (preferences.kFirstPlayKey() == 0) preferences.setKFirstPlayKey(4);
  if (!KWLAuthorizationView::checkAuthorizationInfo(3)) KWLLocationManager::shareInstance().startUpdatingLocation();
  if (services::PermissionCenter::shared()->isGranted(services::PermissionKind::AddressBook)) {
    KWLContactsManager::sharedInstance().uploadContacts();
  }
  KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
  showAppUpdateAlertIfNeeded();
}

void KWLTabBarViewController::buildTabs() {
  auto watch = std::make_shared<KWLBaseNavigationController>(std::make_shared<KWLWatchViewController>());
  // An empty controller keeps the middle slot free for the record button, which makes the indices
  // 0 for watch and 2 for profile.
  auto placeholder = std::make_shared<ui::ViewController>();
  auto profile = std::make_shared<KWLBaseNavigationController>(std::make_shared<KWLProfileViewController>());
  // The bar's children are the navigation controllers, so they need their root screens' items. The
  // copy comes before the styling below, which would otherwise be overwritten.
  watch->tabBarItem() = watch->topViewController()->tabBarItem();
  profile->tabBarItem() = profile->topViewController()->tabBarItem();
  // The tab items' appearance (the platform has no global one for them).
  for (auto* item : {&watch->tabBarItem(), &profile->tabBarItem()}) {
    item->setTitleColor(KWLConfig::tabBarItemTitleSelectedColor(), true);
    item->setTitleColor(KWLConfig::tabBarItemTitleNormalColor(), false);
    item->setTitleFont(KWLConfig::baseFontWithSize(9, KWLConfig::fontWeight("Regular")));
    item->setTitlePositionAdjustment({0, -3});
  }
  setViewControllers({watch, placeholder, profile}, false);

  auto& bar = tabBar();
  bar.setBarTintColor(KWLConfig::tabBarTintColor());
  bar.setShadowImage(emptyImage());
  bar.setBackgroundImage(emptyImage());
  const double W = ui::Screen::main().bounds().width();
  // Replaces the shadow line that the empty image removes.
  auto line = std::make_shared<ui::View>(ui::Rect{0, 0, W, 0.5});
  line->setBackgroundColor(KWLConfig::divideLineColor());
  bar.addSubview(line);
  // Spans the middle third: with W = 375, x is (375 - 125) / 2 = 125 and the width is 125.
  auto cover = std::make_shared<ui::View>(ui::Rect{(W - W / 3) / 2, 0, W / 3, 49});
  cover->setBackgroundColor(ui::Color::clearColor());
  bar.addSubview(cover);
  recordButton_ = std::make_shared<ui::Button>(ui::Rect{(W - W / 3) / 2, KWLConfig::tabBarMiddleItemOffsetY(), W / 3, 49});
  auto image = ui::Image::named(KWLSelectImageManager::selectImageWithImage("tabbar_record_btn_normal"));
  recordButton_->setImage(image, ui::ControlStates::Normal);
  // The same image for both states keeps the button from changing while pressed.
  recordButton_->setImage(image, ui::ControlStates::Highlighted);
  recordButton_->setAccessibilityIdentifier("recordButton");
  std::weak_ptr<KWLTabBarViewController> weak = self();
  recordButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->broadcastButtonClicked();
  });
  // Added after the cover so that it lies in front and receives the touches.
  bar.addSubview(recordButton_);
}

void KWLTabBarViewController::registerObservers() {
  auto& center = foundation::NotificationCenter::defaultCenter();
  std::weak_ptr<KWLTabBarViewController> weak = self();
  // Ties an observation to this object's life through observers_. The handler holds a weak
  // pointer, because a strong one would be owned by the very object it keeps alive.
  auto on = [&](const char* name, std::function<void(KWLTabBarViewController&)> f) {
    observers_.push_back(center.addObserver(name, [weak, f](const foundation::Notification&) {
      if (auto s = weak.lock()) f(*s);
    }));
  };
  on(KWLGoThumbUpUsNotification, [](auto& s) { s.showAppThumbUpAlertIfNeeded(); });
  // This pair stops the beats in the background and sends one at once on return.
  on(ui::kApplicationDidBecomeActiveNotification, [](auto& s) { s.startHeartBeat(); });
  on(ui::kApplicationDidEnterBackgroundNotification, [](auto& s) { s.stopHeartBeat(); });
  on(KWLEaseLoginFromOtherDevice, [](auto& s) {
    ui::TopBarMessage::show(*s.view(), KWLLocalizedString("此账号在其他设备登陆，新消息将只会显示在新设备上"));
  });
}

void KWLTabBarViewController::viewDidAppear(bool animated) {
  ui::TabBarController::viewDidAppear(animated);
  if (pendingPlayer_) {
    // A dismissal that another screen started has ended; the waiting player covers the tab
    // bar again at once (after this appearance has finished).
    std::weak_ptr<KWLTabBarViewController> weak = self();
    foundation::mainQueue().async([weak] {
      // Presenting may still fail because another screen is up or nothing waits any longer. The
      // heartbeat starts only if the tab bar is then really uncovered.
      if (auto s = weak.lock(); s && !s->presentPendingPlayer() && !s->presentedViewController()) s->startHeartBeat();
    });
    // Leaves out the permission prompt and the immediate heartbeat, since the player is about to
    // cover the tab bar.
    return;
  }
  showAuthorizationView();
  startHeartBeat();
}

void KWLTabBarViewController::viewWillDisappear(bool animated) {
  ui::TabBarController::viewWillDisappear(animated);
  stopHeartBeat();
}

void KWLTabBarViewController::didSelectViewController(ui::TabBarController&, ui::ViewController&) {
  const long index = static_cast<long>(selectedIndex());
  // Posts only for a tap on the tab already selected: going from 0 to 2 posts nothing, tapping 2
  // again posts index 2.
  if (lastSelectedIndex_ == index) {
    foundation::NotificationCenter::defaultCenter().post(KWLTabBarItemClickedNotification, nullptr,
                                                         foundation::Value{{"index", index}});
  }
  lastSelectedIndex_ = index;
}

void KWLTabBarViewController::showTopMessage(const std::string& text, double offset) {
  ui::TopBarMessageOptions options;
  options.offsetY = offset;
  ui::TopBarMessage::show(*view(), text, options);
}

// ---- Presentation.

void KWLTabBarViewController::showPlayerViewControllerWithBroadcast(std::shared_ptr<KWLBroadcast> broadcast,
                                                                    unsigned long loopType) {
  if (!broadcast) return;
  // The id is tested for presence first, because two empty optionals compare equal and would make
  // an unknown broadcast look like the one playing.
  if (player_ && player_->broadcastID() && player_->broadcastID() == broadcast->broadcastID()) return;
  presentPlayer(std::make_shared<KWLPlayerViewController>(std::move(broadcast), loopType));
}

void KWLTabBarViewController::showPlayerViewControllerWithBroadcastByID(std::int64_t broadcastID,
                                                                        unsigned long loopType) {
  // No presence test is needed here: an empty optional does not equal a number.
  if (player_ && player_->broadcastID() == broadcastID) return;
  presentPlayer(std::make_shared<KWLPlayerViewController>(broadcastID, loopType));
}

void KWLTabBarViewController::presentPlayer(std::shared_ptr<KWLPlayerViewController> player) {
  foundation::NotificationCenter::defaultCenter().post(KWLPlayerStartNotification);
  // The toolkit refuses a presentation while a dismissal runs: the new player goes up once
  // the old screen is gone, from our dismissal's completion or, when someone else's
  // dismissal was already running, when the tab bar appears again.
  std::weak_ptr<KWLTabBarViewController> weak = self();
  dismissAllVideoPlayerCompletion([weak] {
    if (auto s = weak.lock()) s->presentPendingPlayer();
  });
  // Must follow the dismissal call, which clears both members. If its completion ran at once, it
  // found nothing waiting, and the direct call below presents the player; if it runs later, it
  // finds the one stored here.
  player_ = player;
  pendingPlayer_ = std::move(player);
  presentPendingPlayer();
}

bool KWLTabBarViewController::presentPendingPlayer() {
  // While another screen is up the player stays pending, so a later completion or appearance can
  // try again.
  if (!pendingPlayer_ || presentedViewController()) return false;
  auto player = std::move(pendingPlayer_);
  pendingPlayer_.reset();
  // Presents just the player on record; one that no longer matches player_ is dropped.
  if (player != player_) return false;
  presentViewController(std::make_shared<KWLBaseNavigationController>(player), true);
  return true;
}

void KWLTabBarViewController::dismissAllVideoPlayerCompletion(std::function<void()> completion) {
  // Cleared first, so that a completion that runs at once (nothing to dismiss) and presents
  // the next screen keeps its record.
  player_.reset();
  broadcaster_.reset();
  pendingPlayer_.reset();
  dismissViewController(true, std::move(completion));
}

void KWLTabBarViewController::showBroadcastViewControllerWithSelectedChatGroupArray(
    std::optional<std::vector<std::shared_ptr<KWLChatGroup>>> groups) {
  auto controller = std::make_shared<KWLBroadcastViewController>(std::make_shared<KWLBroadcastViewModel>());
  // Recorded so that a push banner can be placed over the broadcaster while it covers the tab bar.
  broadcaster_ = controller;
  controller->setChatGroupArray(std::move(groups));
  presentViewController(std::make_shared<KWLBaseNavigationController>(controller), true);
}

void KWLTabBarViewController::showPlayerViewControllerWhenReceiveRemoteNotificationWithBroadcast(
    std::shared_ptr<KWLBroadcast> broadcast) {
  // The title is the banner's text, so a broadcast without one shows nothing.
  if (!broadcast || !broadcast->remoteNotificationTitle()) return;
  const std::string title = *broadcast->remoteNotificationTitle();
  // The player is preferred, then the broadcaster. The banner must go on the covering screen, as
  // the tab bar's own view is hidden beneath it.
  std::shared_ptr<ui::ViewController> presented = player_;
  if (!presented) presented = broadcaster_;
  std::weak_ptr<KWLTabBarViewController> weak = self();
  ui::TopBarMessageOptions options;
  if (presented && enableBroadcastNotification_) {
    options.offsetY = 20;
    options.tapHandler = [weak, broadcast] {
      if (auto s = weak.lock()) {
        // Clears player_ before the next call, whose test for the same broadcast would otherwise
        // ignore a tap on a banner for the one already playing.
        s->dismissAllVideoPlayerCompletion(nullptr);
        s->showPlayerViewControllerWithBroadcast(broadcast, 0);
      }
    };
    ui::TopBarMessage::show(*presented->view(), title, options);
    return;
  }
  options.offsetY = 64;
  options.tapHandler = [weak, broadcast] {
    if (auto s = weak.lock()) s->showPlayerViewControllerWithBroadcast(broadcast, 0);
  };
  ui::TopBarMessage::show(*view(), title, options);
}

void KWLTabBarViewController::showBroadcastSelectVCWithType(long type) {
  // 1 opens the broadcaster without chat groups; other values open the photo screen.
  if (type == 1) {
    showBroadcastViewControllerWithSelectedChatGroupArray(std::nullopt);
    return;
  }
  presentViewController(std::make_shared<KWLPhotoTabBarController>(1), true);
}

// ---- Record button.

void KWLTabBarViewController::broadcastButtonClicked() {
  // The tap ends with the permission view and no continuation is passed, so recording needs
  // another tap.
  if (KWLAuthorizationView::checkAuthorizationInfo(4)) {
    KWLAuthorizationView::showAuthorizationViewWithType(4, nullptr);
    return;
  }
  checkBroadcastPermission();
}

void KWLTabBarViewController::checkBroadcastPermission() {
  std::weak_ptr<KWLTabBarViewController> weak = self();
  // Chosen at each tap and held as a copy, so replacing the hook takes effect from the next tap
  // on.
  auto refresher = gateHooks().refresher ? gateHooks().refresher : AuthenticationRefresher(&refreshAuthentication);
  refresher(
      [weak](const KWLBroadcastGate& gate) {
        // The reply can arrive after the tab bar has been replaced; nothing is shown then.
        auto s = weak.lock();
        if (!s) return;
        switch (gate.decide()) {
          case KWLBroadcastGateAction::OpenBroadcaster:
            s->showBroadcastViewControllerWithSelectedChatGroupArray(std::nullopt);
            break;
          case KWLBroadcastGateAction::RealNamePrompt:
            s->showRealNameAlertView(gate);
            break;
          case KWLBroadcastGateAction::WaitingMessage:
            s->showTopMessage(KWLLocalizedString("正在审核，请耐心等待"), 64);
            break;
          case KWLBroadcastGateAction::VideoCertificate:
            s->goVedioCertificate(gate);
            break;
          // No rule matched, so the tap has no visible result.
          case KWLBroadcastGateAction::Unknown:
            break;
        }
      },
      [weak](const net::HttpError& error) {
        // A failed refresh shows its message and opens nothing: without a gate the broadcaster
        // stays closed.
        if (auto s = weak.lock()) s->showTopMessage(KWLNetworkingManager::errorMessage(error), 20);
      });
}

void KWLTabBarViewController::showRealNameAlertView(const KWLBroadcastGate& gate) {
  auto alert = ui::AlertView::alert("", KWLLocalizedString("直播，需进行实名认证"), {}, KWLLocalizedString("取消"),
                                    {KWLLocalizedString("去认证")});
  std::weak_ptr<KWLTabBarViewController> weak = self();
  // Takes the authentication by value, because the gate reference need not outlive this call while
  // the alert waits for an answer.
  alert->onClick = [weak, authentication = gate.authentication](ui::AlertView& a, long index) {
    auto s = weak.lock();
    if (!s || index == a.cancelButtonIndex()) return;
    std::shared_ptr<ui::ViewController> screen;
    // A hook that is not set and one that returns null both leave screen empty and lead to the
    // same message.
    if (gateHooks().screens.realName) {
      // Runs after the screen reports a submission, possibly much later, so it looks the tab bar
      // up again instead of holding it.
      screen = gateHooks().screens.realName(authentication, [weak] {
        if (auto t = weak.lock()) t->showTopMessage(KWLLocalizedString("提交成功，正在审核"), 64);
      });
    }
    if (!screen) {
      s->showTopMessage(KWLLocalizedString("实名认证暂不可用"), 64);
      return;
    }
    s->presentViewController(std::make_shared<KWLBaseNavigationController>(screen), true);
  };
  alert->show();
}

void KWLTabBarViewController::goVedioCertificate(const KWLBroadcastGate& gate) {
  std::shared_ptr<ui::ViewController> screen;
  if (gateHooks().screens.videoCertificate) {
    // Bindings exist only for a gate read from the server's data; otherwise the screen gets a null
    // value and must cope with it.
    screen = gateHooks().screens.videoCertificate(gate.bindings ? *gate.bindings : foundation::Value());
  }
  if (!screen) {
    showTopMessage(KWLLocalizedString("视频认证暂不可用"), 64);
    return;
  }
  // Presented as it is, without the navigation controller that the real-name screen is wrapped in.
  presentViewController(screen, true);
}
