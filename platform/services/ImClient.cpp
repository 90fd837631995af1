/*
 * Holds what implementations of the messaging client share: the program-wide instance, the
 * asynchronous wrappers and the fallbacks for optional features. The wrappers run the blocking
 * virtual call on the global queue and then hop to the main queue with its result. Among the
 * fallbacks, reads return empty lists while changes report an error, so a caller can tell an
 * unsupported change from one that was made.
 */
#include "platform/services/ImClient.h"

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/services/LocalImClient.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {
SharedService<ImClient>& holder() {
  static auto* h = new SharedService<ImClient>([] {
    return std::make_shared<LocalImClient>(LocalImClient::defaultDatabasePath(), foundation::Value::object());
  });
  return *h;
}

// Posts to the main queue even when called from it, so a completion does not run inside the call
// that caused it. An empty one is dropped here, which lets the wrappers pass theirs on unchecked.
void answer(std::function<void(foundation::Status)> completion, foundation::Status status) {
  if (!completion) return;
  foundation::mainQueue().async([completion = std::move(completion), status] { completion(status); });
}
}  // namespace

std::shared_ptr<ImClient> ImClient::shared() { return holder().get(); }
void ImClient::setShared(std::shared_ptr<ImClient> client) { holder().set(std::move(client)); }
void ImClient::resetShared() { holder().reset(); }

void ImClient::loginAsync(std::string username, std::string password,
                          std::function<void(foundation::Status)> completion) {
  // The captured pointer keeps the client alive until the job has run, even if setShared replaces
  // it meanwhile. The client must already be owned by a shared_ptr: otherwise shared_from_this
  // throws std::bad_weak_ptr.
  auto self = shared_from_this();
  foundation::globalQueue().async([self, username = std::move(username), password = std::move(password),
                                   completion = std::move(completion)]() mutable {
    answer(std::move(completion), self->login(username, password));
  });
}

void ImClient::logoutAsync(ImDeviceTokenUnbinding unbinding, std::function<void(foundation::Status)> completion) {
  auto self = shared_from_this();
  // `mutable` lets the job move the completion out of its own capture; in a const lambda std::move
  // would only copy it.
  foundation::globalQueue().async([self, unbinding, completion = std::move(completion)]() mutable {
    answer(std::move(completion), self->logout(unbinding));
  });
}

void ImClient::sendMessage(ImMessage message, SendCompletion completion) {
  // Set before the message is moved into the job, so the completion sees Failed and not the
  // caller's status or the default Succeeded.
  message.status = ImMessageStatus::Failed;
  if (!completion) return;
  foundation::mainQueue().async([message = std::move(message), completion = std::move(completion)] {
    completion(message, foundation::Error{"services.im", 0, "this messaging client cannot send"});
  });
}

foundation::Status ImClient::insertMessage(const ImMessage&) {
  return foundation::Error{"services.im", 0, "this messaging client keeps no messages"};
}

std::vector<ImConversation> ImClient::conversations() const { return {}; }

std::vector<ImMessage> ImClient::loadMessages(const std::string&, int) const { return {}; }
// The push option fallbacks report NotInitialized, while the message and conversation ones use
// code 0, which is ImErrorCode::Unknown.
foundation::Status ImClient::setPushNoDisturb(std::optional<ImNoDisturbWindow>) {
  return foundation::Error{"services.im", static_cast<int>(ImErrorCode::NotInitialized), "no push options here"};
}
foundation::Status ImClient::updatePushOptions() {
  return foundation::Error{"services.im", static_cast<int>(ImErrorCode::NotInitialized), "no push options here"};
}
foundation::Status ImClient::ignoreGroupPush(const std::string&, bool) {
  return foundation::Error{"services.im", static_cast<int>(ImErrorCode::NotInitialized), "no push options here"};
}
std::vector<ImMessage> ImClient::loadMessagesBefore(const std::string&, const std::string&, int) const { return {}; }

// An error rather than 0, since 0 would mean that the conversation had nothing unread.
foundation::Result<int> ImClient::markAllMessagesAsRead(const std::string&) {
  return foundation::Error{"services.im", 0, "this messaging client keeps no messages"};
}

foundation::Status ImClient::saveConversationExt(const std::string&, ImChatType, const foundation::Value&) {
  return foundation::Error{"services.im", 0, "this messaging client keeps no conversations"};
}

foundation::Status ImClient::deleteConversation(const std::string&) {
  return foundation::Error{"services.im", 0, "this messaging client keeps no messages"};
}

foundation::Status ImClient::updateMessageStatus(const std::string&, ImMessageStatus) {
  return foundation::Error{"services.im", 0, "this messaging client keeps no messages"};
}

// The count is a snapshot from the global queue and may be out of date when the completion runs.
// It is taken even when the completion is empty.
void ImClient::unreadMessagesCountAsync(std::function<void(int)> completion) {
  auto self = shared_from_this();
  foundation::globalQueue().async([self, completion = std::move(completion)]() mutable {
    int count = self->unreadMessagesCount();
    if (completion) foundation::mainQueue().async([completion = std::move(completion), count] { completion(count); });
  });
}

}  // namespace services
