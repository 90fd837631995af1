#pragma once
// The application delegate: starts the outside services' clients in a fixed order, applies
// the global appearance, chooses the window's root (the root tab bar with a stored session,
// else the sign-in screen, after asking the server for the sign-in methods while the build
// may be under store review), shows the downloaded start image over the tab bar, forwards
// life-cycle events and opened URLs, and receives and routes pushes. Every other subsystem
// reaches the root tab bar through it. Main queue only.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/services/PushClient.h"
#include "app/core/KWLStartupKeys.h"
#include "platform/services/SocialSdk.h"
#include "platform/ui/Application.h"

class KWLBroadcast;
class KWLLoginViewController;
class KWLRemoteNotificationUserInfo;
class KWLTabBarViewController;
namespace ui {
class ImageView;
class Window;
}  // namespace ui

// Launch-option key of the push that launched the application.
inline constexpr const char* KWLLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

enum class KWLBackgroundFetchResult : unsigned char { NewData = 0, NoData, Failed };

class KWLAppDelegate : public services::PushClientDelegate,
                       public services::SocialApiDelegate,
                       public std::enable_shared_from_this<KWLAppDelegate> {
 public:
  KWLAppDelegate();
  ~KWLAppDelegate() override;

  // The application's delegate (set by the one that launches), and its tab bar root.
  static std::shared_ptr<KWLAppDelegate> sharedAppDelegate();
  static void setSharedAppDelegate(std::shared_ptr<KWLAppDelegate> delegate);
  static std::shared_ptr<KWLTabBarViewController> currentTabBarViewController();
  // Installs the hooks through which lower layers reach the shell (KWLShellHooks) and the
  // messaging client (KWLNetworkingManagerSession's messaging hooks). Every delegate does it
  // when made; calling it again changes nothing.
  static void installShellHooks();

  const std::shared_ptr<ui::Window>& window() const { return window_; }
  std::shared_ptr<KWLTabBarViewController> tabBarViewController() const;
  std::shared_ptr<KWLLoginViewController> loginViewController() const;
  bool isUserPurchasing() const { return purchasing_; }
  void setIsUserPurchasing(bool p) { purchasing_ = p; }
  const std::shared_ptr<ui::ImageView>& startImageView() const { return startImageView_; }

  // ---- Life cycle.
  bool applicationDidFinishLaunchingWithOptions(const foundation::Value& launchOptions);
  void applicationDidBecomeActive();
  void applicationWillEnterForeground();
  bool applicationOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                          const foundation::Value& annotation);
  // Whether a link from outside (an app link, a push's "url") is worth reading: at most
  // kMaxLinkBytes bytes, with no white space or control characters. Others are refused
  // whole, before any part of them is read.
  static constexpr std::size_t kMaxLinkBytes = 4096;
  static bool isAcceptableLink(std::string_view url);
  bool applicationOpenURLOptions(const std::string& url, const foundation::Value& options);
  bool applicationHandleOpenURL(const std::string& url);
  bool handleApplicationOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                                const foundation::Value& annotation);
  // The WeChat SDK's callbacks for a URL handed over above, passed to the WeChat manager.
  void onReq(const foundation::Value& request) override;
  void onResp(const foundation::Value& response) override;

  void setupAppearance();
  void showStartImage();
  void hideStartImage();
  // d / 1000 + 1 s for 0 < d < 10000 milliseconds, else 3 s.
  static double startImageDisplaySeconds(const foundation::Value* durationMs);

  // ---- Pushes.
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& deviceToken);
  void applicationDidRegisterUserNotificationSettings(unsigned types);
  void applicationDidReceiveRemoteNotification(const foundation::Value& userInfo,
                                               std::function<void(KWLBackgroundFetchResult)> completion);
  void receiveRemoteNotificationUserInfo(const KWLRemoteNotificationUserInfo& info, ui::ApplicationState state);
  void showPlayerViewControllerWithBroadcastID(std::optional<std::int64_t> broadcastID,
                                               std::optional<std::string> title, ui::ApplicationState state);
  void showUsersWithUserID(std::optional<std::int64_t> userID);
  void readBroadcastWithBroadcastID(std::int64_t broadcastID, std::function<void(std::shared_ptr<KWLBroadcast>)> result);
  void jumpToConversationListVC();

  // services::PushClientDelegate: the push stand-in reports here.
  void pushClientDidRegister(const std::string& deviceToken) override;
  void pushClientDidReceiveRemoteNotification(const foundation::Value& payload) override;

  // Makes a new root tab bar or sign-in screen the window's root.
  void showTabBarRoot();
  void showLoginRoot();

 private:
  void chooseRootScreen(bool inReview);
  void requestLoginMethods();
  void installHooks();
  void observeApplication();

  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::ImageView> startImageView_;
  std::shared_ptr<void> startImageTimer_;
  std::shared_ptr<void> conversationTimer_;
  bool purchasing_ = false;
  std::vector<foundation::Observer> observers_;
};

// The shared application's delegate (sharedAppDelegate).
std::shared_ptr<KWLAppDelegate> KWLCurrentAppDelegate();
