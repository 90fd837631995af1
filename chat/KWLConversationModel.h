#pragma once
// One conversation of the messaging client as the chat screens show it: its title,
// avatars, last message and time, and for a group the values kept in its extension (the
// server's conversation id, owner, name, member count and no-disturb flag). The group
// values are read from the extension each time, so a change saved by another screen is
// seen at once. Main queue.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/services/ImTypes.h"

// Posted (userInfo {"group_id": the messaging client's group id}) when the user is no longer in a group:
// they left it, or they dissolved it as its owner. The lists drop it and close its chat.
inline constexpr const char* KWLChatRemoveGroupFromYunbaNotification = "KWLChatRemoveGroupFromYunbaNotification";
// Posted (userInfo {"group_id": the messaging client's group id}) after a group's stored data changed.
inline constexpr const char* KWLChatGroupSettingUpdateNotification = "KWLChatGroupSettingUpdateNotification";

class KWLConversationModel {
 public:
  explicit KWLConversationModel(services::ImConversation conversation);

  const services::ImConversation& conversation() const { return conversation_; }
  // The messaging client's id (a group's room id).
  const std::string& conversationId() const { return conversation_.conversationId; }
  // 0 one-to-one; for a group 1 ordinary, 2 follower group, 3 any other.
  int type() const { return type_; }
  const std::optional<std::string>& conTitle() const { return conTitle_; }
  const std::vector<std::string>& conAvatarArray() const { return conAvatarArray_; }
  const std::string& conDefatulAvatar() const { return conDefatulAvatar_; }
  const std::optional<std::string>& conMessage() const { return conMessage_; }
  const std::optional<std::string>& conTime() const { return conTime_; }

  std::optional<std::int64_t> kwlConversationID() const;
  std::optional<std::int64_t> conOwner() const;
  std::string conGroupName() const;
  std::int64_t conNumbers() const;
  // The group's no-disturb switch; setting it saves the extension.
  bool blackListed() const;
  void setBlackListed(bool on);

  void updateMessage(const services::ImMessage* message);
  // Saves the name as the group's title.
  void updateGroupName(const std::string& name);
  // With `updateDB`, takes the server's conversation dictionary into the extension and saves
  // it; in both cases the shown values are read again from the extension.
  void updateGroupDictionary(const foundation::Value& dictionary, bool updateDB);

 private:
  void readGroupValues();
  void save();
  // Switches the group's pushes in the messaging client when the extension asked for it.
  void applyPushes(std::optional<bool> ignore);

  services::ImConversation conversation_;
  int type_ = 0;
  std::optional<std::string> conTitle_;
  std::vector<std::string> conAvatarArray_;
  std::string conDefatulAvatar_ = "default_user_icon";
  std::optional<std::string> conMessage_;
  std::optional<std::string> conTime_;
};
