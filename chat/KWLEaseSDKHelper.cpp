#include "chat/KWLEaseSDKHelper.h"

#include "chat/KWLEaseAPNS.h"
#include "settings/KWLSettingsSwitchCell.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLInfoPlistManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ImClient.h"
#include "chat/KWLCVSExtension.h"
#include "chat/KWLEaseAPNS.h"
#include "chat/KWLEaseSDK.h"
#include "chat/KWLMessageExtension.h"
#include "network/KWLNetworkingManager.h"
#include "settings/KWLSettingsSwitchCell.h"

namespace {
constexpr const char* kLog = "KWLEaseSDKHelper";
std::string keychainService() { return KWLInfoPlistManager::sharedInstance().bundleName(); }
}  // namespace

struct KWLEaseSDKHelper::Observer : services::ImClientDelegate {
  // A group owner's "went live" notice becomes a message of the group's chat: read at once
  // when the group is on no-disturb or the notice is the user's own.
  static void importBroadcastNotice(services::ImMessage m, const KWLMessageContext& context) {
    auto client = services::ImClient::shared();
    foundation::Value extension;
    for (const auto& c : client->conversations()) {
      if (c.conversationId == m.conversationId) extension = c.ext;
    }
    KWLMessageContext groupContext = context;
    if (const auto* owner = foundation::findPath(extension, "owner_user_id"); owner && owner->is_number_integer()) {
      groupContext.groupOwnerID = owner->get<std::int64_t>();
    }
    if (KWLMessageExtension::kwlBodyType(m, groupContext) == 5) return;  // not a notice to show
    const auto* userId = foundation::findPath(m.ext, "user.id");
    const bool own = userId && userId->is_number_integer() && context.currentUserID &&
                     userId->get<std::int64_t>() == *context.currentUserID;
    const auto noDisturb = KWLCVSExtension::blackConversation(extension);
    m.isRead = own || (noDisturb && noDisturb->value != 0);
    if (auto s = client->insertMessage(m); !s) {
      foundation::logWarning(kLog, "a broadcast notice could not be kept: " + s.error().message);
      return;
    }
    KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
    foundation::NotificationCenter::defaultCenter().post(
        KWLChatReceiveMessageNotification, nullptr,
        foundation::Value{{"type", "cmd"},
                          {"kwlChatType", KWLMessageExtension::kwlChatType(m, groupContext)},
                          {"message", KWLEaseSDK::messageDictionary(m)}});
  }

  void imClientDidLoginFromOtherDevice() override {
    foundation::NotificationCenter::defaultCenter().post(KWLEaseLoginFromOtherDevice);
  }
  void imClientDidReceiveMessages(const std::vector<services::ImMessage>& messages) override {
    const auto context = KWLMessageContext::current();
    bool shown = false;
    for (const auto& m : messages) {
      if (m.bodyType == services::ImMessageBodyType::Command) {
        // The client keeps no command: the two the program knows become actions here.
        if (m.body == "fetch_group" && m.fromServer) {
          // A group changed on the server: read the groups again.
          KWLEaseSDKHelper::shareHelper().fetchKWLGroupGroup("/api/v4/getConversations", 0);
        } else if (m.body == "show_broadcast") {
          importBroadcastNotice(m, context);
        }
        continue;
      }
      if (KWLMessageExtension::kwlBodyType(m, context) == 5) continue;  // not shown
      shown = true;
      foundation::NotificationCenter::defaultCenter().post(
          KWLChatReceiveMessageNotification, nullptr,
          foundation::Value{{"type", "message"},
                            {"kwlChatType", KWLMessageExtension::kwlChatType(m, context)},
                            {"read", 0},
                            {"message", KWLEaseSDK::messageDictionary(m)}});
    }
    if (shown) KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
  }
};

KWLEaseSDKHelper::KWLEaseSDKHelper()
    : observer_(std::make_shared<Observer>()),
      recountQueue_(std::make_unique<foundation::SerialQueue>("KWLEaseSDKHelper.recount")),
      recountWaiting_(std::make_shared<std::atomic<bool>>(false)) {}

foundation::Value KWLEaseSDKHelper::unreadCounts(const std::vector<services::ImConversation>& conversations) {
  const auto context = KWLMessageContext::current();
  std::int64_t normal = 0, stranger = 0;
  for (const auto& c : conversations) {
    if (c.type == services::ImChatType::Chat) {
      const bool isStranger = !c.latestMessage.empty() && KWLMessageExtension::isStranger(c.latestMessage.front(), context);
      (isStranger ? stranger : normal) += c.unreadCount;
    } else if (c.type == services::ImChatType::GroupChat && KWLCVSExtension::kwlType(c.ext) == 1) {
      normal += c.unreadCount;
    }
  }
  return {{"normalUnread", normal}, {"strangerUnread", stranger}};
}

KWLEaseSDKHelper& KWLEaseSDKHelper::shareHelper() {
  static KWLEaseSDKHelper* helper = new KWLEaseSDKHelper();
  return *helper;
}

void KWLEaseSDKHelper::chatApplicationDidFinishLaunchingWithOptions(const foundation::Value&) {
  auto& info = KWLInfoPlistManager::sharedInstance();
  services::ImOptions options;
  options.appKey = info.chatAppKey().value_or("");
  options.apnsCertName = info.chatAPNSCertNameForDistribution().value_or("");
  auto client = services::ImClient::shared();
  client->addDelegate(observer_);
  if (auto s = client->initialize(options); !s) {
    foundation::logWarning(kLog, "messaging client did not start: " + s.error().message);
  }
  // The settings' night no-disturb switch sets the messaging pushes' window.
  KWLMessagingPushSettings settings = KWLMessagingPushSettings::installed();
  settings.apnsNodisturb = [](bool on) { KWLEaseAPNS::shareInstance().apnsNodisturb(on); };
  // The group settings' message switch ignores (or receives again) the group's pushes.
  settings.ignoreGroupPush = [](const std::string& groupID, bool ignore) {
    auto client = services::ImClient::shared();
    foundation::globalQueue().async([client, groupID, ignore] {
      if (auto s = client->ignoreGroupPush(groupID, ignore); !s) {
        foundation::logWarning(kLog, "group push option not kept: " + s.error().message);
      }
    });
  };
  KWLMessagingPushSettings::install(std::move(settings));
}

void KWLEaseSDKHelper::chatApplicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
  auto client = services::ImClient::shared();
  foundation::globalQueue().async([client, token] {
    if (auto s = client->bindDeviceToken(token); !s) foundation::logWarning(kLog, "device token not bound");
  });
}

void KWLEaseSDKHelper::didUnreadMessagesCountChanged() {
  // One waiting recount reads the newest state for every call that came before it started.
  if (recountWaiting_->exchange(true)) return;
  auto client = services::ImClient::shared();
  recountQueue_->async([client, waiting = recountWaiting_] {
    waiting->store(false);
    const foundation::Value counts = unreadCounts(client->conversations());
    foundation::NotificationCenter::defaultCenter().post(KWLMessageNumberNotification, nullptr, counts);
  });
}

std::optional<std::string> KWLEaseSDKHelper::storedPassword() {
  auto v = foundation::Keychain::shared().password(keychainService(), KWLEasePasswordKey);
  if (!v) return std::nullopt;
  return *v;
}

void KWLEaseSDKHelper::loginWithUsername(const foundation::Value* username, const foundation::Value* password) {
  if (!username || !password || !foundation::isText(*username) || !foundation::isText(*password)) return;
  const std::string name = username->get<std::string>();
  const std::string pass = password->get<std::string>();
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setString(KWLEaseUsernameKey, name);
  foundation::Keychain::shared().setPassword(keychainService(), KWLEasePasswordKey, pass);
  defaults.synchronize();
  auto client = services::ImClient::shared();
  if (client->isAutoLogin() && client->isLoggedIn()) return;
  client->loginAsync(name, pass, [client](foundation::Status s) {
    if (s) {
      client->setAutoLogin(true);
      KWLEaseSDKHelper::shareHelper().asyncGroupFromServer();
    } else {
      foundation::logWarning(kLog, "messaging sign-in failed: " + s.error().message);
    }
  });
}

void KWLEaseSDKHelper::asyncGroupFromServer() {
  auto& defaults = foundation::UserDefaults::standard();
  if (defaults.object(KWLFetchChatGroupKey)) {
    // Groups already read in this session: enter their rooms again from the store.
    for (const auto& c : services::ImClient::shared()->conversations()) {
      if (c.type == services::ImChatType::GroupChat) services::ImClient::shared()->joinGroup(c.conversationId);
    }
    return;
  }
  defaults.setString(KWLFetchChatGroupKey, "NO");
  fetchKWLGroupGroup("/api/v4/getConversations", 1);
}

void KWLEaseSDKHelper::fetchKWLGroupGroup(const std::string& path, int groupType) {
  KWLNetworkingManager::postRequestWithPath(
      path, foundation::Value::object(),
      [groupType](const foundation::Value& reply) {
        const foundation::Value* list = foundation::findPath(reply, "data.conversations");
        if (!list || !list->is_array() || list->empty()) return;
        auto client = services::ImClient::shared();
        for (const auto& c : *list) {
          if (!c.is_object()) continue;
          const auto type = foundation::textAt(c, "type");
          const auto groupId = foundation::textAt(c, "group_id");
          if (!type || (*type != "group" && *type != "followers_group") || !groupId || groupId->empty()) continue;
          const auto value = [&](std::string_view path) {
            const foundation::Value* v = foundation::findPath(c, path);
            return v ? *v : foundation::Value(nullptr);
          };
          const foundation::Value ext = {{"type", *type},
                                         {"conversation_id", value("id")},
                                         {"conversation_title", value("name")},
                                         {"owner_user_id", value("owner_user.id")},
                                         {"avatar_urls", value("avatar_urls")},
                                         {"noDisturb", 0},
                                         {"n_members", value("n_members")}};
          if (auto s = client->saveConversationExt(*groupId, services::ImChatType::GroupChat, ext); !s) {
            foundation::logWarning(kLog, "group conversation not saved: " + s.error().message);
            continue;
          }
          // The first fetch switches every listed group's pushes on.
          if (auto s = client->ignoreGroupPush(*groupId, false); !s) {
            foundation::logWarning(kLog, "group pushes not switched on: " + s.error().message);
          }
          client->joinGroup(*groupId);
        }
        const foundation::Value* next = foundation::findPath(reply, "meta.next_url");
        if (next && next->is_string() && !next->get<std::string>().empty()) {
          KWLEaseSDKHelper::shareHelper().fetchKWLGroupGroup(next->get<std::string>(), groupType);
          return;
        }
        KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
        foundation::NotificationCenter::defaultCenter().post(KWLChatGroupListUpdateNotification);
      },
      [groupType](const net::HttpError& error) {
        foundation::logWarning(kLog, "groups not read: " + error.message);
        if (groupType == 1) foundation::UserDefaults::standard().remove(KWLFetchChatGroupKey);
      });
}

void KWLEaseSDKHelper::logoutWithUUIDUnbind(bool unbind) {
  if (unbind) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.remove(KWLFetchChatGroupKey);
    defaults.remove(KWLEaseUsernameKey);
    defaults.remove(KWLEasePasswordKey);
    foundation::Keychain::shared().removePassword(keychainService(), KWLEasePasswordKey);
    defaults.synchronize();
  }
  auto client = services::ImClient::shared();
  const auto unbinding = unbind ? services::ImDeviceTokenUnbinding::Unbind : services::ImDeviceTokenUnbinding::Keep;
  foundation::globalQueue().async([client, unbinding] {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (client->logout(unbinding)) return;
    }
    foundation::logWarning(kLog, "messaging sign-out failed three times");
  });
}
