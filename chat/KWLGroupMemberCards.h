#pragma once
// The members of groups as the server lists them: a group sender's name and picture are read
// here by the sender's verified id (the room nickname, which is the user's id), never from
// what the sender's message says about itself. Filled from "/api/v4/getConversationUsers"
// when a group's chat opens, or when the message list shows a group text whose sender is not
// held here. Main queue.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

struct KWLGroupMemberCard {
  std::string name;
  std::optional<std::string> avatarURL;
};

class KWLGroupMemberCards {
 public:
  static KWLGroupMemberCards& shareInstance();

  std::optional<KWLGroupMemberCard> card(const std::string& groupId, std::int64_t userID) const;
  void setCards(const std::string& groupId, std::map<std::int64_t, KWLGroupMemberCard> cards);
  // Reads the group's members page by page (at most the server's 200 members) and keeps them
  // once every page was read; `done` (may be empty) then. A failed page keeps what was known.
  void load(const std::string& groupId, std::int64_t conversationID, std::function<void()> done);

 private:
  void loadPage(const std::string& groupId, std::int64_t conversationID, const std::string& path,
                std::map<std::int64_t, KWLGroupMemberCard> read, std::function<void()> done);
  std::map<std::string, std::map<std::int64_t, KWLGroupMemberCard>> groups_;
};
