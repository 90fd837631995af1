#pragma once
// What screens below the application shell ask of it. The shell (the root tab bar, the
// app-link router) is built on every feature, so a feature reaches it only through these
// hooks, which KWLAppDelegate installs at start-up (KWLAppDelegate::installShellHooks).
// Before that, or in a program without the shell, a call logs once and does nothing.
// Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/KWLURLSkipSource.h"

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
  static void setPurchaseResults(PurchaseResults f);
  static void purchaseGoldBarSuccess(PurchaseSuccess success, PurchaseFailure failure);
};
