#pragma once
// What screens below the application shell ask of it. The shell (the root tab bar, the
// app-link router) is built on every feature, so a feature reaches it only through these
// hooks, which KWLAppDelegate installs at start-up (KWLAppDelegate::installShellHooks).
// Before that, or in a program without the shell, a call logs once and does nothing.
// Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/KWLURLSkipSource.h"

class KWLBroadcast;
class KWLChatGroup;
class KWLUser;

namespace net {
struct HttpError;
}
namespace ui {
class ViewController;
}

struct KWLShellHooks {
  using RootScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
  using DismissVideoPlayers = std::function<void(std::function<void()> completion)>;
  using SkipURL = std::function<void(const std::optional<std::string>& url,
                                     std::shared_ptr<ui::ViewController> controller, KWLURLSkipSource source)>;
  using PurchaseSuccess = std::function<void(bool success, bool cancelled)>;
  using PurchaseFailure = std::function<void(const net::HttpError& error)>;
  using PurchaseResults = std::function<void(PurchaseSuccess, PurchaseFailure)>;
  using ShowPlayer = std::function<void(std::shared_ptr<KWLBroadcast> broadcast, unsigned long loopType)>;
  using ShowPlayerByID = std::function<void(std::int64_t broadcastID, unsigned long loopType)>;

  // The root screen of a signed-in user (the root tab bar); null without a hook.
  static void setRootScreenFactory(RootScreenFactory f);
  static std::shared_ptr<ui::ViewController> makeRootScreen();

  // Dismisses the presented player or broadcaster screen, then calls completion.
  static void setDismissAllVideoPlayers(DismissVideoPlayers f);
  static void dismissAllVideoPlayers(std::function<void()> completion);

  // The app-link router's general entry and its purchase result blocks.
  static void setSkipURL(SkipURL f);
  static void skipURL(const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller,
                      KWLURLSkipSource source);
  // The root tab bar presents the player for the broadcast with the swipe list of the loop
  // type (3 popular, 2 recent, 1 following, 0 ranks); a broadcast already shown stays.
  static void setShowPlayer(ShowPlayer show, ShowPlayerByID showByID);
  static void showPlayerViewControllerWithBroadcast(std::shared_ptr<KWLBroadcast> broadcast, unsigned long loopType);
  static void showPlayerViewControllerWithBroadcastByID(std::int64_t broadcastID, unsigned long loopType);

  // The live rooms' own entry of the router (web pages, broadcasts, users, a user's live
  // broadcast, the verification screen; never a purchase or another screen of the app).
  using BroadcastSkipURL =
      std::function<void(const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller)>;
  static void setBroadcastSkipURL(BroadcastSkipURL f);
  static void broadcastSkipURL(const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller);
  static void setPurchaseResults(PurchaseResults f);
  static void purchaseGoldBarSuccess(PurchaseSuccess success, PurchaseFailure failure);

  // Screens of later subsystems that the settings open, by name: "blacklist" (the own
  // blacklist of the user), "thirdPart" (the account bindings), "agentTeam" (the team of the
  // agent user), "agentInvitation" (the invitation of the agent user), "rankPage" (the rank
  // boards, to be pushed), "recommendUsers" (the recommended users, to be presented in a
  // navigation controller), "avatarPicker" (the avatar upload picker), "sponsorsPage" and
  // "sponsorsPageTotal" (the user's sponsor board on its week or total page, to be pushed)
  // and "test". Null without a hook or for a screen this build does not have.
  using ScreenFactory =
      std::function<std::shared_ptr<ui::ViewController>(const std::string& name, std::shared_ptr<KWLUser> user)>;
  static void setScreenFactory(ScreenFactory f);
  static std::shared_ptr<ui::ViewController> makeScreen(const std::string& name, std::shared_ptr<KWLUser> user);
  // Makes a new sign-in screen the window's root.
  static void setShowLoginScreen(std::function<void()> f);
  static void showLoginScreen();
  // Shows the pop-up profile card of a user (nothing for a null user).
  using ShowProfileCard = std::function<void(std::shared_ptr<KWLUser> user)>;
  static void setShowProfileCard(ShowProfileCard f);
  static void showProfileCard(std::shared_ptr<KWLUser> user);
  // The profile card of a group's member, with the group's owner and server conversation
  // id, so that the owner is offered the member's removal from the group.
  using ShowGroupProfileCard = std::function<void(std::shared_ptr<KWLUser> user, std::optional<std::int64_t> ownerID,
                                                  std::optional<std::int64_t> conversationID)>;
  static void setShowGroupProfileCard(ShowGroupProfileCard f);
  static void showGroupProfileCard(std::shared_ptr<KWLUser> user, std::optional<std::int64_t> ownerID,
                                   std::optional<std::int64_t> conversationID);
  // The root tab bar presents the broadcaster screen with these chat groups chosen for the
  // announcement of the broadcast.
  using ShowBroadcastWithChatGroups = std::function<void(std::vector<std::shared_ptr<KWLChatGroup>> groups)>;
  static void setShowBroadcastWithChatGroups(ShowBroadcastWithChatGroups f);
  static void showBroadcastWithChatGroups(std::vector<std::shared_ptr<KWLChatGroup>> groups);
  // The received custom-gift records (gifts/), which the wallet's gold-bar history opens;
  // null without a hook.
  using RecordsScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
  static void setReceivedCustomGiftRecords(RecordsScreenFactory f);
  static std::shared_ptr<ui::ViewController> makeReceivedCustomGiftRecords();
  // The sponsor boards of one user ("周榜" and "总榜"). A presented screen has a close
  // button, a pushed one a back button; `openOnTotal` turns it to "总榜" whenever it comes on
  // screen. The caller presents the screen in a KWLBaseNavigationController or pushes it.
  // Null without a hook.
  struct SponsorsPageOptions {
    bool showCloseButton = false;
    bool openOnTotal = false;
  };
  using SponsorsPageFactory =
      std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<KWLUser> user, SponsorsPageOptions options)>;
  static void setSponsorsPageFactory(SponsorsPageFactory f);
  static std::shared_ptr<ui::ViewController> makeSponsorsPage(std::shared_ptr<KWLUser> user, SponsorsPageOptions options);
  // The one-to-one chat with a user, as the profile card opens it (a close button instead of
  // a back button); `inBroadcast` says the card was opened in a live room. Null without a hook.
  using ChatScreenFactory =
      std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<KWLUser> user, bool inBroadcast)>;
  static void setChatScreenFactory(ChatScreenFactory f);
  static std::shared_ptr<ui::ViewController> makeChatScreen(std::shared_ptr<KWLUser> user, bool inBroadcast);
};
