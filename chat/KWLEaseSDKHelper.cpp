/*
 * Ties the messaging client to the rest of the program: starts it, signs in and out, copies the
 * server's groups and block list into its store, and turns its callbacks into notifications and
 * unread counts. Launch registers the observer; a sign-in, by hand or automatic, then starts the
 * group, conversation and block-list reads. The group read goes page by page and removes local
 * groups only after the last page. It shares joined_ with the methods that list or remove one
 * group, and a mark in the user defaults keeps it from running twice. Changes to unread state end
 * in didUnreadMessagesCountChanged, which merges bursts into one recount.
 */
#include "chat/KWLEaseSDKHelper.h"

#include "chat/KWLEaseAPNS.h"
#include "settings/KWLSettingsSwitchCell.h"

#include "platform/foundation/Json.h"

#include <set>

#include "app/core/KWLInfoPlistManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ImClient.h"
#include "chat/KWLCVSExtension.h"
#include "chat/KWLChatConfig.h"
#include "chat/KWLConversationModel.h"
#include "chat/KWLEaseSDK.h"
#include "chat/KWLMessageExtension.h"
#include "network/KWLNetworkingManager.h"
#include "settings/KWLSettingsSwitchCell.h"

namespace {
constexpr const char* kLog = "KWLEaseSDKHelper";
// fetchKWLGroupGroup's kind of read after the messaging connection came back.
constexpr int kGroupsAfterReconnection = 2;
// Storing, reading and removing the password all go through this name; if one of them used
// another, the entry would not be found.
std::string keychainService() { return KWLInfoPlistManager::sharedInstance().bundleName(); }
// The server answered that the thing asked for does not exist for this user (for a group:
// the user is not, or no longer, in it).
bool isNotFound(const net::HttpError& error) {
  if (error.statusCode() == 404) return true;
  // An error without an answer or a body says nothing about membership. Taking it as "not found"
  // would let a lost connection delete a group through refreshGroup.
  if (!error.hasResponse() || error.body.empty()) return false;
  auto reply = foundation::parseJson(error.body);
  if (!reply) return false;
  const auto code = foundation::textAt(*reply, "meta.error_code");
  return code && *code == "not_found";
}
// A sign-in is under way (main queue).
std::atomic<bool>& signingIn() {
  // Set just before loginAsync and cleared first thing in its callback. relogin reads it so that
  // it does not start a second sign-in beside the first.
  static std::atomic<bool> flag{false};
  return flag;
}
}  // namespace

// The delegate registered at launch. It holds no data: its callbacks work on the client's store
// and on shareHelper(), so what they learn is kept there.
struct KWLEaseSDKHelper::Observer : services::ImClientDelegate {
  // A group owner's "went live" notice becomes a message of the group's chat: read at once
  // when the group is on no-disturb or the notice is the user's own.
  static void importBroadcastNotice(services::ImMessage m, const KWLMessageContext& context) {
    auto client = services::ImClient::shared();
    foundation::Value extension;
    for (const auto& c : client->conversations()) {
      if (c.conversationId == m.conversationId) extension = c.ext;
    }
    // A copy, because the owner found here belongs to this group alone; the caller uses the same
    // context for the other messages of the batch.
    KWLMessageContext groupContext = context;
    if (const auto* owner = foundation::findPath(extension, "owner_user_id"); owner && owner->is_number_integer()) {
      groupContext.groupOwnerID = owner->get<std::int64_t>();
    }
    if (KWLMessageExtension::kwlBodyType(m, groupContext) == 5) return;  // not a notice to show
    const auto* userId = foundation::findPath(m.ext, "user.id");
    // Both ids must be present to match; a notice without a user id counts as someone else's.
    const bool own = userId && userId->is_number_integer() && context.currentUserID &&
                     userId->get<std::int64_t>() == *context.currentUserID;
    const auto noDisturb = KWLCVSExtension::blackConversation(extension);
    // Decided before the insert, so the stored message has the right read state by the time the
    // recount below looks at it.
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

  void imClientAutoLoginDidComplete(const std::optional<foundation::Error>& error) override {
    // Signed in by itself at start-up: the groups and the conversations are read as after a
    // sign-in by hand (the push options are not).
    if (error) return;
    auto client = services::ImClient::shared();
    if (!client || !client->isLoggedIn()) return;
    auto& hub = KWLEaseSDKHelper::shareHelper();
    hub.asyncGroupFromServer();
    hub.asyncConversationFromDB();
    hub.asyncBlockListFromServer();
  }
  void imClientDidLoginFromOtherDevice() override {
    foundation::NotificationCenter::defaultCenter().post(KWLEaseLoginFromOtherDevice);
    // The credentials stay: the next conversation list signs in again with them.
    KWLEaseSDKHelper::shareHelper().logoutWithUUIDUnbind(false);
  }
  void imClientDidRemoveAccount() override { KWLEaseSDKHelper::shareHelper().logoutWithUUIDUnbind(false); }
  // The connection came back: a group made meanwhile may have been told of while it was
  // down, so the server's list is read again for groups this device does not know yet.
  void imClientDidReconnect() override {
    KWLEaseSDKHelper::shareHelper().fetchKWLGroupGroup("/api/v4/getConversations", kGroupsAfterReconnection);
  }
  // The context is taken once for the batch, and the recount is asked for once at the end: ten new
  // messages cause ten notifications but one recount. Commands and messages of body kind 5 leave
  // the loop early and do not set the recount flag here.
  void imClientDidReceiveMessages(const std::vector<services::ImMessage>& messages) override {
    const auto context = KWLMessageContext::current();
    bool recount = false;
    for (const auto& m : messages) {
      if (m.bodyType == services::ImMessageBodyType::Command) {
        // The client keeps no command: the two the program knows become actions here.
        if (m.body == "fetch_group" && m.fromServer) {
          refreshGroup(m.conversationId);
        } else if (m.body == "show_broadcast") {
          importBroadcastNotice(m, context);
        }
        continue;
      }
      if (KWLMessageExtension::kwlBodyType(m, context) == 5) continue;  // not shown
      // A muted group's message is read on arrival and raises no count.
      const bool read = m.chatType == services::ImChatType::GroupChat && KWLEaseSDKHelper::takeGroupMessage(m);
      if (!read) recount = true;
      // Posted after takeGroupMessage, so a listener that reads the group's extension finds it
      // already filled from this message, and "read" tells whether the group was muted.
      foundation::NotificationCenter::defaultCenter().post(
          KWLChatReceiveMessageNotification, nullptr,
          foundation::Value{{"type", "message"},
                            {"kwlChatType", KWLMessageExtension::kwlChatType(m, context)},
                            {"read", read ? 1 : 0},
                            {"message", KWLEaseSDK::messageDictionary(m)}});
    }
    if (recount) KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
  }

  // A group's data changed on the server: read that one group again (its extension takes the
  // server's values, the user's no-disturb setting among them). A group the server no longer
  // shows this user (removed, dissolved) ends here. A group this device does not know yet (made
  // or joined while signed in) is read and listed, so that it can be opened before its first
  // message; one that is listed here but has no message yet is left alone.
  static void refreshGroup(const std::string& groupId) {
    // The store is looked up before the request, and the answer to "known" is carried into both
    // callbacks, because the fetch itself saves the conversation and would make a new group look
    // known.
    if (groupId.empty()) return;
    bool known = false, hasMessage = false;
    for (const auto& c : services::ImClient::shared()->conversations()) {
      if (c.conversationId != groupId) continue;
      known = true;
      hasMessage = !c.latestMessage.empty();
    }
    if (known && !hasMessage) return;
    KWLEaseSDK::shareInstance().fetchConversationWithcvsID(
        std::nullopt, groupId,
        [groupId, known](const std::optional<services::ImConversation>& conversation) {
          if (!conversation) return;
          // A group new to this device goes to listGroup, which announces a changed list; a known
          // one gets an info update for its own id.
          if (!known) {
            KWLEaseSDKHelper::shareHelper().listGroup(groupId);
            return;
          }
          foundation::NotificationCenter::defaultCenter().post(KWLChatGroupInfoUpdateNotification, nullptr,
                                                               foundation::Value{{"group_id", groupId}});
        },
        [groupId, known](const net::HttpError& error) {
          // Removal needs both a known group and a clear "not found". Other errors leave the group
          // as it is, to be read again at the next notice.
          if (known && isNotFound(error)) KWLEaseSDKHelper::shareHelper().removeGroup(groupId);
        });
  }
};

// The group ids of the server's list as last read in full, with the ids of the read under
// way. Main queue.
struct KWLEaseSDKHelper::JoinedGroups {
  // False until a list has been read to its end. Until then ids is incomplete, and isJoinedGroup
  // does not rely on it.
  bool known = false;
  std::set<std::string> ids;
  // Filled page by page and moved into ids after the last page, so a read that breaks off halfway
  // does not shrink the known list.
  std::set<std::string> reading;
};

// The waiting flag and the joined groups sit behind shared pointers because queued work refers to
// them: the recount job holds the flag, and the page callbacks hold a weak reference to the
// groups.
KWLEaseSDKHelper::KWLEaseSDKHelper()
    : observer_(std::make_shared<Observer>()),
      recountQueue_(std::make_unique<foundation::SerialQueue>("KWLEaseSDKHelper.recount")),
      recountWaiting_(std::make_shared<std::atomic<bool>>(false)),
      joined_(std::make_shared<JoinedGroups>()) {}

// Empties the shared object and does not replace it. With known false, isJoinedGroup answers yes
// for every id until a list has been read again.
void KWLEaseSDKHelper::forgetGroups() {
  joined_->known = false;
  joined_->ids.clear();
  joined_->reading.clear();
}

void KWLEaseSDKHelper::listGroup(const std::string& groupId) {
  bool stored = false;
  for (const auto& c : services::ImClient::shared()->conversations()) stored = stored || c.conversationId == groupId;
  // The fetch before this may have failed to save; a group without a stored conversation is not
  // announced.
  if (!stored) return;
  if (joined_->known) joined_->ids.insert(groupId);
  // While a list is being read, its page for this group may have passed already. Without this the
  // end of the read would take the new group for a stale one and remove it.
  if (!joined_->reading.empty()) joined_->reading.insert(groupId);
  foundation::NotificationCenter::defaultCenter().post(KWLChatGroupListUpdateNotification);
}

// Before the first full read no group can be ruled out, so each one counts as joined.
bool KWLEaseSDKHelper::isJoinedGroup(const std::string& groupId) const {
  return !joined_->known || joined_->ids.count(groupId) > 0;
}

// The messages are marked read before the deletion, so a conversation that could not be deleted
// adds nothing to the unread count. The notification goes out even after a failed deletion, so the
// screens still drop the group. An id that is not in the list is no error.
void KWLEaseSDKHelper::removeGroup(const std::string& groupId) {
  if (groupId.empty()) return;
  joined_->ids.erase(groupId);
  auto client = services::ImClient::shared();
  (void)client->markAllMessagesAsRead(groupId);
  if (auto s = client->deleteConversation(groupId); !s) {
    foundation::logWarning(kLog, "a group the user left was not deleted: " + s.error().message);
  }
  didUnreadMessagesCountChanged();
  foundation::NotificationCenter::defaultCenter().post(KWLChatRemoveGroupFromYunbaNotification, nullptr,
                                                       foundation::Value{{"group_id", groupId}});
}

// Returns true when the group is muted and its messages were taken as read. An unmuted group, or
// one whose extension holds no such setting, returns false and stays unread.
bool KWLEaseSDKHelper::takeGroupMessage(const services::ImMessage& m) {
  auto client = services::ImClient::shared();
  std::optional<services::ImConversation> conversation;
  for (auto& c : client->conversations()) {
    if (c.conversationId == m.conversationId) conversation = std::move(c);
  }
  foundation::Value ext = conversation ? conversation->ext : foundation::Value::object();
  // The message's group data is used just to fill an empty extension; values already stored win,
  // so an older message cannot overwrite the user's settings.
  if (!ext.is_object() || ext.empty()) {
    if (const foundation::Value* extra = foundation::findPath(m.ext, "extra")) {
      foundation::Value filled;
      std::optional<bool> pushes;
      if (KWLCVSExtension::updated(ext, *extra, KWLCVSExtension::Source::MessageExtra, &filled, &pushes)) {
        ext = std::move(filled);
        (void)client->saveConversationExt(m.conversationId, services::ImChatType::GroupChat, ext);
      }
      // The push switch is touched when the message data asked for a value; otherwise the client's
      // present setting stays.
      if (pushes) (void)client->ignoreGroupPush(m.conversationId, *pushes);
    }
  }
  const auto black = KWLCVSExtension::blackConversation(ext);
  if (!black || black->value == 0) return false;
  // Marks the whole conversation, not just this message. A failure is logged and the result is
  // still true, since the group is muted either way.
  if (auto marked = client->markAllMessagesAsRead(m.conversationId); !marked) {
    foundation::logWarning(kLog, "a muted group's message was not marked read: " + marked.error().message);
  }
  return true;
}

void KWLEaseSDKHelper::markConversationAsRead(const std::string& conversationId) {
  if (conversationId.empty()) return;
  (void)services::ImClient::shared()->markAllMessagesAsRead(conversationId);
  didUnreadMessagesCountChanged();
}

// Chats are split by their latest message: a stranger's goes to the second number, others and
// chats without a message to the first. Groups count when their kwlType is 1, and other groups are
// in neither number. With 3 unread from a friend, 2 from a stranger and 4 in such a group, the
// result is 7 and 2.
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

// Created on first use and never destroyed, so callbacks and queued jobs can reach it through
// shareHelper() until the process ends.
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
  // Added before initialize, so a callback that the start itself sets off, such as an automatic
  // sign-in, finds the observer in place.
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
    // The client call leaves the caller's queue so that the switch does not wait for it; a failure
    // is just logged.
    foundation::globalQueue().async([client, groupID, ignore] {
      if (auto s = client->ignoreGroupPush(groupID, ignore); !s) {
        foundation::logWarning(kLog, "group push option not kept: " + s.error().message);
      }
    });
  };
  // Puts back the settings taken from installed() with two hooks replaced, so the other members
  // keep what was set before.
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
    // Cleared before the store is read. A change that comes in during the counting then queues a
    // further recount; clearing it afterwards would swallow that change and leave the old numbers
    // on screen. The queue is serial, so the later count is also posted later.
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

// Missing or non-text credentials end the call before anything is stored. Otherwise they are saved
// ahead of the attempt, so relogin can try again with them after a failure.
void KWLEaseSDKHelper::loginWithUsername(const foundation::Value* username, const foundation::Value* password) {
  if (!username || !password || !foundation::isText(*username) || !foundation::isText(*password)) return;
  const std::string name = username->get<std::string>();
  const std::string pass = password->get<std::string>();
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setString(KWLEaseUsernameKey, name);
  foundation::Keychain::shared().setPassword(keychainService(), KWLEasePasswordKey, pass);
  defaults.synchronize();
  auto client = services::ImClient::shared();
  // With automatic sign-in on and a live session there is nothing to start; the credentials above
  // are stored all the same.
  if (client->isAutoLogin() && client->isLoggedIn()) return;
  signingIn().store(true);
  client->loginAsync(name, pass, [client](foundation::Status s) {
    // Cleared for success and failure alike; left set after a failure, it would block each later
    // relogin.
    signingIn().store(false);
    if (s) {
      // Turned on after a success only, so credentials that were refused are not used for an
      // automatic sign-in on account of this call.
      client->setAutoLogin(true);
      auto& hub = KWLEaseSDKHelper::shareHelper();
      hub.asyncGroupFromServer();
      hub.asyncConversationFromDB();
      hub.asyncPushOptions();
      hub.asyncBlockListFromServer();
    } else {
      foundation::logWarning(kLog, "messaging sign-in failed: " + s.error().message);
    }
  });
}

void KWLEaseSDKHelper::relogin() {
  auto& defaults = foundation::UserDefaults::standard();
  const auto name = defaults.string(KWLEaseUsernameKey);
  const auto pass = storedPassword();
  // Both parts must be there and not empty. After a sign-out with unbind they are gone, so this
  // does nothing until the user signs in again.
  if (!name || name->empty() || !pass || pass->empty()) return;
  auto client = services::ImClient::shared();
  // Signed in, or a sign-in under way: nothing to do.
  if (client->isLoggedIn() || signingIn().load()) return;
  const foundation::Value username = *name;
  const foundation::Value password = *pass;
  loginWithUsername(&username, &password);
}

void KWLEaseSDKHelper::asyncGroupFromServer() {
  auto& defaults = foundation::UserDefaults::standard();
  // The presence of the key is the mark; its text is not looked at here. It lives in the user
  // defaults and is removed by a sign-out with unbind or by a failed first read.
  if (defaults.object(KWLFetchChatGroupKey)) {
    // Groups already read in this session: enter their rooms again from the store.
    for (const auto& c : services::ImClient::shared()->conversations()) {
      if (c.type == services::ImChatType::GroupChat) services::ImClient::shared()->joinGroup(c.conversationId);
    }
    return;
  }
  // Set before the request, so a second call during the read takes the branch above and does not
  // start another one.
  defaults.setString(KWLFetchChatGroupKey, "NO");
  // Leftovers of a read that broke off would otherwise count as groups still joined.
  joined_->reading.clear();
  fetchKWLGroupGroup("/api/v4/getConversations", 1);
}

void KWLEaseSDKHelper::asyncConversationFromDB() {
  auto client = services::ImClient::shared();
  foundation::globalQueue().async([client] {
    // The customer-service conversation is always there, also before its first message.
    const std::string service = KWLChatConfig::shareInstance().customerServiceID();
    if (!service.empty()) {
      bool present = false;
      for (const auto& c : client->conversations()) present = present || c.conversationId == service;
      if (!present) {
        // Saving an empty extension is what creates the conversation. It is done just when the
        // conversation is absent, so an existing extension is not overwritten.
        if (auto s = client->saveConversationExt(service, services::ImChatType::Chat, foundation::Value::object()); !s) {
          foundation::logWarning(kLog, "the customer-service conversation was not made: " + s.error().message);
        }
      }
    }
    // Runs whether or not a customer-service id is set, because the stored conversations have to
    // be counted and listed in either case.
    KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
    foundation::NotificationCenter::defaultCenter().post(KWLChatGroupListUpdateNotification);
  });
}

void KWLEaseSDKHelper::asyncBlockListFromServer() {
  fetchBlockList("/api/v4/getMyBlockingUsers", std::make_shared<std::vector<std::string>>());
}

// Follows the pages by calling itself with the next path and the same vector. The client's block
// list is touched after the last page alone: if a page fails or holds no list, the chain ends and
// the local blocks stay as they were.
void KWLEaseSDKHelper::fetchBlockList(const std::string& path, std::shared_ptr<std::vector<std::string>> ids) {
  // A list longer than this is not the server's (it pages by 20): read no further.
  constexpr std::size_t kMaxBlocked = 10000;
  KWLNetworkingManager::postRequestWithPath(
      path, foundation::Value::object(),
      [ids](const foundation::Value& reply) {
        const foundation::Value* users = foundation::findPath(reply, "data.users");
        if (!users || !users->is_array()) return;
        for (const auto& u : *users) {
          const foundation::Value* id = foundation::find(u, "id");
          if (id && id->is_number_integer() && ids->size() < kMaxBlocked) ids->push_back(std::to_string(id->get<std::int64_t>()));
        }
        // An empty page ends the list even if it names a next one, so the paging cannot run on
        // through empty pages.
        const foundation::Value* next = users->empty() ? nullptr : foundation::findPath(reply, "meta.next_url");
        if (next && next->is_string() && !next->get<std::string>().empty() && ids->size() < kMaxBlocked) {
          KWLEaseSDKHelper::shareHelper().fetchBlockList(next->get<std::string>(), ids);
          return;
        }
        auto client = services::ImClient::shared();
        foundation::globalQueue().async([client, ids] {
          // The set drops users that came on two pages and makes the lookup below quick.
          const std::set<std::string> wanted(ids->begin(), ids->end());
          // Unblocks first, then adds. With 1 and 2 blocked here and 2 and 3 on the server, 1 is
          // removed, then 2 and 3 are added; adding 2 again renews it for both directions.
          for (const auto& name : client->blockList()) {
            if (!wanted.count(name)) (void)client->removeUserFromBlockList(name);
          }
          for (const auto& name : wanted) {
            if (auto s = client->addUserToBlockList(name, services::ImBlockDirection::Both); !s) {
              foundation::logWarning(kLog, "a blocked user was not kept: " + s.error().message);
            }
          }
        });
      },
      [](const net::HttpError& error) { foundation::logWarning(kLog, "block list not read: " + error.message); });
}

void KWLEaseSDKHelper::asyncPushOptions() {
  auto client = services::ImClient::shared();
  foundation::globalQueue().async([client] {
    if (auto s = client->updatePushOptions(); !s) foundation::logInfo(kLog, "push options: " + s.error().message);
  });
}

// Reads one page and calls itself for the next. With groupType 1 it rebuilds the groups'
// extensions and finally drops the ones no longer listed; with kGroupsAfterReconnection it just
// looks for new groups and removes none.
void KWLEaseSDKHelper::fetchKWLGroupGroup(const std::string& path, int groupType) {
  // Weak, so a pending request does not keep the group lists alive; the steps that need them are
  // skipped if they are gone.
  std::weak_ptr<JoinedGroups> weakJoined = joined_;
  KWLNetworkingManager::postRequestWithPath(
      path, foundation::Value::object(),
      [groupType, weakJoined](const foundation::Value& reply) {
        auto joined = weakJoined.lock();
        const foundation::Value* list = foundation::findPath(reply, "data.conversations");
        // A reply without a list changes nothing; an empty list is the end of the list.
        if (!list || !list->is_array()) return;
        auto client = services::ImClient::shared();
        const bool empty = list->empty();
        for (const auto& c : empty ? foundation::Value::array() : *list) {
          if (!c.is_object()) continue;
          const auto type = foundation::textAt(c, "type");
          const auto groupId = foundation::textAt(c, "group_id");
          // Other conversation types and entries without a group id are passed over, since the
          // extension is stored under that id.
          if (!type || (*type != "group" && *type != "followers_group") || !groupId || groupId->empty()) continue;
          if (groupType == kGroupsAfterReconnection) {
            // Known groups keep their settings; a new one is read and listed like one the
            // server tells of, and its room entered.
            bool known = false;
            // Looked up before refreshGroup, and for each entry anew, since the store can change
            // between them.
            for (const auto& k : client->conversations()) known = known || k.conversationId == *groupId;
            client->joinGroup(*groupId);
            if (!known) Observer::refreshGroup(*groupId);
            continue;
          }
          // Noted before the save below, so a group that could not be stored is still counted as
          // joined and is not removed as stale at the end.
          if (joined) joined->reading.insert(*groupId);
          // A field missing from the reply becomes null, so the extension has the same keys for
          // each group.
          const auto value = [&](std::string_view path) {
            const foundation::Value* v = foundation::findPath(c, path);
            return v ? *v : foundation::Value(nullptr);
          };
          // Written as a whole, not merged. noDisturb is 0 to agree with the pushes that are
          // switched on right after.
          const foundation::Value ext = {{"type", *type},
                                         {"conversation_id", value("id")},
                                         {"conversation_title", value("name")},
                                         {"owner_user_id", value("owner_user.id")},
                                         {"avatar_urls", value("avatar_urls")},
                                         {"noDisturb", 0},
                                         {"n_members", value("n_members")}};
          if (auto s = client->saveConversationExt(*groupId, services::ImChatType::GroupChat, ext); !s) {
            foundation::logWarning(kLog, "group conversation not saved: " + s.error().message);
            // Without a stored conversation the push switch and the room are left alone, and the
            // next entry is taken.
            continue;
          }
          // The first fetch switches every listed group's pushes on.
          if (auto s = client->ignoreGroupPush(*groupId, false); !s) {
            foundation::logWarning(kLog, "group pushes not switched on: " + s.error().message);
          }
          client->joinGroup(*groupId);
        }
        const foundation::Value* next = empty ? nullptr : foundation::findPath(reply, "meta.next_url");
        if (next && next->is_string() && !next->get<std::string>().empty()) {
          KWLEaseSDKHelper::shareHelper().fetchKWLGroupGroup(next->get<std::string>(), groupType);
          return;
        }
        // This has to stand before the clean-up. A read after reconnection puts no ids into
        // reading, so going on would replace ids with an empty set and remove every group on the
        // device.
        if (groupType == kGroupsAfterReconnection) return;
        // The whole list was read: groups it no longer holds are over for this user.
        if (joined) {
          joined->ids = std::move(joined->reading);
          // A set that was moved from has no defined content, so it is emptied explicitly before
          // the next read uses it.
          joined->reading.clear();
          joined->known = true;
          // Collected first and removed afterwards, so the store does not change while its list is
          // walked. With A, B and C stored and A and C listed, B ends up here and removeGroup
          // announces it.
          std::vector<std::string> stale;
          for (const auto& c : client->conversations()) {
            if (c.type == services::ImChatType::GroupChat && !joined->ids.count(c.conversationId)) {
              stale.push_back(c.conversationId);
            }
          }
          for (const auto& id : stale) KWLEaseSDKHelper::shareHelper().removeGroup(id);
        }
        KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
        foundation::NotificationCenter::defaultCenter().post(KWLChatGroupListUpdateNotification);
      },
      [groupType](const net::HttpError& error) {
        foundation::logWarning(kLog, "groups not read: " + error.message);
        // Takes the mark back, so the next asyncGroupFromServer reads from the start. The ids of
        // the last full read stay in force until then. A failed read after reconnection leaves the
        // mark, because it did not set it.
        if (groupType == 1) foundation::UserDefaults::standard().remove(KWLFetchChatGroupKey);
      });
}

// With unbind the account is forgotten on this device: group lists, fetch mark, name and password.
// Without it these stay, so relogin can use them and the groups are not fetched afresh.
void KWLEaseSDKHelper::logoutWithUUIDUnbind(bool unbind) {
  if (unbind) {
    forgetGroups();
    auto& defaults = foundation::UserDefaults::standard();
    defaults.remove(KWLFetchChatGroupKey);
    defaults.remove(KWLEaseUsernameKey);
    defaults.remove(KWLEasePasswordKey);
    // The password is read from the keychain, so this removal is what keeps relogin from finding
    // it; the one above clears the same key in the defaults.
    foundation::Keychain::shared().removePassword(keychainService(), KWLEasePasswordKey);
    defaults.synchronize();
  }
  auto client = services::ImClient::shared();
  const auto unbinding = unbind ? services::ImDeviceTokenUnbinding::Unbind : services::ImDeviceTokenUnbinding::Keep;
  foundation::globalQueue().async([client, unbinding] {
    // Tries up to three times, one straight after the other, and stops at the first success. The
    // local data above is gone by then, whatever the outcome.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (client->logout(unbinding)) return;
    }
    foundation::logWarning(kLog, "messaging sign-out failed three times");
  });
}
