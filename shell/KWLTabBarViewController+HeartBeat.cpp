// The root tab bar's global heartbeat and launch prompts.
#include "platform/foundation/Json.h"

#include <algorithm>

#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSURL+KWLAdditions.h"
#include "models/settings/KWLUpdateInfo.h"
#include "network/KWLNetworkingManager+Session.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "settings/KWLAuthorizationView.h"
#include "settings/KWLLocationManager.h"
#include "shell/KWLTabBarViewController.h"

namespace {
// Belongs to the process and not to a tab bar, so a root made later in the same run does not
// prompt again.
bool permissionPromptRan = false;

std::string buildVersion() { return KWLInfoPlistManager::sharedInstance().text("CFBundleVersion").value_or("1"); }
std::string shortVersion() {
  return KWLInfoPlistManager::sharedInstance().text("CFBundleShortVersionString").value_or("0.1.0");
}
bool contains(const std::vector<std::int64_t>& set, std::int64_t n) {
  return std::find(set.begin(), set.end(), n) != set.end();
}
// The stored update information, when it says a new version is available.
std::shared_ptr<KWLUpdateInfo> availableUpdate() {
  // Null covers three cases: nothing stored, an archive that does not decode, and a flag that is
  // absent or false. It is decoded anew on each call, so callers see what is stored at that
  // moment.
  auto archive = KWLPreferences::sharedInstance().updateInfo();
  auto info = archive ? KWLUpdateInfo::initWithCoder(*archive) : nullptr;
  if (!info || !info->isNewVersionAvailable().value_or(false)) return nullptr;
  return info;
}
}  // namespace

void KWLTabBarViewController::resetProcessStateForTesting() { permissionPromptRan = false; }

void KWLTabBarViewController::startHeartBeat() {
  // Both the tab bar's appearance and the application becoming active start the heartbeat;
  // stopping first keeps a second timer from running beside the first.
  stopHeartBeat();
  std::weak_ptr<KWLTabBarViewController> weak = self();
  heartBeatTimer_ = foundation::Timer::scheduled(foundation::seconds(kHeartBeatSeconds), true, [weak](foundation::Timer&) {
    if (auto s = weak.lock()) s->heartBeat();
  });
  // Sends the first beat at once instead of after a whole interval.
  heartBeatTimer_->fire();
}

void KWLTabBarViewController::stopHeartBeat() {
  // Works with no timer or one already invalidated, so it may be called repeatedly.
  if (heartBeatTimer_ && heartBeatTimer_->isValid()) heartBeatTimer_->invalidate();
  heartBeatTimer_.reset();
}

void KWLTabBarViewController::heartBeat() {
  // Skips the whole beat, so neither notification below is posted. viewDidLoad uses the same check
  // before it starts location updates.
  if (KWLAuthorizationView::checkAuthorizationInfo(3)) return;
  const auto location = KWLLocationManager::shareInstance().currentLocation();
  // Without a known position the beat still goes out, with 0 for both coordinates.
  const double latitude = location ? location->latitude : 0;
  const double longitude = location ? location->longitude : 0;
  KWLNetworkingManagerSession::globalHeartBeatLatitude(latitude, longitude, [](const foundation::Value& reply) {
    const auto* blacklisted = foundation::findPath(reply, "data.is_blacklisted");
    // Takes a boolean or a number, where 0 is false and 1 is true. A missing field or another type
    // leaves the stored state as it was.
    if (blacklisted && (blacklisted->is_boolean() || blacklisted->is_number())) {
      KWLUtility::setBlackListState(blacklisted->is_boolean() ? blacklisted->get<bool>()
                                                              : blacklisted->get<double>() != 0);
    }
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(KWLGlobalHeartBeatNotification, nullptr, foundation::Value{{"reply", reply}});
    const auto* ids = foundation::findPath(reply, "data.recent_stopped_broadcast_ids");
    // Posted for a reply without the list too, with a null "ids", so observers must accept null.
    center.post(KWLRecentStoppedBroadcastIDsNotification, nullptr,
                foundation::Value{{"ids", ids ? *ids : foundation::Value()}});
  });
}

void KWLTabBarViewController::showAuthorizationView() {
  if (permissionPromptRan) return;
  // Set before the tests below, so a run that shows nothing has also used its one chance.
  permissionPromptRan = true;
  auto& defaults = foundation::UserDefaults::standard();
  // A different build starts the count again at 0.
  if (defaults.string(kLocalAppVersionKey) != buildVersion()) {
    defaults.setInteger(kAuthorizationViewShowCountKey, 0);
    defaults.setString(kLocalAppVersionKey, buildVersion());
    defaults.synchronize();
  }
  const auto count = defaults.integer(kAuthorizationViewShowCountKey);
  // Counts 0, 1 and 2 pass, so one build prompts in at most three runs: the third showing stores
  // 3. The count grows only when the view is shown.
  if (count <= 2 && (KWLAuthorizationView::checkAuthorizationInfo(1) || KWLAuthorizationView::checkAuthorizationInfo(3))) {
    KWLAuthorizationView::showAuthorizationViewWithType(1, nullptr);
    defaults.setInteger(kAuthorizationViewShowCountKey, count + 1);
    defaults.synchronize();
  }
}

void KWLTabBarViewController::showAppUpdateAlertIfNeeded() {
  auto& preferences = KWLPreferences::sharedInstance();
  // n is the count before this launch. With an update known and 4 stored, 4 is looked up and 5 is
  // stored. Without one the count restarts, so 1 is stored whatever was there.
  std::int64_t n = preferences.appLanuchTimesWhenNeedUpdate();
  const bool known = availableUpdate() != nullptr;
  if (!known) n = 0;
  preferences.setAppLanuchTimesWhenNeedUpdate(n + 1);
  if (known && contains(kAppUpdateLaunchTimes, n)) showAppUpdateAlert();
}

void KWLTabBarViewController::showAppUpdateAlert() {
  auto info = availableUpdate();
  if (!info) return;
  auto alert = ui::AlertView::alert(info->updateNote().value_or(""), "", {}, KWLLocalizedString("取消"),
                                    {KWLLocalizedString("确认")});
  alert->onClick = [url = info->downloadURL()](ui::AlertView& a, long index) {
    if (index == a.cancelButtonIndex()) return;
    if (url) ui::Application::shared().openURL(*url);
    auto& preferences = KWLPreferences::sharedInstance();
    // Reached on confirmation alone. A stored 28 or more goes back to 19, so the next launch looks
    // up 19 if the update is still known.
    if (preferences.appLanuchTimesWhenNeedUpdate() > 27) preferences.setAppLanuchTimesWhenNeedUpdate(19);
  };
  // Held here because the alert is shown after a delay. When the timer runs, a tab bar that is
  // gone or an alert already taken means nothing is shown.
  pendingUpdateAlert_ = alert;
  std::weak_ptr<KWLTabBarViewController> weak = self();
  updateAlertTimer_ = foundation::afterSeconds(kUpdateAlertDelaySeconds, [weak] {
    auto s = weak.lock();
    if (!s || !s->pendingUpdateAlert_) return;
    s->pendingUpdateAlert_->show();
    s->pendingUpdateAlert_.reset();
  });
}

void KWLTabBarViewController::prepareAppThumbUpData() {
  auto& preferences = KWLPreferences::sharedInstance();
  // A version already rated keeps the count at 0; otherwise each load of a tab bar adds one.
  if (preferences.KWLLastUpdateVersionKey() == shortVersion()) {
    preferences.setAppLanuchTimesWhenNeedThumbUp(0);
  } else {
    preferences.setAppLanuchTimesWhenNeedThumbUp(preferences.appLanuchTimesWhenNeedThumbUp() + 1);
  }
  // The rating alert requires this flag, so it stays away after a load until something sets the
  // flag again.
  preferences.setBroadcastFirstShow(false);
}

void KWLTabBarViewController::showAppThumbUpAlertIfNeeded() {
  auto& preferences = KWLPreferences::sharedInstance();
  const std::int64_t m = preferences.appLanuchTimesWhenNeedThumbUp();
  if (contains(kAppThumbUpLaunchTimes, m) && preferences.broadcastFirstShow() &&
      preferences.KWLLastUpdateVersionKey() != shortVersion()) {
    auto alert = ui::AlertView::alert(KWLLocalizedString("亲，求五星好评哦！"),
                                      KWLLocalizedString("程序猿熬夜奋战，只为您更好的体验。"), {},
                                      KWLLocalizedString("改天再说"), {KWLLocalizedString("去评价")});
    alert->onClick = [](ui::AlertView& a, long index) {
      if (index == a.cancelButtonIndex()) return;
      auto& p = KWLPreferences::sharedInstance();
      // Storing the version makes the test above fail until the short version changes, and makes
      // the next load reset the count.
      p.setKWLLastUpdateVersionKey(shortVersion());
      p.setAppLanuchTimesWhenNeedThumbUp(0);
      if (auto url = kwl_brimcastItunesURL()) ui::Application::shared().openURL(*url);
    };
    alert->show();
  }
  // Runs whether or not an alert was shown: 32 becomes 16. Since the next load adds one first, 17
  // is the next count looked up.
  if (preferences.appLanuchTimesWhenNeedThumbUp() > 31) preferences.setAppLanuchTimesWhenNeedThumbUp(16);
}
