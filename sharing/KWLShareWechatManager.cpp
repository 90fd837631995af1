#include "sharing/KWLShareWechatManager.h"

#include "platform/foundation/Log.h"
#include "platform/services/SocialSdk.h"

KWLShareWechatManager& KWLShareWechatManager::shareInstance() {
  static KWLShareWechatManager* manager = new KWLShareWechatManager();
  return *manager;
}

bool KWLShareWechatManager::wechatInstalled() const {
  auto sdk = services::SocialSdk::shared(services::SocialSite::WeChat);
  return sdk && sdk->isInstalled();
}

void KWLShareWechatManager::onWechatReq(const foundation::Value&) {
  foundation::logInfo("KWLShareWechatManager", "WeChat request received");
}

void KWLShareWechatManager::onWechatResp(const foundation::Value&) {
  foundation::logInfo("KWLShareWechatManager", "WeChat response received");
}

void KWLShareWechatManager::shareWeChatTitle(const std::string& title, const std::string& message,
                                             const std::optional<std::string>& image, const std::string& url, long type,
                                             std::function<void()> success, std::function<void()> failure) {
  if (type != 3 && type != 4) return;
  if (!wechatInstalled()) {
    if (failure) failure();
    return;
  }
  sent_.push_back({title, message, url, image ? image : std::optional<std::string>("share_1"), type});
  if (success) success();
}
