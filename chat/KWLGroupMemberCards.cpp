/*
 * Keeps member names and pictures in memory, one map per group, and fills it from the server. A
 * load is a chain of requests: each reply adds its users to the map handed on from the page
 * before, and the last one stores the result through setCards. Until then lookups see the group's
 * earlier map. The handlers reach the cache through shareInstance, so they capture no pointer to
 * it.
 */
#include "chat/KWLGroupMemberCards.h"

#include "platform/foundation/Json.h"

#include "network/KWLNetworkingManager.h"

namespace {
// A group holds at most 200 members; a list longer than this is not the server's.
constexpr std::size_t kMaxMembers = 1000;
}  // namespace

// Allocated on first use and not deleted, so a late reply handler can still call it.
KWLGroupMemberCards& KWLGroupMemberCards::shareInstance() {
  static KWLGroupMemberCards* cards = new KWLGroupMemberCards();
  return *cards;
}

std::optional<KWLGroupMemberCard> KWLGroupMemberCards::card(const std::string& groupId, std::int64_t userID) const {
  auto group = groups_.find(groupId);
  if (group == groups_.end()) return std::nullopt;
  auto member = group->second.find(userID);
  if (member == group->second.end()) return std::nullopt;
  return member->second;
}

// Replaces the group's whole map rather than merging, so members the server no longer lists
// disappear.
void KWLGroupMemberCards::setCards(const std::string& groupId, std::map<std::int64_t, KWLGroupMemberCard> cards) {
  groups_[groupId] = std::move(cards);
}

void KWLGroupMemberCards::load(const std::string& groupId, std::int64_t conversationID, std::function<void()> done) {
  loadPage(groupId, conversationID, "/api/v4/getConversationUsers", {}, std::move(done));
}

void KWLGroupMemberCards::loadPage(const std::string& groupId, std::int64_t conversationID, const std::string& path,
                                   std::map<std::int64_t, KWLGroupMemberCard> read, std::function<void()> done) {
  KWLNetworkingManager::postRequestWithPath(
      path, foundation::Value{{"conversation_id", conversationID}},
      [groupId, conversationID, read = std::move(read), done](const foundation::Value& reply) mutable {
        const foundation::Value* users = foundation::findPath(reply, "data.users");
        if (!users || !users->is_array()) return;
        for (const auto& u : *users) {
          const foundation::Value* id = foundation::find(u, "id");
          // With 990 members read and 20 new ones in the page, the first 10 are taken and the rest
          // passed over; the full map then also stops the paging below.
          if (!id || !id->is_number_integer() || read.size() >= kMaxMembers) continue;
          KWLGroupMemberCard card;
          card.name = foundation::textAt(u, "username").value_or("");
          card.avatarURL = foundation::textAt(u, "avatar_url");
          read[id->get<std::int64_t>()] = std::move(card);
        }
        // An empty page ends the chain even if it names a next one.
        const foundation::Value* next = users->empty() ? nullptr : foundation::findPath(reply, "meta.next_url");
        auto& cards = KWLGroupMemberCards::shareInstance();
        if (next && next->is_string() && !next->get<std::string>().empty() && read.size() < kMaxMembers) {
          cards.loadPage(groupId, conversationID, next->get<std::string>(), std::move(read), std::move(done));
          return;
        }
        cards.setCards(groupId, std::move(read));
        if (done) done();
      },
      [](const net::HttpError&) {});
}
