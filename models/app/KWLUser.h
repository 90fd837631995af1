#pragma once
// A user as the server sends it: identity and names, avatar, levels, counters, the
// relation flags between the viewing user and this user, the user's settings, agency
// relation, VIP and account-binding state, and share texts. Built from a user dictionary
// by its key table (the signed-in user from data.me, others from feature replies).
// A JSON null under "followship_settings_json" gives an empty followship setting, so a
// mapped user always carries one when the key was sent. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/base/KWLBaseModel.h"
#include "platform/foundation/Clock.h"

class KWLPhoneNumber;
class KWLSettings;
class KWLShareKvs;
class KWLAgencyRelation;
class KWLBroadcast;
class KWLFollowshipSetting;
class KWLVIP;
class KWLAccountBindStatus;
class KWLUserExternalLink;

class KWLUser : public KWLBaseModel {
 public:
  KWLUser();
  ~KWLUser() override;
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::string>, userName, setUserName)            // "username"
  KWL_PROPERTY(std::optional<std::string>, bio, setBio)                      // "bio"
  KWL_PROPERTY(std::optional<std::string>, personalUrl, setPersonalUrl)      // "personal_url"
  KWL_PROPERTY(std::optional<std::string>, slug, setSlug)                    // "slug", the station number
  KWL_PROPERTY(std::optional<std::string>, agentUserName, setAgentUserName)  // "agent_user_name"
  // Actions the viewing user may take on this user ("blacklist_user", ...).
  KWL_PROPERTY(std::optional<std::vector<std::string>>, userPermissions, setUserPermissions)
  KWL_PROPERTY(std::optional<std::int64_t>, userID, setUserID)  // "id"
  KWL_READONLY_PROPERTY(std::shared_ptr<const foundation::Value>, lives)  // "lives", the list as sent
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLPhoneNumber>, phoneNumber)        // "phonenumber"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLSettings>, settingsJson)          // "settings_json"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLShareKvs>, shareKvs)              // "sharing_kvs"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLAgencyRelation>, agencyRelation)  // "agency_relation"
  KWL_READONLY_PROPERTY(std::optional<bool>, enableNoDisturbAtNight)  // "settings_json.enable_no_disturb_at_night"
  // "settings_json.last_unread_message_created_on", a server date.
  KWL_READONLY_PROPERTY(std::optional<foundation::WallTime>, lastUnreadMessageCreatedOn)
  KWL_READONLY_PROPERTY(std::optional<std::string>, preferedLanguage)  // "settings_json.preferred_language"
  // "percentage_of_exp_needed_for_level_up"
  KWL_PROPERTY(std::optional<double>, percentageOfExp, setPercentageOfExp)
  KWL_PROPERTY(std::optional<std::string>, avatarURL, setAvatarURL)  // "avatar_url"
  KWL_READONLY_PROPERTY(std::optional<std::string>, vipLevel)        // "vip_level": "vip", "vvip", ...
  KWL_READONLY_PROPERTY(std::shared_ptr<const foundation::Value>, location)  // "location", the dictionary as sent
  KWL_PROPERTY(std::optional<std::int64_t>, userLevel, setUserLevel)  // "user_level"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, liveBroadcastID)  // "live_broadcast_id"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, broadcastNumber)  // "n_broadcasts"
  KWL_PROPERTY(std::optional<std::int64_t>, followingNumber, setFollowingNumber)  // "n_following"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, blockingNumber)             // "n_blocking"
  KWL_READONLY_PROPERTY(std::optional<bool>, isLive)                             // "is_live"
  KWL_READONLY_PROPERTY(std::optional<bool>, isNew)                              // "is_new"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLBroadcast>, broadcast)                // "broadcast"
  // "followship_settings_json"
  KWL_PROPERTY(std::shared_ptr<KWLFollowshipSetting>, followshipSetting, setFollowshipSetting)
  KWL_PROPERTY(std::optional<std::int64_t>, likeReceivedNumber, setLikeReceivedNumber)      // "n_like_received"
  KWL_PROPERTY(std::optional<std::int64_t>, sponsoringBarsNumber, setSponsoringBarsNumber)  // "n_sponsoring_bars"
  KWL_PROPERTY(std::optional<double>, revenueGenerated, setRevenueGenerated)                // "revenue_generated"
  KWL_PROPERTY(std::optional<double>, stationNotesGenerated, setStationNotesGenerated)  // "station_notes_generated"
  KWL_PROPERTY(std::optional<std::int64_t>, ownedGoldBarNumber, setOwnedGoldBarNumber)  // "n_bars"
  KWL_PROPERTY(std::optional<double>, revenueNumber, setRevenueNumber)                  // "revenue"
  KWL_PROPERTY(std::optional<bool>, isFollowing, setIsFollowing)                        // "is_following"
  KWL_PROPERTY(std::optional<bool>, isBlocking, setIsBlocking)                          // "is_blocking"
  KWL_PROPERTY(std::optional<bool>, isFollowedby, setIsFollowedby)                      // "is_followed_by"
  KWL_READONLY_PROPERTY(std::optional<bool>, isTester)                                  // "is_tester"
  KWL_READONLY_PROPERTY(std::optional<bool>, isAgent)                                   // "is_agent"
  KWL_READONLY_PROPERTY(std::optional<bool>, isAuthorized)                              // "isAuthorized"
  KWL_READONLY_PROPERTY(std::optional<bool>, hasCustomedGift)  // "has_user_sponsor_product"
  KWL_PROPERTY(std::optional<std::int64_t>, followerNumber, setFollowerNumber)      // "n_followers"
  KWL_PROPERTY(std::optional<std::int64_t>, messagesNumber, setMessagesNumber)      // "n_new_messages"
  KWL_PROPERTY(std::optional<bool>, isBlackListed, setIsBlackListed)                // "is_blacklisted"
  KWL_PROPERTY(std::optional<bool>, isDefaultAvatar, setIsDefaultAvatar)            // "is_default_avatar"
  KWL_PROPERTY(std::optional<std::int64_t>, broadcastDuration, setBroadcastDuration)  // "n_seconds_broadcasting"
  KWL_PROPERTY(std::optional<double>, revenue, setRevenue)                            // "revenue"
  KWL_PROPERTY(std::optional<std::int64_t>, bars, setBars)                            // "n_bars"
  KWL_PROPERTY(std::optional<double>, stationNoteNumber, setStationNoteNumber)        // "n_station_notes"
  KWL_PROPERTY(std::optional<std::int64_t>, sponsorNumber, setSponsorNumber)          // "n_sponsors"
  KWL_PROPERTY(std::shared_ptr<KWLVIP>, VIP, setVIP)                                  // "vip"
  KWL_PROPERTY(std::shared_ptr<KWLAccountBindStatus>, bindStatus, setBindStatus)  // "account_binding_status"
  KWL_PROPERTY(std::shared_ptr<KWLUserExternalLink>, externalLink, setExternalLink)  // "user_external_link"

 public:
  // ---- Identity tests.
  // A phone number with both its calling code and its line number.
  bool kwl_isPhoneNumberBinded() const;
  // "+<calling code> <line number>" when the line number is present, else "".
  std::string phoneNumberDiscription() const;

  // The display texts (rank lists, sponsor boards) and the signed-in test are in
  // app/core/KWLUser+KWLAdditions.h.
};
