#include "profile/KWLContactsManager.h"

#include "platform/foundation/Json.h"

#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"

KWLContactsManager& KWLContactsManager::sharedInstance() {
  static KWLContactsManager* manager = new KWLContactsManager();
  return *manager;
}

void KWLContactsManager::uploadContacts() {
  auto source = source_;
  if (!source) return;
  foundation::globalQueue().async([source] {
    foundation::Value contacts = source();
    if (!contacts.is_array() || contacts.empty()) return;
    foundation::mainQueue().async([contacts = std::move(contacts)] {
      KWLNetworkingManager::postRequestWithPath("/api/v4/uploadContacts", foundation::Value{{"contacts", contacts}},
                                                nullptr, nullptr);
    });
  });
}
