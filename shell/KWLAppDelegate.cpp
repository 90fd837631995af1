/*
 * Starts the application, holds its window, and ties screens and services together through
 * registered callbacks. The constructor sets the callbacks that need no instance; the launch
 * method then creates the window, adds those tied to this delegate, starts the services and picks
 * the root screen from the earlier sign-in and the review flag. The type of the window's root
 * controller acts as shared state: callbacks that need the tab bar look for it there and cope with
 * finding another screen. Incoming links pass one check before they go to the in-app router and to
 * the sharing and payment services.
 */
#include "shell/KWLAppDelegate.h"

#include "app/core/KWLShellHooks.h"
#include "chat/KWLEaseAPNS.h"
#include "shell/KWLRecorderStatisticsProduction.h"
#include "shell/KWLURLSkip.h"
#include "broadcast/TestViewController.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <algorithm>

#include "account/KWLAccAuthenticationController.h"
#include "account/KWLLoginViewController.h"
#include "account/KWLOptimizeUserViewController.h"
#include "account/KWLPhoneNumberLoginViewController.h"
#include "account/KWLRealNameAuthStepOneViewController.h"
#include "account/KWLRealNameViewModel.h"
#include "account/KWLThirdPartViewController.h"
#include "account/KWLVideoCertController.h"
#include "account/KWLVideoCertView.h"
#include "profile/lists/KWLProfileDetailViewController.h"
#include "wallet/KWLAgentInvitationViewController.h"
#include "wallet/KWLAgentViewController.h"
#include "wallet/KWLAgentViewModel.h"
#include "app/core/KWLAppKey.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIApplication+KWLAdditions.h"
#include "chat/KWLChatListViewController.h"
#include "chat/KWLChatMessageViewController.h"
#include "models/chat/KWLChatGroup.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "discovery/feeds/KWLWatchViewController.h"
#include "discovery/ranks/KWLProfileFollowedUsersViewController.h"
#include "discovery/ranks/KWLProfileFollowingUsersViewController.h"
#include "discovery/ranks/KWLRankPageViewController.h"
#include "discovery/ranks/KWLSponsorsPageViewController.h"
#include "discovery/search/KWLRecommendFocusViewController.h"
#include "discovery/search/KWLSearchViewController.h"
#include "chat/KWLEaseSDKHelper.h"
#include "gifts/KWLCustomGiftRecordViewController.h"
#include "gifts/KWLGiftPanelPresenter.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/app/KWLUser.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager.h"
#include "network/KWLPing.h"
#include "photos/KWLPhotoTabBarController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AdTrackingClient.h"
#include "platform/services/AnalyticsClient.h"
#include "platform/services/CrashReporter.h"
#include "platform/services/PaymentAggregator.h"
#include "platform/services/PermissionCenter.h"
#include "platform/services/SocialSdk.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "player/KWLPlayerContainerViewController.h"
#include "profile/KWLProfileCardView.h"
#include "room/KWLLiveTopInfoView.h"
#include "settings/KWLAuthorizationView.h"
#include "app/core/KWLConfigurationFile.h"
#include "models/sharing/KWLShareContent.h"
#include "settings/KWLWebViewController.h"
#include "sharing/KWLMakeRedEnvelopeViewController.h"
#include "sharing/KWLShareActivityViewController.h"
#include "sharing/KWLShareHelper.h"
#include "wallet/KWLPaymentManager.h"
#include "sharing/KWLShareWechatManager.h"
#include "shell/KWLRemoteNotificationRouting.h"
#include "shell/KWLTabBarViewController.h"
#include "wallet/KWLInAppPurchaseManager.h"

namespace {
constexpr const char* kDefaultLoginTips = "如果你受邀过来，请用微信登录";

// The slot is allocated once and never freed, so the delegate is not destroyed along with the
// static objects at exit, when things it uses may already be gone.
std::shared_ptr<KWLAppDelegate>& sharedSlot() {
  static auto* slot = new std::shared_ptr<KWLAppDelegate>();
  return *slot;
}

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Reads a stored or received flag: true and non-zero numbers count as true, so 1 and 0.5 do and 0
// does not. A missing value, null or a string is false, even the string "1". Callers that want
// another default for a missing value test for it first.
bool truthy(const foundation::Value* v) {
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  return false;
}
// The album-and-camera picker uploading the avatar of the first-login profile; it tells
// that screen when the upload starts.
class KWLAvatarPicker : public KWLPhotoTabBarController, public KWLPhotoTabBarUpLoadingDelegate {
 public:
  explicit KWLAvatarPicker(std::function<void()> uploading) : KWLPhotoTabBarController(2), uploading_(std::move(uploading)) {}
  void uploadingAvatar() override {
    if (uploading_) uploading_();
  }

 private:
  std::function<void()> uploading_;
};

// The album-and-camera picker handing the chosen picture to a real-name step.
class KWLCertificatePhotoPicker : public KWLPhotoTabBarController, public KWLPhotoTabBarUpLoadingDelegate {
 public:
  explicit KWLCertificatePhotoPicker(std::function<void(std::shared_ptr<const ui::Image>)> selected)
      : KWLPhotoTabBarController(3), selected_(std::move(selected)) {}
  void selectedImage(std::shared_ptr<const ui::Image> image) override {
    if (selected_) selected_(std::move(image));
  }

 private:
  std::function<void(std::shared_ptr<const ui::Image>)> selected_;
};

// The real-name form opened by the record button's gate: step one as the root of its own
// navigation controller, with the certificate and credential types of the state it read.
std::shared_ptr<ui::ViewController> makeRealNameScreen(const std::shared_ptr<KWLAccAuthenticationModel>& authentication,
                                                       std::function<void()> submitted) {
  // A missing authentication model gives the form null certificates rather than no form at all.
  // The view model's callback receives the submitted certificate, but the caller's takes no
  // argument and learns only that the step was done.
  auto viewModel = std::make_shared<KWLRealNameViewModel>(
      authentication ? authentication->realNameCert() : nullptr,
      authentication ? authentication->realNameCertExtra() : nullptr,
      [submitted = std::move(submitted)](const std::shared_ptr<KWLRealNameCertificate>&) {
        if (submitted) submitted();
      });
  auto screen = std::make_shared<KWLRealNameAuthStepOneViewController>(viewModel);
  screen->setIsFromBroadcast(true);
  return screen;
}
}  // namespace

// Only hooks that do without weak_from_this() can be set here, because that pointer stays empty
// until a shared_ptr owns the object. The others wait for installHooks() at launch.
KWLAppDelegate::KWLAppDelegate() { installShellHooks(); }

// The in-app web page's shares go to the share hub and the share sheet, and the web
// payment page (the configuration's "web" "payment_host", else the site's own host) gets
// the package picked last on a gold-bar page.
static void installWebPageHooks() {
  KWLWebViewController::setBridgeShareHandler([](long type, std::shared_ptr<KWLShareContent> content) {
    if (!content) return;
    KWLShareHelper::shareInstance().shareWithType(static_cast<unsigned long>(type), nullptr, content->contentURLPath(),
                                                  content->contentTitle(), content->imageURLPath(),
                                                  content->contentDescription(), nullptr, nullptr);
  });
  KWLWebViewController::setShareSheetHandler([](std::shared_ptr<KWLShareKvs> texts) {
    // The tab bar is looked up at the time of sharing, so with the login or the blank screen as
    // root the request is dropped.
    if (auto tabBar = KWLAppDelegate::currentTabBarViewController()) {
      KWLShareActivityViewController::showInViewController(tabBar, texts);
    }
  });
  KWLWebViewController::setPaymentPage(
      KWLWebViewController::PaymentHost([] {
        // A missing section, a missing key or a value that is not a string all fall through to the
        // host of the network base URL. Both sources are read when the host is asked for, not when
        // this callback is registered.
        const auto web = KWLConfigurationFile::shared().section("web");
        if (web && web->is_object()) {
          if (const auto* host = foundation::find(*web, "payment_host"); host && host->is_string()) {
            return host->get<std::string>();
          }
        }
        return KWLWebViewController::hostOfURL(KWLNetworkingManager::baseURLString());
      }),
      [] { return KWLPaymentManager::sharedInstance().latestPickGoldBarPackageID(); });
}

// None of the callbacks set here captures this delegate. Those that need it, or the tab bar, look
// it up when they run, so they follow a change of root screen and also work while there is no
// delegate or tab bar yet.
void KWLAppDelegate::installShellHooks() {
  // A social network's app returning to this one opens it with a URL.
  services::SocialSdk::setURLReceiver([](const std::string& url) {
    if (auto delegate = sharedAppDelegate()) delegate->applicationOpenURLOptions(url, foundation::Value::object());
  });
  KWLShellHooks::setRootScreenFactory([] { return std::make_shared<KWLTabBarViewController>(); });
  KWLWatchViewController::setConversationListFactory([] { return std::make_shared<KWLChatListViewController>(); });
  KWLLoginViewController::setPhoneLoginScreenFactory([](std::weak_ptr<KWLLoginDelegate> delegate) {
    auto screen = std::make_shared<KWLPhoneNumberLoginViewController>();
    screen->setType(KWLPhoneNumberLoginViewController::kTypeLogin);
    screen->setLoginDelegate(std::move(delegate));
    return std::static_pointer_cast<ui::ViewController>(screen);
  });
  KWLOptimizeUserViewController::setAvatarPickerFactory([](std::function<void()> uploading) {
    // The picker is its own upload delegate, and its override passes the report on to the
    // callback. The delegate pointer shares ownership with the picker, so it is set after
    // make_shared has returned; inside the constructor no such pointer exists yet.
    auto picker = std::make_shared<KWLAvatarPicker>(std::move(uploading));
    picker->setUploadDelegate(std::static_pointer_cast<KWLPhotoTabBarUpLoadingDelegate>(picker));
    return std::static_pointer_cast<ui::ViewController>(picker);
  });
  KWLRealNameAuthenticationViewController::setPhotoPickerFactory(
      [](std::function<void(std::shared_ptr<const ui::Image>)> selected) {
        auto picker = std::make_shared<KWLCertificatePhotoPicker>(std::move(selected));
        picker->setUploadDelegate(std::static_pointer_cast<KWLPhotoTabBarUpLoadingDelegate>(picker));
        return std::static_pointer_cast<ui::ViewController>(picker);
      });
  {
    // The current set is read, two entries are replaced and the whole is written back, so other
    // entries already registered stay as they are.
    auto screens = KWLTabBarViewController::verificationScreens();
    screens.realName = &makeRealNameScreen;
    screens.videoCertificate = [](const foundation::Value& bindings) -> std::shared_ptr<ui::ViewController> {
      auto authentication = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(bindings);
      auto screen = std::make_shared<KWLVideoCertController>();
      // Bindings that do not map to a model still open the screen, just without a certificate to
      // start from.
      if (authentication) {
        screen->setVideoCertExtra(authentication->videoCertExtra());
        screen->setVideoCert(authentication->videoCert());
      }
      screen->setIsFromBroadcast(true);
      return screen;
    };
    KWLTabBarViewController::setVerificationScreens(std::move(screens));
  }
  // The video certificate's status strip is the live rooms' rotating strip.
  KWLVideoCertView::setTopInfoStripMaker([](const ui::Rect& frame) {
    auto strip = std::make_shared<KWLLiveTopInfoView>(frame, 0, std::vector<std::string>{});
    // The returned struct owns the strip through its first member, while the three actions hold it
    // weakly. With strong captures, a copy of one action would be enough to keep the strip alive
    // after its view was gone.
    std::weak_ptr<KWLLiveTopInfoView> weak = strip;
    return KWLVideoCertTopInfoStrip{strip,
                                    [weak] {
                                      if (auto s = weak.lock()) s->stop();
                                    },
                                    [weak](std::vector<std::string> items) {
                                      if (auto s = weak.lock()) s->setInfoArray(std::move(items));
                                    },
                                    [weak] {
                                      if (auto s = weak.lock()) s->start();
                                    }};
  });
  KWLVideoCertController::setTabBarHooks(
      {[](bool enabled) {
         if (auto tabBar = currentTabBarViewController()) tabBar->setEnableBroadcastNotification(enabled);
       },
       [] {
         if (auto tabBar = currentTabBarViewController()) tabBar->showBroadcastViewControllerWithSelectedChatGroupArray(std::nullopt);
       }});
  KWLShellHooks::setDismissAllVideoPlayers([](std::function<void()> completion) {
    // Without a tab bar the completion must still run, or a caller that continues there would wait
    // for good. The return on this line keeps the moved-from completion from being called a second
    // time below.
    if (auto tabBar = currentTabBarViewController()) return tabBar->dismissAllVideoPlayerCompletion(std::move(completion));
    if (completion) completion();
  });
  KWLURLSkip::shareInstance().setAccountVerificationScreenFactory([](bool showClose) {
    auto screen = std::make_shared<KWLAccAuthenticationController>();
    screen->setShowCloseButton(showClose);
    return std::static_pointer_cast<ui::ViewController>(screen);
  });
  KWLShellHooks::setSkipURL([](const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller,
                               KWLURLSkipSource source) {
    KWLURLSkip::shareInstance().skipURL(url, std::move(controller), source);
  });
  KWLShellHooks::setShowPlayer(
      [](std::shared_ptr<KWLBroadcast> broadcast, unsigned long loopType) {
        if (auto tabBar = currentTabBarViewController()) {
          tabBar->showPlayerViewControllerWithBroadcast(std::move(broadcast), loopType);
        }
      },
      [](std::int64_t broadcastID, unsigned long loopType) {
        if (auto tabBar = currentTabBarViewController()) tabBar->showPlayerViewControllerWithBroadcastByID(broadcastID, loopType);
      });
  KWLShellHooks::setBroadcastSkipURL([](const std::optional<std::string>& url,
                                        std::shared_ptr<ui::ViewController> controller) {
    KWLURLSkip::shareInstance().broadcastSkipURL(url, std::move(controller));
  });
  KWLShellHooks::setPurchaseResults([](KWLShellHooks::PurchaseSuccess success, KWLShellHooks::PurchaseFailure failure) {
    KWLURLSkip::shareInstance().purchaseGoldBarSuccess(std::move(success), std::move(failure));
  });
  KWLShellHooks::setReceivedCustomGiftRecords([] { return std::make_shared<KWLCustomGiftRecordViewController>(0); });
  KWLPlayerContainerViewController::setGiftPanelPresenter([](const KWLGiftPanelRequest& r) {
    KWLGiftPanelPresenter::present(r.presenter, r.broadcast, r.voteOption, r.giftArray, r.sponsorGifts);
  });
  KWLNetworkingManagerSession::setMessagingHooks(
      [](const foundation::Value* username, const foundation::Value* password) {
        KWLEaseSDKHelper::shareHelper().loginWithUsername(username, password);
      },
      [](const std::optional<std::string>& nickName) { KWLEaseAPNS::shareInstance().apnsNickName(nickName); });
  KWLInstallRecorderStatisticsServices();
  installWebPageHooks();
  // The poster's "去相册": the album picker, only to look (a picked photo goes nowhere).
  KWLMakeRedEnvelopeViewController::setPhotoLibraryPickerFactory([] {
    return std::static_pointer_cast<ui::ViewController>(
        std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypeImage));
  });
  // Maps a screen name to a new controller. An unlisted name, or "blacklist" or "agentInvitation"
  // without a user, matches no branch and ends in nullptr, which the caller has to expect.
  KWLShellHooks::setScreenFactory([](const std::string& name, std::shared_ptr<KWLUser> user) -> std::shared_ptr<ui::ViewController> {
    if (name == "thirdPart") return std::make_shared<KWLThirdPartViewController>();
    if (name == "blacklist" && user) {
      return std::make_shared<KWLProfileDetailViewController>(KWLProfileDetailViewController::Blacklist, user);
    }
    if (name == "agentTeam") return std::make_shared<KWLAgentViewController>(std::make_shared<KWLAgentViewModel>());
    if (name == "agentInvitation" && user) return std::make_shared<KWLAgentInvitationViewController>(user, [](bool) {});
    if (name == "rankPage") return std::make_shared<KWLRankPageViewController>();
    if (name == "userSearch") return std::make_shared<KWLSearchViewController>(std::make_shared<KWLSearchViewModel>());
    if (name == "recommendUsers") return std::make_shared<KWLRecommendFocusViewController>();
    if (name == "sponsorsPage" || name == "sponsorsPageTotal") {
      return KWLShellHooks::makeSponsorsPage(user, {false, name == "sponsorsPageTotal"});
    }
    // The avatar upload picker and the debug screen.
    if (name == "avatarPicker") return std::make_shared<KWLPhotoTabBarController>(2);
    if (name == "test") return std::make_shared<TestViewController>();
    // The signed-in user's own follow lists.
    if (name == "profileFollowing") {
      return std::make_shared<KWLProfileFollowingUsersViewController>(std::make_shared<KWLProfileFollowingUsersViewModel>());
    }
    if (name == "profileFollowers") {
      return std::make_shared<KWLProfileFollowedUsersViewController>(std::make_shared<KWLProfileFollowedUsersViewModel>());
    }
    return nullptr;
  });
  KWLShellHooks::setShowProfileCard(
      [](std::shared_ptr<KWLUser> user) { KWLProfileCardView::showProfileCardWithUser(std::move(user), nullptr); });
  KWLShellHooks::setShowGroupProfileCard(
      [](std::shared_ptr<KWLUser> user, std::optional<std::int64_t> ownerID, std::optional<std::int64_t> conversationID) {
        KWLProfileCardView::showProfileCardWithUser(std::move(user), ownerID, conversationID, nullptr);
      });
  KWLShellHooks::setShowBroadcastWithChatGroups([](std::vector<std::shared_ptr<KWLChatGroup>> groups) {
    if (auto tabBar = KWLAppDelegate::currentTabBarViewController()) {
      tabBar->showBroadcastViewControllerWithSelectedChatGroupArray(std::move(groups));
    }
  });
  KWLShellHooks::setSponsorsPageFactory([](std::shared_ptr<KWLUser> user, KWLShellHooks::SponsorsPageOptions options) {
    auto screen = KWLSponsorsPageViewController::initWithUser(std::move(user));
    screen->setShowCloseButton(options.showCloseButton);
    screen->setScrollToPageTotal(options.openOnTotal);
    return std::static_pointer_cast<ui::ViewController>(screen);
  });
  KWLShellHooks::setChatScreenFactory(
      [](std::shared_ptr<KWLUser> user, bool inBroadcast) -> std::shared_ptr<ui::ViewController> {
        // A chat needs a partner with an ID; without one no screen is made and the caller gets
        // nullptr.
        if (!user || !user->userID()) return nullptr;
        auto chat = std::make_shared<KWLChatMessageViewController>();
        chat->setIsInBroadcast(inBroadcast);
        chat->setIsFromProfileCard(true);
        chat->chatMessageControllerInitWithUser(user);
        return chat;
      });
  KWLWatchViewController::setSearchScreenFactory([]() -> std::shared_ptr<ui::ViewController> {
    return std::make_shared<KWLSearchViewController>(std::make_shared<KWLSearchViewModel>());
  });
  KWLPlayerContainerViewController::setSponsorRankingPresenter(
      [](const std::shared_ptr<KWLUser>& broadcaster, const std::shared_ptr<ui::ViewController>& from) {
        auto screen = KWLShellHooks::makeSponsorsPage(broadcaster, {true, false});
        if (screen && from) from->presentViewController(std::make_shared<KWLBaseNavigationController>(screen), true);
      });
}
KWLAppDelegate::~KWLAppDelegate() = default;

std::shared_ptr<KWLAppDelegate> KWLAppDelegate::sharedAppDelegate() { return sharedSlot(); }
void KWLAppDelegate::setSharedAppDelegate(std::shared_ptr<KWLAppDelegate> delegate) { sharedSlot() = std::move(delegate); }
std::shared_ptr<KWLAppDelegate> KWLCurrentAppDelegate() { return KWLAppDelegate::sharedAppDelegate(); }

std::shared_ptr<KWLTabBarViewController> KWLAppDelegate::currentTabBarViewController() {
  auto delegate = sharedAppDelegate();
  return delegate ? delegate->tabBarViewController() : nullptr;
}

std::shared_ptr<KWLTabBarViewController> KWLAppDelegate::tabBarViewController() const {
  // The cast tells the root screens apart: the result is null without a window and also while the
  // login or the blank screen is the root. Callers must test it and should not keep the pointer,
  // since showLoginRoot() replaces the root.
  return window_ ? std::dynamic_pointer_cast<KWLTabBarViewController>(window_->rootViewController()) : nullptr;
}

std::shared_ptr<KWLLoginViewController> KWLAppDelegate::loginViewController() const {
  return window_ ? std::dynamic_pointer_cast<KWLLoginViewController>(window_->rootViewController()) : nullptr;
}

// The order of the steps matters. chooseRootScreen() uses window_ directly, so the window comes
// first, and the sign-out and purchase hooks are in place before a root screen can start its work.
// A shared_ptr must already own this object, because the callbacks and the push delegate are built
// on weak_from_this().
bool KWLAppDelegate::applicationDidFinishLaunchingWithOptions(const foundation::Value& launchOptions) {
  auto& app = ui::Application::shared();
  // 1. The status bar.
  app.setStatusBarHidden(true, ui::StatusBarAnimation::None);
  app.setStatusBarHidden(false, ui::StatusBarAnimation::None);
  // 2. The review flag; absent counts as true.
  const auto stored = defaults().object(KWLInReviewKey);
  // A first launch has nothing stored, so inReview is true and a user without an earlier sign-in
  // waits for the server's answer. A stored false or 0 gives false and leads straight to the login
  // screen.
  const bool inReview = stored ? truthy(&*stored) : true;
  // 3. The window.
  window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
  window_->makeKeyAndVisible();
  installHooks();
  observeApplication();
  // 4. Analytics and ad tracking.
  services::AnalyticsClient::shared()->start(KWLAppKey::analyticsAppKey().value_or(""), "app store");
  services::AdTrackingClient::shared()->start(KWLAppKey::adTrackingKey().value_or(""), "AppStore");
  // 5. The push service.
  auto push = services::PushClient::shared();
  push->setDelegate(weak_from_this());
  push->setup(launchOptions, KWLInfoPlistManager::sharedInstance().pushAppKey().value_or(""), "appstore", true);
  const bool notificationsAllowed =
      services::PermissionCenter::shared()->isGranted(services::PermissionKind::Notifications);
  // These two values hold until the push client reports a token, when pushClientDidRegister() sets
  // them again. As there, the types count as 0 without the permission.
  app.setRegisteredForRemoteNotifications(push->isRegisteredForRemoteNotifications());
  app.setEnabledRemoteNotificationTypes(notificationsAllowed ? push->registeredTypes() : 0);
  // 6-8.
  setupAppearance();
  KWLAuthorizationView::setWillShowAuthorizationView(false);
  KWLShareHelper::shareInstance().applicationDidFinishLaunchingWithOptions(launchOptions);
  // 9. The root screen.
  chooseRootScreen(inReview);
  // 10. Registered before: register again; the token comes back to the delegate.
  if (kwl_isRegisteredRemoteNotifications()) {
    kwl_registerRemoteNotifications();
    push->registerForRemoteNotifications(kKWLRemoteNotificationTypes);
  }
  // 11. Messaging.
  KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(launchOptions);
  // 12. Launched from a "kwl://messages" push.
  if (const auto* url = foundation::findPath(launchOptions, std::string(KWLLaunchOptionsRemoteNotificationKey) + ".url");
      url && url->is_string() && url->get<std::string>() == "kwl://messages") {
    std::weak_ptr<KWLAppDelegate> weak = weak_from_this();
    conversationTimer_ = foundation::afterSeconds(1, [weak] {
      if (auto self = weak.lock()) self->jumpToConversationListVC();
    });
  }
  // 13. Crash reporting, which also starts the Twitter kit.
  services::CrashReporter::shared()->start({"crashes", "twitter"});
  // 14. The purchase manager watches the payment queue from now on.
  KWLInAppPurchaseManager::sharedInstance();
  return true;
}

void KWLAppDelegate::installHooks() {
  // The callbacks are stored in places that may outlive the delegate, so they hold it weakly. Once
  // it is gone they do nothing more to the screen or the purchase flag.
  std::weak_ptr<KWLAppDelegate> weak = weak_from_this();
  KWLSignOutHooks hooks;
  hooks.socialLogout = [](std::int64_t type) { KWLShareHelper::shareInstance().logoutWithType(type, nullptr, nullptr); };
  // Signing out ends in showLoginRoot(), which replaces the tab bar; from then on the callbacks
  // that look for a tab bar find none.
  hooks.showLoginScreen = [weak] {
    if (auto self = weak.lock()) self->showLoginRoot();
  };
  KWLNetworkingManager::setSignOutHooks(std::move(hooks));
  KWLShellHooks::setShowLoginScreen([weak] {
    if (auto self = weak.lock()) self->showLoginRoot();
  });
  KWLUtility::setChatLogoutHandler([](bool unbind) { KWLEaseSDKHelper::shareHelper().logoutWithUUIDUnbind(unbind); });
  // A Facebook sign-in stays valid while the Facebook SDK is there to hold its token.
  KWLUtility::setFacebookAccessTokenCheck(
      [] { return services::SocialSdk::shared(services::SocialSite::Facebook)->isInstalled(); });
  // Feeds the purchase flag that the push handling reads, so that a tapped notification does not
  // open a screen over a payment in progress.
  KWLInAppPurchaseManager::sharedInstance().setPurchasingObserver([weak](bool purchasing) {
    if (auto self = weak.lock()) self->setIsUserPurchasing(purchasing);
  });
}

// Call this once per delegate: a second call would add two more observers, and each notification
// would then run its handler twice.
void KWLAppDelegate::observeApplication() {
  auto& center = foundation::NotificationCenter::defaultCenter();
  std::weak_ptr<KWLAppDelegate> weak = weak_from_this();
  observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->applicationDidBecomeActive();
  }));
  observers_.push_back(center.addObserver(ui::kApplicationWillEnterForegroundNotification, [weak](auto&) {
    if (auto self = weak.lock()) self->applicationWillEnterForeground();
  }));
}

void KWLAppDelegate::chooseRootScreen(bool inReview) {
  // An earlier sign-in goes straight to the tab bar, whatever the review flag says. Without one, a
  // set flag means asking the server first, and a cleared flag leads to the login screen with no
  // request.
  if (KWLUtility::autoLoginBefore()) {
    KWLNetworkingManagerSession::autoLoadUser(nullptr, nullptr);
    if (auto type = defaults().object(KWLLoginTypeKey); type && type->is_number()) {
      KWLShareHelper::shareInstance().refershLoginInfoWithType(type->get<std::int64_t>());
    }
    // The root screen goes first, so that the start image, added straight to the window, lies
    // above it.
    showTabBarRoot();
    showStartImage();
  } else if (inReview) {
    // Fills the window until the request ends. Both callbacks of requestLoginMethods() finish in
    // showLoginRoot(), so the blank screen is replaced on success and on failure.
    auto blank = std::make_shared<ui::ViewController>();
    blank->view()->setBackgroundColor(ui::Color::whiteColor());
    window_->setRootViewController(blank);
    requestLoginMethods();
  } else {
    // Login methods saved by an earlier reply are dropped, so the login screen built next does not
    // find them.
    defaults().remove(KWLLoginMethodKey);
    defaults().synchronize();
    showLoginRoot();
  }
}

// Saves what the server says about tips, review flag and login methods, then shows the login
// screen. The saving does not need the delegate, so it happens even if that is gone; only the
// change of screen is skipped. It comes before the screen is built, so the new values are there
// for that screen to read.
void KWLAppDelegate::requestLoginMethods() {
  std::weak_ptr<KWLAppDelegate> weak = weak_from_this();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getLoginMethods", foundation::Value::object(),
      [weak](const foundation::Value& reply) {
        const auto* tips = foundation::findPath(reply, "data.tips");
        defaults().set(KWLLoginTips, tips && tips->is_string() ? *tips : foundation::Value(kDefaultLoginTips));
        const auto* review = foundation::findPath(reply, "data.is_review");
        // The && binds tighter than the ?:, so a boolean or a number decides and anything else
        // counts as under review. An is_review of 0 gives false, 1 gives true, and the string "0"
        // or a missing field gives true.
        const bool inReview = review && (review->is_boolean() || review->is_number()) ? truthy(review) : true;
        defaults().setBool(KWLInReviewKey, inReview);
        const auto* methods = foundation::findPath(reply, "data.login_method");
        // With the flag cleared the methods are removed even if the reply lists some. Under review
        // an array replaces the stored one, and a reply without an array leaves the stored methods
        // untouched.
        if (!inReview) defaults().remove(KWLLoginMethodKey);
        else if (methods && methods->is_array()) defaults().set(KWLLoginMethodKey, *methods);
        defaults().synchronize();
        if (auto self = weak.lock()) self->showLoginRoot();
      },
      [weak](const net::HttpError&) {
        // On failure the methods become an empty array, not a removed key. The tips and the review
        // flag keep their earlier values, so the next launch without a sign-in asks the server
        // again.
        defaults().set(KWLLoginMethodKey, foundation::Value::array());
        defaults().synchronize();
        if (auto self = weak.lock()) self->showLoginRoot();
      });
}

void KWLAppDelegate::showTabBarRoot() {
  if (window_) window_->setRootViewController(std::make_shared<KWLTabBarViewController>());
}

void KWLAppDelegate::showLoginRoot() {
  if (window_) window_->setRootViewController(std::make_shared<KWLLoginViewController>());
}

// Runs before chooseRootScreen(), so that the shared appearance is set by the time the first
// navigation bar is created.
void KWLAppDelegate::setupAppearance() {
  ui::Application::shared().setStatusBarStyle(KWLConfig::statusBarStyle());
  auto& bar = ui::NavigationBar::appearance();
  bar.tintColor = KWLConfig::navigationBarTintColor();
  bar.titleTextAttributes = KWLConfig::navigationBarTitleAttributes();
  bar.barTintColor = KWLConfig::navigationBarBarTintColor();
  bar.barStyle = ui::BarStyle::Black;
  bar.backIndicatorImage = ui::Image::named("icon_nav_back");
  bar.backIndicatorTransitionMaskImage = ui::Image::named("icon_nav_back");
  // Moves the back button's title far up, out of the bar, so that only the arrow is left to see.
  bar.backButtonTitlePositionAdjustment = {0, -60};
}

// Turns stored milliseconds into seconds and adds one: 2500 gives 2.5 + 1 = 3.5, and values close
// to 10000 give just under 11. A missing value, a non-number, 0 or less and 10000 or more all fall
// back to 3, so an odd setting cannot keep the image up for long.
double KWLAppDelegate::startImageDisplaySeconds(const foundation::Value* durationMs) {
  if (!durationMs || !durationMs->is_number()) return 3;
  const float d = durationMs->get<float>();
  if (d > 0 && d < 10000) return d / 1000.0 + 1;
  return 3;
}

// Covers the tab bar for a while with a picture kept in the property list. A missing piece ends
// the method quietly, be it the file, the enabled flag, the data or a picture that decodes, and
// the user just sees the tab bar. The window has to exist already, as it is used directly.
void KWLAppDelegate::showStartImage() {
  auto kvs = foundation::readPropertyList(KWLUtility::kvsPath());
  if (!kvs || !kvs->is_object()) return;
  if (!truthy(foundation::find(*kvs, KWLStartImageEnabled))) return;
  const auto* data = foundation::find(*kvs, KWLStartImage);
  auto bytes = data ? foundation::dataFromValue(*data) : std::nullopt;
  if (!bytes) return;
  auto image = ui::Image::fromBytes(*bytes);
  if (!image) return;
  startImageView_ = std::make_shared<ui::ImageView>(ui::Screen::main().bounds());
  // While it is up the image takes the touches, so a tap does not reach the tab bar beneath it.
  startImageView_->setUserInteractionEnabled(true);
  startImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  startImageView_->setImage(*image);
  startImageView_->setAccessibilityIdentifier("startImageView");
  window_->addSubview(startImageView_);
  window_->bringSubviewToFront(startImageView_.get());
  std::weak_ptr<KWLAppDelegate> weak = weak_from_this();
  startImageTimer_ = foundation::afterSeconds(startImageDisplaySeconds(foundation::find(*kvs, KWLStartImageDuration)), [weak] {
    if (auto self = weak.lock()) self->hideStartImage();
  });
}

void KWLAppDelegate::hideStartImage() {
  // The local copy keeps the view alive through the half-second fade, even if the member changes
  // meanwhile. At the end the member is cleared only if it still points to this view; a newer
  // start image would otherwise be let go. With no image the call does nothing.
  auto view = startImageView_;
  if (!view) return;
  std::weak_ptr<KWLAppDelegate> weak = weak_from_this();
  ui::View::animate(
      0.5, [view] { view->setAlpha(0); },
      [weak, view](bool) {
        view->removeFromSuperview();
        if (auto self = weak.lock(); self && self->startImageView_ == view) self->startImageView_.reset();
      });
}

void KWLAppDelegate::applicationDidBecomeActive() {
  ui::Application::shared().setApplicationIconBadgeNumber(0);
  KWLShareHelper::shareInstance().applicationDidBecomeActive();
}

void KWLAppDelegate::applicationWillEnterForeground() { KWLPing::shareInstance().ping(); }

bool KWLAppDelegate::applicationOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                                        const foundation::Value& annotation) {
  return handleApplicationOpenURL(url, sourceApplication, annotation);
}

bool KWLAppDelegate::applicationOpenURLOptions(const std::string& url, const foundation::Value&) {
  return handleApplicationOpenURL(url, std::nullopt, foundation::Value());
}

bool KWLAppDelegate::applicationHandleOpenURL(const std::string&) { return true; }

bool KWLAppDelegate::isAcceptableLink(std::string_view url) {
  if (url.empty() || url.size() > kMaxLinkBytes) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xE4 would be -28 and count as below 0x20. As
    // unsigned it is 228, so non-ASCII text passes.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

bool KWLAppDelegate::handleApplicationOpenURL(const std::string& url,
                                              const std::optional<std::string>& sourceApplication,
                                              const foundation::Value& annotation) {
  if (!isAcceptableLink(url)) {
    // The log gets the length only, so the content of a refused link does not end up there.
    foundation::logWarning("KWLAppDelegate", "refused an app link of " + std::to_string(url.size()) +
                                                 " bytes: too long, or with white space or control characters");
    return false;
  }
  // The in-app router gets the link only in the Inactive state, the one the app is in while the
  // system brings it forward. The three services below get each accepted link in whatever state.
  // Their answers are not looked at, so a result of true means the link was accepted, not that
  // someone handled it.
  if (ui::Application::shared().state() == ui::ApplicationState::Inactive) KWLRemoteNotificationRouting::openURL(url);
  // Passing *this makes the delegate the receiver of WeChat's requests and replies, which arrive
  // in onReq() and onResp().
  services::SocialSdk::shared(services::SocialSite::WeChat)->handleOpenURL(url, *this);
  KWLShareHelper::shareInstance().applicationOpenURL(url, sourceApplication, annotation);
  services::PaymentAggregator::shared()->handleOpenURL(url);
  return true;
}

void KWLAppDelegate::onReq(const foundation::Value& request) { KWLShareWechatManager::shareInstance().onWechatReq(request); }
void KWLAppDelegate::onResp(const foundation::Value& response) {
  KWLShareWechatManager::shareInstance().onWechatResp(response);
}
