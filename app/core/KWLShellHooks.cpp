#include "app/core/KWLShellHooks.h"

#include <utility>

#include "platform/foundation/Log.h"
#include "platform/net/HttpError.h"

namespace {
struct Hooks {
  KWLShellHooks::RootScreenFactory rootScreen;
  KWLShellHooks::DismissVideoPlayers dismissVideoPlayers;
  KWLShellHooks::SkipURL skipURL;
  KWLShellHooks::BroadcastSkipURL broadcastSkipURL;
  KWLShellHooks::PurchaseResults purchaseResults;
  KWLShellHooks::ShowPlayer showPlayer;
  KWLShellHooks::ShowPlayerByID showPlayerByID;
  KWLShellHooks::ScreenFactory screenFactory;
  KWLShellHooks::ShowProfileCard showProfileCard;
  KWLShellHooks::ShowGroupProfileCard showGroupProfileCard;
  KWLShellHooks::ShowBroadcastWithChatGroups showBroadcastWithChatGroups;
  std::function<void()> showLoginScreen;
  KWLShellHooks::RecordsScreenFactory receivedCustomGiftRecords;
  KWLShellHooks::SponsorsPageFactory sponsorsPage;
  KWLShellHooks::ChatScreenFactory chatScreen;
};

Hooks& hooks() {
  static Hooks instance;
  return instance;
}

void missing(const char* name) {
  static bool logged = false;
  if (!logged) {
    logged = true;
    foundation::logError("KWLShellHooks", std::string("no application shell installed; ") + name + " does nothing");
  }
}
}  // namespace

void KWLShellHooks::setRootScreenFactory(RootScreenFactory f) { hooks().rootScreen = std::move(f); }

std::shared_ptr<ui::ViewController> KWLShellHooks::makeRootScreen() {
  if (hooks().rootScreen) return hooks().rootScreen();
  missing("the root screen");
  return nullptr;
}

void KWLShellHooks::setDismissAllVideoPlayers(DismissVideoPlayers f) { hooks().dismissVideoPlayers = std::move(f); }

void KWLShellHooks::dismissAllVideoPlayers(std::function<void()> completion) {
  if (hooks().dismissVideoPlayers) return hooks().dismissVideoPlayers(std::move(completion));
  missing("dismissing the video screens");
}

void KWLShellHooks::setSkipURL(SkipURL f) { hooks().skipURL = std::move(f); }

void KWLShellHooks::skipURL(const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller,
                            KWLURLSkipSource source) {
  if (hooks().skipURL) return hooks().skipURL(url, std::move(controller), source);
  missing("the app-link router");
}

void KWLShellHooks::setShowPlayer(ShowPlayer show, ShowPlayerByID showByID) {
  hooks().showPlayer = std::move(show);
  hooks().showPlayerByID = std::move(showByID);
}

void KWLShellHooks::showPlayerViewControllerWithBroadcast(std::shared_ptr<KWLBroadcast> broadcast,
                                                          unsigned long loopType) {
  if (!broadcast) return;
  if (hooks().showPlayer) return hooks().showPlayer(std::move(broadcast), loopType);
  missing("showing the player");
}

void KWLShellHooks::showPlayerViewControllerWithBroadcastByID(std::int64_t broadcastID, unsigned long loopType) {
  if (hooks().showPlayerByID) return hooks().showPlayerByID(broadcastID, loopType);
  missing("showing the player");
}

void KWLShellHooks::setBroadcastSkipURL(BroadcastSkipURL f) { hooks().broadcastSkipURL = std::move(f); }

void KWLShellHooks::broadcastSkipURL(const std::optional<std::string>& url,
                                     std::shared_ptr<ui::ViewController> controller) {
  if (hooks().broadcastSkipURL) return hooks().broadcastSkipURL(url, std::move(controller));
  missing("the live rooms' link router");
}

void KWLShellHooks::setPurchaseResults(PurchaseResults f) { hooks().purchaseResults = std::move(f); }

void KWLShellHooks::purchaseGoldBarSuccess(PurchaseSuccess success, PurchaseFailure failure) {
  if (hooks().purchaseResults) return hooks().purchaseResults(std::move(success), std::move(failure));
  missing("the purchase results");
}

void KWLShellHooks::setScreenFactory(ScreenFactory f) { hooks().screenFactory = std::move(f); }

std::shared_ptr<ui::ViewController> KWLShellHooks::makeScreen(const std::string& name, std::shared_ptr<KWLUser> user) {
  if (hooks().screenFactory) return hooks().screenFactory(name, std::move(user));
  missing("opening a screen of another subsystem");
  return nullptr;
}

void KWLShellHooks::setShowProfileCard(ShowProfileCard f) { hooks().showProfileCard = std::move(f); }

void KWLShellHooks::showProfileCard(std::shared_ptr<KWLUser> user) {
  if (hooks().showProfileCard) return hooks().showProfileCard(std::move(user));
  missing("the profile card");
}

void KWLShellHooks::setShowGroupProfileCard(ShowGroupProfileCard f) { hooks().showGroupProfileCard = std::move(f); }

void KWLShellHooks::showGroupProfileCard(std::shared_ptr<KWLUser> user, std::optional<std::int64_t> ownerID,
                                         std::optional<std::int64_t> conversationID) {
  if (hooks().showGroupProfileCard) return hooks().showGroupProfileCard(std::move(user), ownerID, conversationID);
  missing("the group member's profile card");
}

void KWLShellHooks::setShowBroadcastWithChatGroups(ShowBroadcastWithChatGroups f) {
  hooks().showBroadcastWithChatGroups = std::move(f);
}

void KWLShellHooks::showBroadcastWithChatGroups(std::vector<std::shared_ptr<KWLChatGroup>> groups) {
  if (hooks().showBroadcastWithChatGroups) return hooks().showBroadcastWithChatGroups(std::move(groups));
  missing("the broadcaster screen");
}

void KWLShellHooks::setShowLoginScreen(std::function<void()> f) { hooks().showLoginScreen = std::move(f); }

void KWLShellHooks::showLoginScreen() {
  if (hooks().showLoginScreen) return hooks().showLoginScreen();
  missing("the sign-in screen");
}

void KWLShellHooks::setReceivedCustomGiftRecords(RecordsScreenFactory f) { hooks().receivedCustomGiftRecords = std::move(f); }

std::shared_ptr<ui::ViewController> KWLShellHooks::makeReceivedCustomGiftRecords() {
  return hooks().receivedCustomGiftRecords ? hooks().receivedCustomGiftRecords() : nullptr;
}

void KWLShellHooks::setChatScreenFactory(ChatScreenFactory f) { hooks().chatScreen = std::move(f); }

std::shared_ptr<ui::ViewController> KWLShellHooks::makeChatScreen(std::shared_ptr<KWLUser> user, bool inBroadcast) {
  return hooks().chatScreen ? hooks().chatScreen(std::move(user), inBroadcast) : nullptr;
}

void KWLShellHooks::setSponsorsPageFactory(SponsorsPageFactory f) { hooks().sponsorsPage = std::move(f); }

std::shared_ptr<ui::ViewController> KWLShellHooks::makeSponsorsPage(std::shared_ptr<KWLUser> user,
                                                                    SponsorsPageOptions options) {
  return hooks().sponsorsPage ? hooks().sponsorsPage(std::move(user), options) : nullptr;
}
