#pragma once
// One live broadcast as the server describes it: identity and title, play addresses,
// cover, owner, times, state flags, counters, location, labels, the viewing user's
// permissions, share texts, earnings, its chat group and its vote. Built from a broadcast
// dictionary by its key table. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"
#include "platform/foundation/Clock.h"

class KWLMedia;
class KWLUser;
class KWLShareKvs;
class KWLChatGroup;
class KWLVote;

class KWLBroadcast : public KWLBaseModel {
 public:
  KWLBroadcast();
  ~KWLBroadcast() override;
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::string>, broadcastName)             // "title"
  KWL_READONLY_PROPERTY(std::optional<std::string>, locationText)              // "location_text"
  KWL_READONLY_PROPERTY(std::optional<foundation::WallTime>, startedOn)        // "started_on"
  KWL_READONLY_PROPERTY(std::optional<foundation::WallTime>, sharedOn)         // "shared_on"
  KWL_READONLY_PROPERTY(std::optional<std::vector<std::string>>, userPermissions)  // "user_permissions"
  KWL_PROPERTY(std::optional<std::string>, reason, setReason)                  // "reason"
  KWL_PROPERTY(std::optional<std::string>, playURL, setPlayURL)                // "play_url"
  // "flv_play_url"; a text that is not a valid URL leaves it empty.
  KWL_PROPERTY(std::optional<std::string>, flvPlayURL, setFlvPlayURL)
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, broadcastID)              // "id"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, replayLikes)              // "n_replay_likes"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, comments)                 // "n_comments"
  KWL_READONLY_PROPERTY(std::optional<bool>, isReplayable)                     // "is_replayable"
  KWL_READONLY_PROPERTY(std::optional<bool>, isRecommended)                    // "is_being_recommended"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLMedia>, coverMedia)                 // "cover_media"
  KWL_PROPERTY(std::shared_ptr<KWLUser>, user, setUser)                        // "user"
  KWL_PROPERTY(std::shared_ptr<KWLShareKvs>, shareKvs, setShareKvs)            // "sharing_kvs"
  KWL_PROPERTY(std::optional<std::int64_t>, likes, setLikes)                   // "n_likes"
  KWL_PROPERTY(std::optional<bool>, isLive, setIsLive)                         // "is_live"
  KWL_PROPERTY(std::optional<bool>, isOffline, setIsOffline)                   // "is_offline"
  KWL_PROPERTY(std::optional<std::int64_t>, watching, setWatching)             // "n_watching"
  KWL_PROPERTY(std::optional<std::int64_t>, watched, setWatched)               // "n_watched"
  KWL_PROPERTY(std::optional<bool>, isPrivate, setIsPrivate)                   // "is_private"
  // "type": "public", "conversation", "shared" or "nearby".
  KWL_PROPERTY(std::optional<std::string>, type, setType)
  KWL_PROPERTY(std::shared_ptr<const foundation::Value>, tags, setTags)                // "hashtag_array", as sent
  KWL_READONLY_PROPERTY(std::optional<std::string>, displayDistance)           // "display_distance"
  KWL_PROPERTY(std::shared_ptr<KWLChatGroup>, conversation, setConversation)   // "conversation"
  // Set by the client: the alert text of the push or link that named this broadcast.
  KWL_PROPERTY(std::optional<std::string>, remoteNotificationTitle, setRemoteNotificationTitle)
  KWL_PROPERTY(std::optional<double>, receviedRevenue, setReceviedRevenue)            // "revenue_generated"
  KWL_PROPERTY(std::optional<double>, receivedStationNotes, setReceivedStationNotes)  // "station_notes_generated"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLUser>, sharedByUser)                      // "shared_by_user"
  KWL_PROPERTY(std::shared_ptr<KWLVote>, vote, setVote)                              // "vote"

 public:
  // The type as a number: public 0, conversation 1, shared 2, nearby 3; nullopt for any
  // other type or none. Derived from `type` on every read.
  std::optional<std::int64_t> typeNum() const;
  // Accepted for callers that set it; the value is never read back.
  void setTypeNum(std::optional<std::int64_t> value) { typeNumSet_ = value; }

 private:
  std::optional<std::int64_t> typeNumSet_;
};
