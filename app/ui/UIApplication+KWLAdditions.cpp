#include "app/ui/UIApplication+KWLAdditions.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace {
bool above80() { return ui::Device::compareVersions(ui::Device::current().systemVersion(), "8.0") > 0; }
}  // namespace

bool kwl_isRegisteredRemoteNotifications() {
  auto& app = ui::Application::shared();
  if (above80()) return app.isRegisteredForRemoteNotifications();
  return app.enabledRemoteNotificationTypes() != 0;
}

bool kwl_hasRegisteredRemoteNotificationsWithUserDenied() {
  auto& app = ui::Application::shared();
  return above80() && app.isRegisteredForRemoteNotifications() && app.enabledRemoteNotificationTypes() == 0;
}

void kwl_registerRemoteNotifications() {
  // The platform offers one registration call; the push stand-in answers it with the
  // registered state and the enabled types.
  ui::Application::shared().registerForRemoteNotifications();
}
