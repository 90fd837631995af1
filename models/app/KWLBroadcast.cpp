/*
 * Describes how a broadcast dictionary fills the model, and turns the broadcast's type text into a
 * number. The table is built on the first call of modelTable() and then shared by all broadcasts;
 * the base class walks it to read, write and archive the properties, nested models included.
 * typeNum() works from the text stored through that table, so it follows each new dictionary or
 * setType() call.
 */
#include "models/app/KWLBroadcast.h"

#include <map>

#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLModelTable.h"
#include "models/chat/KWLChatGroup.h"
#include "models/room/KWLVote.h"
#include "models/sharing/KWLShareKvs.h"

KWLBroadcast::KWLBroadcast() = default;
KWLBroadcast::~KWLBroadcast() = default;

const KWLModelTable& KWLBroadcast::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // The first name identifies the property in setValue() and in archives, so renaming it orphans
    // values archived before; the second is the server's key. Where the key is left out, the
    // property name serves as the key, as for "reason" and "remoteNotificationTitle".
    t.map<&KWLBroadcast::broadcastName_>("broadcastName", "title")
        .map<&KWLBroadcast::locationText_>("locationText", "location_text")
        .map<&KWLBroadcast::startedOn_>("startedOn", "started_on")
        .map<&KWLBroadcast::sharedOn_>("sharedOn", "shared_on")
        .map<&KWLBroadcast::userPermissions_>("userPermissions", "user_permissions")
        .map<&KWLBroadcast::reason_>("reason")
        .map<&KWLBroadcast::playURL_>("playURL", "play_url")
        .url<&KWLBroadcast::flvPlayURL_>("flvPlayURL", "flv_play_url")
        .map<&KWLBroadcast::broadcastID_>("broadcastID", "id")
        .map<&KWLBroadcast::replayLikes_>("replayLikes", "n_replay_likes")
        .map<&KWLBroadcast::comments_>("comments", "n_comments")
        .map<&KWLBroadcast::isReplayable_>("isReplayable", "is_replayable")
        .map<&KWLBroadcast::isRecommended_>("isRecommended", "is_being_recommended")
        .map<&KWLBroadcast::coverMedia_>("coverMedia", "cover_media")
        .map<&KWLBroadcast::user_>("user", "user")
        .map<&KWLBroadcast::shareKvs_>("shareKvs", "sharing_kvs")
        .map<&KWLBroadcast::likes_>("likes", "n_likes")
        .map<&KWLBroadcast::isLive_>("isLive", "is_live")
        .map<&KWLBroadcast::isOffline_>("isOffline", "is_offline")
        .map<&KWLBroadcast::watching_>("watching", "n_watching")
        .map<&KWLBroadcast::watched_>("watched", "n_watched")
        .map<&KWLBroadcast::isPrivate_>("isPrivate", "is_private")
        .map<&KWLBroadcast::type_>("type", "type")
        .list<&KWLBroadcast::tags_>("tags", "hashtag_array")
        .map<&KWLBroadcast::displayDistance_>("displayDistance", "display_distance")
        .map<&KWLBroadcast::conversation_>("conversation", "conversation")
        .map<&KWLBroadcast::remoteNotificationTitle_>("remoteNotificationTitle")
        .map<&KWLBroadcast::receviedRevenue_>("receviedRevenue", "revenue_generated")
        .map<&KWLBroadcast::receivedStationNotes_>("receivedStationNotes", "station_notes_generated")
        .map<&KWLBroadcast::sharedByUser_>("sharedByUser", "shared_by_user")
        .map<&KWLBroadcast::vote_>("vote", "vote");
    return t;
  }();
  return table;
}

// Public is 0, so a caller must test whether a number is present and not whether it is nonzero.
std::optional<std::int64_t> KWLBroadcast::typeNum() const {
  if (!type_) return std::nullopt;
  const std::map<std::string, std::int64_t> numbers = {{"public", 0}, {"conversation", 1}, {"shared", 2}, {"nearby", 3}};
  // The match is exact: "shared" gives 2, while "Shared" is not found and gives nullopt.
  auto it = numbers.find(*type_);
  if (it == numbers.end()) return std::nullopt;
  return it->second;
}
