#include "settings/KWLAuthorizationView.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/services/PermissionCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

using services::PermissionCenter;
using services::PermissionKind;

namespace {
bool granted(PermissionKind kind) { return PermissionCenter::shared()->isGranted(kind); }
}  // namespace

KWLAuthorizationView::KWLAuthorizationView() : ui::View(ui::Screen::main().bounds()) {
  setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.6));
  setAccessibilityIdentifier("KWLAuthorizationView");
}

std::shared_ptr<KWLAuthorizationView> KWLAuthorizationView::shareInstance() {
  static auto* panel = new std::shared_ptr<KWLAuthorizationView>(std::make_shared<KWLAuthorizationView>());
  return *panel;
}

void KWLAuthorizationView::setWillShowAuthorizationView(bool show) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setBool(KWLDidShowAuthorizationViewKey, show);
  defaults.synchronize();
}

bool KWLAuthorizationView::checkAuthorizationInfo(long type) {
  switch (type) {
    case 1:
      return !granted(PermissionKind::Notifications);
    case 2:
      return !granted(PermissionKind::AddressBook);
    case 3:
      return !granted(PermissionKind::Location);
    default:
      if (!granted(PermissionKind::Camera) || !granted(PermissionKind::Microphone)) return true;
      return !granted(PermissionKind::Location);
  }
}

void KWLAuthorizationView::showAuthorizationViewWithType(long type, std::function<void()> completion) {
  auto panel = shareInstance();
  panel->type_ = type;
  panel->updateAuthorizationState();
  if (auto* window = ui::Application::shared().keyWindow()) {
    panel->setFrame(window->bounds());
    window->addSubview(panel);
  }
  setWillShowAuthorizationView(true);
  if (completion) completion();
}

void KWLAuthorizationView::hideAuthorizationViewCompletion(std::function<void()> completion) {
  shareInstance()->removeFromSuperview();
  if (completion) completion();
}

bool KWLAuthorizationView::isShowing() { return shareInstance()->superview() != nullptr; }

void KWLAuthorizationView::updateAuthorizationState() {
  int missing = 0;
  for (auto kind : {PermissionKind::Notifications, PermissionKind::Location, PermissionKind::Camera,
                    PermissionKind::Microphone, PermissionKind::AddressBook}) {
    if (!granted(kind)) ++missing;
  }
  missing_ = missing;
}
