/*
 * Describes how a user dictionary fills the model, and answers two questions about the phone
 * number. The base class looks up each member of the dictionary by the first part of a mapped key
 * and fills the properties listed under it, so one server value may land in several properties and
 * nested values can be lifted out of "settings_json". A property whose key is absent keeps its
 * value, which lets a smaller reply update a user that is already filled. The phone methods work
 * on the nested phone number model and accept a user without one.
 */
#include "models/app/KWLUser.h"

#include "models/account/KWLAccountBindStatus.h"
#include "models/account/KWLPhoneNumber.h"
#include "models/account/KWLVIP.h"
#include "models/app/KWLBroadcast.h"
#include "models/base/KWLModelTable.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "models/profile/KWLUserExternalLink.h"
#include "models/settings/KWLSettings.h"
#include "models/sharing/KWLShareKvs.h"
#include "models/wallet/KWLAgencyRelation.h"

KWLUser::KWLUser() = default;
KWLUser::~KWLUser() = default;

const KWLModelTable& KWLUser::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // Order matters when keyValues() writes the table back, as a later field replaces an earlier
    // one under the same key. "settings_json" stands before its three dotted entries, which add to
    // the written object; in the reverse order the whole object would replace them. "n_bars" fills
    // both ownedGoldBarNumber and bars, and "revenue" both revenueNumber and revenue; a setter
    // changes just one of the pair, and bars and revenue, which come later, win when set. nullAs()
    // acts on the entry added last, so it must stay directly behind followshipSetting.
    t.map<&KWLUser::userName_>("userName", "username")
        .map<&KWLUser::bio_>("bio", "bio")
        .map<&KWLUser::personalUrl_>("personalUrl", "personal_url")
        .map<&KWLUser::slug_>("slug", "slug")
        .map<&KWLUser::agentUserName_>("agentUserName", "agent_user_name")
        .map<&KWLUser::userPermissions_>("userPermissions", "user_permissions")
        .map<&KWLUser::userID_>("userID", "id")
        .list<&KWLUser::lives_>("lives")
        .map<&KWLUser::phoneNumber_>("phoneNumber", "phonenumber")
        .map<&KWLUser::settingsJson_>("settingsJson", "settings_json")
        .map<&KWLUser::shareKvs_>("shareKvs", "sharing_kvs")
        .map<&KWLUser::agencyRelation_>("agencyRelation", "agency_relation")
        .map<&KWLUser::enableNoDisturbAtNight_>("enableNoDisturbAtNight", "settings_json.enable_no_disturb_at_night")
        .map<&KWLUser::lastUnreadMessageCreatedOn_>("lastUnreadMessageCreatedOn",
                                                    "settings_json.last_unread_message_created_on")
        .map<&KWLUser::preferedLanguage_>("preferedLanguage", "settings_json.preferred_language")
        .map<&KWLUser::percentageOfExp_>("percentageOfExp", "percentage_of_exp_needed_for_level_up")
        .map<&KWLUser::avatarURL_>("avatarURL", "avatar_url")
        .map<&KWLUser::vipLevel_>("vipLevel", "vip_level")
        .dictionary<&KWLUser::location_>("location", "location")
        .map<&KWLUser::userLevel_>("userLevel", "user_level")
        .map<&KWLUser::liveBroadcastID_>("liveBroadcastID", "live_broadcast_id")
        .map<&KWLUser::broadcastNumber_>("broadcastNumber", "n_broadcasts")
        .map<&KWLUser::followingNumber_>("followingNumber", "n_following")
        .map<&KWLUser::blockingNumber_>("blockingNumber", "n_blocking")
        .map<&KWLUser::isLive_>("isLive", "is_live")
        .map<&KWLUser::isNew_>("isNew", "is_new")
        .map<&KWLUser::broadcast_>("broadcast")
        .map<&KWLUser::followshipSetting_>("followshipSetting", "followship_settings_json")
        .nullAs(foundation::Value::object())  // a JSON null gives an empty setting, never none
        .map<&KWLUser::likeReceivedNumber_>("likeReceivedNumber", "n_like_received")
        .map<&KWLUser::sponsoringBarsNumber_>("sponsoringBarsNumber", "n_sponsoring_bars")
        .map<&KWLUser::revenueGenerated_>("revenueGenerated", "revenue_generated")
        .map<&KWLUser::stationNotesGenerated_>("stationNotesGenerated", "station_notes_generated")
        .map<&KWLUser::ownedGoldBarNumber_>("ownedGoldBarNumber", "n_bars")
        .map<&KWLUser::revenueNumber_>("revenueNumber", "revenue")
        .map<&KWLUser::isFollowing_>("isFollowing", "is_following")
        .map<&KWLUser::isBlocking_>("isBlocking", "is_blocking")
        .map<&KWLUser::isFollowedby_>("isFollowedby", "is_followed_by")
        .map<&KWLUser::isTester_>("isTester", "is_tester")
        .map<&KWLUser::isAgent_>("isAgent", "is_agent")
        .map<&KWLUser::isAuthorized_>("isAuthorized")
        .map<&KWLUser::hasCustomedGift_>("hasCustomedGift", "has_user_sponsor_product")
        .map<&KWLUser::followerNumber_>("followerNumber", "n_followers")
        .map<&KWLUser::messagesNumber_>("messagesNumber", "n_new_messages")
        .map<&KWLUser::isBlackListed_>("isBlackListed", "is_blacklisted")
        .map<&KWLUser::isDefaultAvatar_>("isDefaultAvatar", "is_default_avatar")
        .map<&KWLUser::broadcastDuration_>("broadcastDuration", "n_seconds_broadcasting")
        .map<&KWLUser::revenue_>("revenue", "revenue")
        .map<&KWLUser::bars_>("bars", "n_bars")
        .map<&KWLUser::stationNoteNumber_>("stationNoteNumber", "n_station_notes")
        .map<&KWLUser::sponsorNumber_>("sponsorNumber", "n_sponsors")
        .map<&KWLUser::VIP_>("VIP", "vip")
        .map<&KWLUser::bindStatus_>("bindStatus", "account_binding_status")
        .map<&KWLUser::externalLink_>("externalLink", "user_external_link");
    return t;
  }();
  return table;
}


bool KWLUser::kwl_isPhoneNumberBinded() const {
  // The pointer is tested first, as a user may have no phone number. The other two test presence,
  // not content.
  return phoneNumber_ && phoneNumber_->callingCode() && phoneNumber_->lineNumber();
}

std::string KWLUser::phoneNumberDiscription() const {
  // Without a line number the text is empty, and this test also covers the dereference below. With
  // code "1" and line "5550100" the result is "+1 5550100".
  if (!phoneNumber_ || !phoneNumber_->lineNumber()) return {};
  return "+" + phoneNumber_->callingCode().value_or("") + " " + *phoneNumber_->lineNumber();
}
