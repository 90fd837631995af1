#pragma once
// Remote-notification registration tests of the shared application, used at start-up and by
// the permission prompts. Main thread only.

// Above system version 8.0: the application's registered state; on 8.0 and earlier:
// whether any remote-notification type is enabled.
bool kwl_isRegisteredRemoteNotifications();
// True only above 8.0 when the application is registered and every type is switched off.
bool kwl_hasRegisteredRemoteNotificationsWithUserDenied();
// Registers for remote notifications of the types badge, sound and alert.
void kwl_registerRemoteNotifications();

// The type bits the registration asks for.
inline constexpr unsigned kKWLRemoteNotificationTypes = 1u | 2u | 4u;  // badge, sound, alert
