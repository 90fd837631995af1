#include "profile/KWLProfileCardView.h"

#include "app/models/KWLUser.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Application.h"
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
  if (!user) return;
  if (auto old = current()) old->dismiss();
  auto card = std::make_shared<KWLProfileCardView>();
  card->user_ = user;
  const auto b = card->bounds();
  auto panel = std::make_shared<ui::View>(ui::Rect{30, b.height() / 2 - 110, b.width() - 60, 220});
  panel->setBackgroundColor(KWLConfig::defaultWhiteColor());
  panel->layer().setCornerRadius(6);
  auto name = std::make_shared<ui::Label>(ui::Rect{10, 90, panel->bounds().width() - 20, 30});
  name->setTextAlignment(ui::TextAlignment::Center);
  name->setText(user->userName().value_or(""));
  panel->addSubview(name);
  card->addSubview(panel);
  if (auto* window = ui::Application::shared().keyWindow()) window->addSubview(card);
  shown() = card;
  if (completion) completion();
}

std::shared_ptr<KWLProfileCardView> KWLProfileCardView::current() {
  auto card = shown().lock();
  return card && card->superview() ? card : nullptr;
}

void KWLProfileCardView::dismiss() { removeFromSuperview(); }
