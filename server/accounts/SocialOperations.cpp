#include "server/accounts/SocialOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/chat/ChatOperations.h"
#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/SocialStore.h"
#include "server/rooms/BroadcastOperations.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// What a banned account may not do: act toward others or make the server work for others to
// see. It may not broadcast, watch as a listed viewer, comment, like, give, message, post,
// report, share, change what others see of it (profile, number, certificates), moderate
// (ban, warn, mute; a stop of another's room is refused by stopBroadcast itself), run its
// groups or its agency team, look numbers up, buy bars or take money out. It still reads
// (its heartbeat says it is banned), leaves rooms, groups and its agent, stops its own
// room, keeps its own settings, and signs out.
constexpr const char* kActing[] = {
    // Broadcasting and the rooms of others.
    "createBroadcast", "updateBroadcast", "startBroadcast", "resumeBroadcast", "pingBroadcast",
    "startVoteInBroadcast", "joinBroadcast", "commentOnBroadcast", "likeBroadcast", "flagBroadcast",
    "sponsorBroadcast", "bulkSponsorBroadcast", "shareBroadcast", "shareBroadcastCallback",
    "snapshotBroadcastCallback",
    // Moderation.
    "blacklistUser", "warnBroadcast", "muteUser",
    // Messages and groups.
    "sendMessage", "sponsorConversation", "createConversation", "addUsersToConversation", "updateConversation",
    "removeUserFromConversation", "deleteConversation",
    // Photos.
    "uploadPhoto", "commentOnPhoto", "likePhoto", "flagPhoto",
    // The account as others see it.
    "updateMe", "uploadAvatar", "updatePhonenumber", "updateCertificate", "updateVideoCertificate", "updateVIP",
    // Others' accounts: following, finding by number, the agency team.
    "followUser", "followUsers", "uploadContacts", "getFriends", "inviteBroadcaster", "acceptInvitation",
    "removeBroadcaster", "updateAgencyRelation",
    // Money.
    "purchaseBars", "createStationNoteToBar", "exchangeLikes", "cashoutRevenue"};

// The "user_id" of the request when it names a user; a refusal otherwise.
std::optional<std::int64_t> knownUser(OperationContext& c, ApiReply* refusal) {
  auto id = Params::integer(c.params, "user_id");
  if (!id) {
    *refusal = ApiReply::badParameter("\"user_id\" is required");
    return std::nullopt;
  }
  if (!c.server.users.find(*id)) {
    *refusal = ApiReply::notFound("user " + std::to_string(*id));
    return std::nullopt;
  }
  return id;
}

ApiReply blacklistUser(OperationContext& c) {
  ApiReply refusal;
  auto id = knownUser(c, &refusal);
  if (!id) return refusal;
  if (!c.server.roomAdmins.isAdmin(c.user())) return ApiReply::forbidden("只有管理员可以封号");
  if (*id == c.user()) return ApiReply::forbidden("不能封自己的账号");
  const auto broadcastId = Params::integer(c.params, "broadcast_id");
  SocialStore(c.server.db).banAccount(*id, c.user(), broadcastId, c.nowMs);
  std::vector<std::int64_t> ended = c.server.broadcasts.stopAllOf(*id, c.nowMs);
  for (auto stopped : ended) {
    c.server.log.info("social", "broadcast " + std::to_string(stopped) + " stopped: its broadcaster is banned");
  }
  // And what still runs of its broadcasts that had stopped before (a publisher that went on
  // after its broadcaster's own stop).
  BroadcastOperations::addPublicationsOf(c, *id, ended);
  c.server.log.info("social", "user " + std::to_string(c.user()) + " banned user " + std::to_string(*id));
  // Out of the chat too: the password it was handed before no longer signs in. Its streams
  // end first: their publishers are dropped and their viewers let go.
  return BroadcastOperations::endPublicationsAfterCommit(
      c, std::move(ended), ChatOperations::shutOutAfterCommit(c, *id, ApiReply::ok(json::object())));
}

}  // namespace

void SocialOperations::markActing(ApiRouter& router) {
  for (const char* operation : kActing) router.markActing(operation);
}

void SocialOperations::addTo(ApiRouter& router) {
  router.add("blacklistUser", Access::signedIn, blacklistUser);
}

}  // namespace kwlserver
