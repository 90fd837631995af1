#include "chat/KWLChatConfig.h"

#include "app/core/KWLInfoPlistManager.h"

KWLChatConfig::KWLChatConfig()
    : chatCustomerServiceID_(KWLInfoPlistManager::sharedInstance().chatCustomerServiceID().value_or("")) {}

KWLChatConfig& KWLChatConfig::shareInstance() {
  static KWLChatConfig* config = new KWLChatConfig();
  return *config;
}
