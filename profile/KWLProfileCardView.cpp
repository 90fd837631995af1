#include "profile/KWLProfileCardView.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/models/KWLUser.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {
std::weak_ptr<KWLProfileCardView>& shown() {
  static auto* card = new std::weak_ptr<KWLProfileCardView>();
  return *card;
}
}  // namespace

KWLProfileCardView::KWLProfileCardView() : ui::View(ui::Screen::main().bounds()) {
  setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.4));
  setAccessibilityIdentifier("KWLProfileCardView");
}

void KWLProfileCardView::showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::function<void()> completion) {
  if (show(user, {}) && completion) completion();
}

void KWLProfileCardView::showProfileCardWithUser(std::shared_ptr<KWLUser> user,
                                                 std::optional<std::int64_t> broadcastID, bool isInBroadcast,
                                                 bool isBroadcastUser, std::function<void()>) {
  show(user, {broadcastID, isInBroadcast, isBroadcastUser, false});
}

void KWLProfileCardView::showProfileCardWithUser(std::shared_ptr<KWLUser> user, bool shouldOrientation,
                                                 std::function<void()>) {
  Extra extra;
  extra.landscape = shouldOrientation;
  show(user, extra);
}

std::shared_ptr<KWLProfileCardView> KWLProfileCardView::show(const std::shared_ptr<KWLUser>& user,
                                                            const Extra& extra) {
  if (!user) return nullptr;
  if (auto old = current()) old->dismiss();
  auto card = std::make_shared<KWLProfileCardView>();
  card->user_ = user;
  card->broadcastID_ = extra.broadcastID;
  card->isInBroadcast_ = extra.isInBroadcast;
  card->isBroadcastUser_ = extra.isBroadcastUser;
  card->landscape_ = extra.landscape;
  const auto b = card->bounds();
  // The landscape layout keeps the panel narrow and centred on the wide screen.
  const double width = extra.landscape ? std::min(315.0, b.width() - 60) : b.width() - 60;
  auto panel = std::make_shared<ui::View>(ui::Rect{(b.width() - width) / 2, b.height() / 2 - 110, width, 220});
  panel->setBackgroundColor(KWLConfig::defaultWhiteColor());
  panel->layer().setCornerRadius(6);
  auto name = std::make_shared<ui::Label>(ui::Rect{10, 90, panel->bounds().width() - 20, 30});
  name->setTextAlignment(ui::TextAlignment::Center);
  name->setText(user->userName().value_or(""));
  panel->addSubview(name);
  const auto me = KWLUtility::currentUserId();
  if (!me || user->userID() != me) {
    card->messageButton_ = std::make_shared<ui::Button>(ui::Rect{(width - 100) / 2, 160, 100, 36});
    card->messageButton_->setTitle(KWLLocalizedString("私信"));
    card->messageButton_->setTitleColor(KWLConfig::defaultTintColor());
    panel->addSubview(card->messageButton_);
  }
  card->addSubview(panel);
  if (auto* window = ui::Application::shared().keyWindow()) window->addSubview(card);
  shown() = card;
  return card;
}

std::shared_ptr<KWLProfileCardView> KWLProfileCardView::current() {
  auto card = shown().lock();
  return card && card->superview() ? card : nullptr;
}

void KWLProfileCardView::dismiss() { removeFromSuperview(); }
