/*
 * Hands a nickname and a night no-disturb window to the messaging client. The window is set on the
 * caller's thread before the options upload is queued, so the upload starts after the client has
 * the new value. A failed call is logged and goes no further.
 */
#include "chat/KWLEaseAPNS.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/services/ImClient.h"

KWLEaseAPNS& KWLEaseAPNS::shareInstance() {
  static KWLEaseAPNS* apns = new KWLEaseAPNS();
  return *apns;
}

void KWLEaseAPNS::apnsNickName(const std::optional<std::string>& nickName) {
  if (!nickName) return;
  auto client = services::ImClient::shared();
  if (lastNickName_ == nickName || client->pushNickname() == nickName) return;
  // Kept before the queued call has run, so a second call with the same name in the meantime sends
  // nothing.
  lastNickName_ = nickName;
  foundation::globalQueue().async([client, name = *nickName] {
    if (auto s = client->setPushNickname(name); !s) foundation::logWarning("KWLEaseAPNS", "push nickname not set");
  });
}

void KWLEaseAPNS::apnsNodisturb(bool on) {
  auto client = services::ImClient::shared();
  const std::optional<services::ImNoDisturbWindow> window =
      on ? std::optional<services::ImNoDisturbWindow>(services::ImNoDisturbWindow{23, 8}) : std::nullopt;
  if (auto s = client->setPushNoDisturb(window); !s) foundation::logWarning("KWLEaseAPNS", "no-disturb window not set");
  apnsUpdateOptions();
}

void KWLEaseAPNS::apnsUpdateOptions() {
  foundation::globalQueue().async([client = services::ImClient::shared()] {
    if (auto s = client->updatePushOptions(); !s) foundation::logWarning("KWLEaseAPNS", "push options not uploaded");
  });
}
