#include "app/core/KWLShellHooks.h"

#include <utility>

#include "platform/foundation/Log.h"
#include "platform/net/HttpError.h"

namespace {
struct Hooks {
  KWLShellHooks::RootScreenFactory rootScreen;
  KWLShellHooks::DismissVideoPlayers dismissVideoPlayers;
  KWLShellHooks::SkipURL skipURL;
  KWLShellHooks::PurchaseResults purchaseResults;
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

void KWLShellHooks::setPurchaseResults(PurchaseResults f) { hooks().purchaseResults = std::move(f); }

void KWLShellHooks::purchaseGoldBarSuccess(PurchaseSuccess success, PurchaseFailure failure) {
  if (hooks().purchaseResults) return hooks().purchaseResults(std::move(success), std::move(failure));
  missing("the purchase results");
}
