// Server models built from tables of dictionaries, with JSON nulls, missing keys and
// values of the wrong type; server date texts.
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUser+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "models/account/KWLAccountBindStatus.h"
#include "models/account/KWLPhoneNumber.h"
#include "models/account/KWLVIP.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLServerDateFormatter.h"
#include "models/chat/KWLChatGroup.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "models/profile/KWLUserExternalLink.h"
#include "models/room/KWLVote.h"
#include "models/room/KWLVoteOption.h"
#include "models/settings/KWLSettings.h"
#include "models/settings/KWLUpdateInfo.h"
#include "models/sharing/KWLShareKvs.h"
#include "models/wallet/KWLAgencyRelation.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/support/TestEnvironment.h"

namespace {

using foundation::Value;
using foundation::WallTime;

WallTime utc(int y, int mo, int d, int h, int mi, int s, int ms) {
  using namespace std::chrono;
  const sys_days date = year(y) / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d));
  return WallTime(duration_cast<WallTime::duration>(date.time_since_epoch() + hours(h) + minutes(mi) + seconds(s) +
                                                    milliseconds(ms)));
}

TEST(ServerDates, ReadOnlyTheServerFormAndRoundTripToTheMillisecond) {
  struct Row {
    const char* text;
    std::optional<WallTime> expected;
  };
  const std::vector<Row> rows = {
      {"2016-03-01T10:20:30.123+08:00", utc(2016, 3, 1, 2, 20, 30, 123)},
      {"2016-03-01T10:20:30.123-05:30", utc(2016, 3, 1, 15, 50, 30, 123)},
      {"2016-03-01T02:20:30.123Z", utc(2016, 3, 1, 2, 20, 30, 123)},
      {"2016-03-01T10:20:30+08:00", std::nullopt},   // no milliseconds
      {"2016-03-01 10:20:30", std::nullopt},         // no T, no offset
      {"2016-03-01T10:20:30.123", std::nullopt},     // no offset
      {"", std::nullopt},
      {"garbage", std::nullopt},
      {"4885-03-01T10:20:30.123+08:00", std::nullopt},  // beyond what the clock counts
      {"1000-01-01T00:00:00.000Z", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(KWLServerDateFormatter::dateFromStringForServer(row.text), row.expected);
  }
  const WallTime t = utc(2019, 12, 31, 23, 59, 59, 7);
  const std::string written = KWLServerDateFormatter::stringFromDateForServer(t);
  EXPECT_EQ(written, "2019-12-31T23:59:59.007Z");
  EXPECT_EQ(KWLServerDateFormatter::dateFromStringForServer(written), t);

  const std::string later = kwl_dateStringForServerByAddingTimeInterval(t, 3600);
  EXPECT_TRUE(std::regex_match(later, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z))"))) << later;
  EXPECT_EQ(KWLServerDateFormatter::dateFromStringForServer(later), t + std::chrono::hours(1));
}

struct UserRow {
  const char* name;
  const char* json;
  std::function<void(const KWLUser&)> check;
};

TEST(UserModel, TableOfDictionaries) {
  const std::vector<UserRow> rows = {
      {"every kind of field", R"({
         "id": 42, "username": "Ann", "bio": "hi", "personal_url": "http://a.b", "slug": "ann1",
         "agent_user_name": "Bob", "user_permissions": ["blacklist_user"], "lives": [1, 2],
         "phonenumber": {"calling_code": "86", "line_number": "13800000000"},
         "settings_json": {"enable_no_disturb_at_night": 1, "preferred_language": "en",
                           "last_unread_message_created_on": "2016-03-01T10:20:30.123+08:00",
                           "preferred_recording_resolution": 720},
         "sharing_kvs": {"weibo_content": "w", "weixin_url": "http://wx"},
         "agency_relation": {"agent_user_id": 7, "status": "accepted", "station_notes": 12.5, "revenue_ratio": 40},
         "percentage_of_exp_needed_for_level_up": 0.25, "avatar_url": "http://img/a.jpg", "vip_level": "vvip",
         "location": {"city": "X"}, "user_level": 9, "live_broadcast_id": 1001, "n_broadcasts": 3,
         "n_following": 4, "n_blocking": 5, "is_live": true, "is_new": 0,
         "broadcast": {"id": 1001, "title": "T", "user": {"id": 42}},
         "followship_settings_json": {"no_disturb": 1}, "n_like_received": 1234, "n_sponsoring_bars": 6,
         "revenue_generated": 7.5, "station_notes_generated": 8.25, "n_bars": 12, "revenue": 3.5,
         "is_following": 1, "is_blocking": 0, "is_followed_by": true, "is_tester": 1, "is_agent": 0,
         "isAuthorized": 1, "has_user_sponsor_product": 1, "n_followers": 10, "n_new_messages": 2,
         "is_blacklisted": 0, "is_default_avatar": 1, "n_seconds_broadcasting": 3600, "n_station_notes": 99.5,
         "n_sponsors": 11, "vip": {"id": 3, "status": "waiting", "credential_medias": [{"id": 1, "url": "u"}, null]},
         "account_binding_status": {"is_binding_needed": 1, "progress": "1/3"},
         "user_external_link": {"url": "http://link"}, "unknown_key": {"x": 1}})",
       [](const KWLUser& u) {
         EXPECT_EQ(u.userID(), 42);
         EXPECT_EQ(u.userName(), "Ann");
         EXPECT_EQ(u.personalUrl(), "http://a.b");
         EXPECT_EQ(u.userPermissions(), std::vector<std::string>{"blacklist_user"});
         ASSERT_TRUE(u.lives());
         EXPECT_EQ(u.lives()->size(), 2u);
         ASSERT_TRUE(u.phoneNumber());
         EXPECT_EQ(u.phoneNumber()->lineNumber(), "13800000000");
         ASSERT_TRUE(u.settingsJson());
         EXPECT_EQ(u.settingsJson()->preferredLanguage(), "en");
         EXPECT_EQ(u.settingsJson()->preferredRecordingResolution(), 720);
         EXPECT_EQ(u.settingsJson()->lastUnreadMessageCreatedOn(), "2016-03-01T10:20:30.123+08:00");
         EXPECT_EQ(u.enableNoDisturbAtNight(), true);
         EXPECT_EQ(u.preferedLanguage(), "en");
         EXPECT_EQ(u.lastUnreadMessageCreatedOn(), utc(2016, 3, 1, 2, 20, 30, 123));
         EXPECT_EQ(u.shareKvs()->wechatURL(), "http://wx");
         EXPECT_TRUE(u.agencyRelation()->isAccepted());
         EXPECT_EQ(u.agencyRelation()->stationNotes(), 12.5);
         EXPECT_EQ(u.agencyRelation()->revenueRatio(), 40.0);
         EXPECT_EQ(u.percentageOfExp(), 0.25);
         EXPECT_EQ(u.vipLevel(), "vvip");
         EXPECT_EQ((*u.location())["city"], "X");
         EXPECT_EQ(u.liveBroadcastID(), 1001);
         EXPECT_EQ(u.isLive(), true);
         EXPECT_EQ(u.isNew(), false);
         ASSERT_TRUE(u.broadcast());
         EXPECT_EQ(u.broadcast()->broadcastName(), "T");
         EXPECT_EQ(u.broadcast()->user()->userID(), 42);
         EXPECT_EQ(u.followshipSetting()->noDisturb(), true);
         EXPECT_EQ(u.likeReceivedNumber(), 1234);
         EXPECT_EQ(u.ownedGoldBarNumber(), 12);
         EXPECT_EQ(u.bars(), 12);  // two properties read the same key
         EXPECT_EQ(u.revenue(), 3.5);
         EXPECT_EQ(u.revenueNumber(), 3.5);
         EXPECT_EQ(u.stationNotesGenerated(), 8.25);
         EXPECT_EQ(u.isFollowedby(), true);
         EXPECT_EQ(u.isAuthorized(), true);
         EXPECT_EQ(u.hasCustomedGift(), true);
         EXPECT_EQ(u.broadcastDuration(), 3600);
         EXPECT_EQ(u.stationNoteNumber(), 99.5);
         EXPECT_EQ(u.VIP()->VIPStatus(), 1);
         ASSERT_TRUE(u.VIP()->credentialMedias());
         ASSERT_EQ(u.VIP()->credentialMedias()->size(), 2u);
         EXPECT_EQ((*u.VIP()->credentialMedias())[0]->imageURL(), "u");
         EXPECT_FALSE((*u.VIP()->credentialMedias())[1]->mediaID());  // a null member gives an empty model
         EXPECT_EQ(u.bindStatus()->isShowPoint(), true);
         EXPECT_EQ(u.bindStatus()->progress(), "1/3");
         EXPECT_EQ(u.externalLink()->url(), "http://link");
         EXPECT_EQ(u.externalLink()->logo_media(), nullptr);
       }},
      {"JSON nulls", R"({"id": null, "username": null, "settings_json": null, "followship_settings_json": null,
                        "vip": null, "is_live": null, "lives": null, "user_external_link": null})",
       [](const KWLUser& u) {
         EXPECT_FALSE(u.userID());
         EXPECT_FALSE(u.userName());
         EXPECT_EQ(u.settingsJson(), nullptr);
         EXPECT_FALSE(u.enableNoDisturbAtNight());
         ASSERT_NE(u.followshipSetting(), nullptr);  // null gives an empty setting, never none
         EXPECT_FALSE(u.followshipSetting()->noDisturb());
         EXPECT_EQ(u.VIP(), nullptr);
         EXPECT_FALSE(u.isLive());
         EXPECT_EQ(u.lives(), nullptr);
         EXPECT_EQ(u.externalLink(), nullptr);
       }},
      {"missing keys", R"({})",
       [](const KWLUser& u) {
         EXPECT_FALSE(u.userID());
         EXPECT_EQ(u.followshipSetting(), nullptr);
         EXPECT_EQ(u.phoneNumber(), nullptr);
         EXPECT_FALSE(u.lastUnreadMessageCreatedOn());
       }},
      {"wrong types", R"({"id": "77", "username": 12, "bio": 1.5, "user_permissions": ["a", null, 3, "b"],
                         "settings_json": "text", "location": [1], "lives": {"a": 1}, "phonenumber": 5,
                         "n_bars": "x", "is_live": "1", "user_level": 3.9, "revenue": "2.5", "vip": [1],
                         "settings_json.preferred_language": "ignored",
                         "followship_settings_json": {"no_disturb": null}})",
       [](const KWLUser& u) {
         EXPECT_EQ(u.userID(), 77);
         EXPECT_EQ(u.userName(), "12");
         EXPECT_EQ(u.bio(), "1.5");
         EXPECT_EQ(u.userPermissions(), (std::vector<std::string>{"a", "b"}));
         ASSERT_NE(u.settingsJson(), nullptr);  // not a dictionary: an empty model
         EXPECT_FALSE(u.settingsJson()->preferredLanguage());
         EXPECT_FALSE(u.preferedLanguage());
         EXPECT_EQ(u.location(), nullptr);
         EXPECT_EQ(u.lives(), nullptr);
         ASSERT_NE(u.phoneNumber(), nullptr);
         EXPECT_FALSE(u.phoneNumber()->callingCode());
         EXPECT_FALSE(u.bars());
         EXPECT_EQ(u.isLive(), true);
         EXPECT_EQ(u.userLevel(), 3);
         EXPECT_EQ(u.revenue(), 2.5);
         ASSERT_NE(u.VIP(), nullptr);
         EXPECT_EQ(u.VIP()->VIPStatus(), 0);
         EXPECT_EQ(u.followshipSetting()->noDisturb(), false);  // its own null reads as false
       }},
      {"unreadable date", R"({"settings_json": {"last_unread_message_created_on": "2016-03-01 10:20:30"}})",
       [](const KWLUser& u) { EXPECT_FALSE(u.lastUnreadMessageCreatedOn()); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(Value::parse(row.json));
    ASSERT_TRUE(user);
    row.check(*user);
  }
}

TEST(UserModel, PhoneNumberAndIdentityTests) {
  struct Row {
    const char* phone;
    bool binded;
    const char* description;
  };
  const std::vector<Row> rows = {
      {R"({"phonenumber": {"calling_code": "86", "line_number": "138"}})", true, "+86 138"},
      {R"({"phonenumber": {"calling_code": "86"}})", false, ""},
      {R"({"phonenumber": {"line_number": "138"}})", false, "+ 138"},
      {R"({"phonenumber": null})", false, ""},
      {R"({})", false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.phone);
    auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(Value::parse(row.phone));
    EXPECT_EQ(user->kwl_isPhoneNumberBinded(), row.binded);
    EXPECT_EQ(user->phoneNumberDiscription(), row.description);
  }
  kwltest::TempDataRoot root;
  KWLUtility::resetForTesting();
  auto me = KWLBaseModel::objectWithKeyValues<KWLUser>(Value{{"id", 5}, {"username", "me"}});
  auto other = KWLBaseModel::objectWithKeyValues<KWLUser>(Value{{"id", 6}});
  auto nobody = std::make_shared<KWLUser>();
  EXPECT_FALSE(kwl_isCurrentUser(*me));  // nobody signed in
  KWLUtility::loginSuccess(me, "sk");
  KWLUtility::setCurrentUser(me);
  EXPECT_TRUE(kwl_isCurrentUser(*me));
  EXPECT_FALSE(kwl_isCurrentUser(*other));
  EXPECT_FALSE(kwl_isCurrentUser(*nobody));
  KWLUtility::resetForTesting();
}

TEST(BroadcastModel, TableOfDictionaries) {
  struct Row {
    const char* json;
    std::function<void(const KWLBroadcast&)> check;
  };
  const std::vector<Row> rows = {
      {R"({"id": 9, "type": "shared", "started_on": "2016-03-01T10:20:30.123+08:00", "shared_on": null,
           "flv_play_url": "http://cdn.example/live/9.flv?k=1", "cover_media": {"id": 1, "url": "http://i", "image_width": 640},
           "user": {"id": 3, "username": "u"}, "vote": {"id": 2, "status": "voting",
           "vote_options": [{"id": 10, "name": "A", "n_bars": 5, "order_no": 0}, {"id": 11, "name": "B"}]},
           "conversation": {"id": 4, "name": "g", "type": "group", "avatar_urls": ["a", 1], "owner_user_id": 3},
           "hashtag_array": [{"id": 1}], "n_watching": 7, "is_live": 1, "revenue_generated": 1.25,
           "station_notes_generated": 2, "shared_by_user": {"id": 8}, "reason": "r", "remoteNotificationTitle": "t"})",
       [](const KWLBroadcast& b) {
         EXPECT_EQ(b.broadcastID(), 9);
         EXPECT_EQ(b.typeNum(), 2);
         EXPECT_EQ(b.startedOn(), utc(2016, 3, 1, 2, 20, 30, 123));
         EXPECT_FALSE(b.sharedOn());
         EXPECT_EQ(b.flvPlayURL(), "http://cdn.example/live/9.flv?k=1");
         EXPECT_EQ(b.coverMedia()->imageWidth(), 640);
         EXPECT_EQ(b.user()->userName(), "u");
         ASSERT_TRUE(b.vote()->voteOptionsArray());
         ASSERT_EQ(b.vote()->voteOptionsArray()->size(), 2u);
         EXPECT_EQ((*b.vote()->voteOptionsArray())[0]->optValue(), 5);
         EXPECT_FALSE((*b.vote()->voteOptionsArray())[1]->optToNum());
         EXPECT_EQ(b.conversation()->groupAvatarURLs(), std::vector<std::string>{"a"});
         EXPECT_EQ(b.conversation()->groupOwnerID(), 3);
         EXPECT_EQ(b.tags()->size(), 1u);
         EXPECT_EQ(b.watching(), 7);
         EXPECT_EQ(b.receivedStationNotes(), 2.0);
         EXPECT_EQ(b.sharedByUser()->userID(), 8);
         EXPECT_EQ(b.reason(), "r");
         EXPECT_EQ(b.remoteNotificationTitle(), "t");
       }},
      {R"({"type": "private", "flv_play_url": "not a url", "user": null, "vote": "x"})",
       [](const KWLBroadcast& b) {
         EXPECT_FALSE(b.typeNum());
         EXPECT_FALSE(b.flvPlayURL());
         EXPECT_EQ(b.user(), nullptr);
         ASSERT_NE(b.vote(), nullptr);
         EXPECT_FALSE(b.vote()->voteID());
       }},
      {R"({})", [](const KWLBroadcast& b) {
         EXPECT_FALSE(b.typeNum());
         EXPECT_EQ(b.user(), nullptr);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    auto b = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(Value::parse(row.json));
    row.check(*b);
  }
  auto b = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(Value{{"type", "public"}});
  b->setTypeNum(3);
  EXPECT_EQ(b->typeNum(), 0);  // the setter's value is never read back
  b->setType(std::nullopt);
  EXPECT_FALSE(b->typeNum());
}

TEST(ModelMapping, TopLevelValuesListsKeysAndArchives) {
  EXPECT_EQ(KWLBaseModel::objectWithKeyValues<KWLUser>(nullptr), nullptr);
  EXPECT_EQ(KWLBaseModel::objectWithKeyValues<KWLUser>(static_cast<const Value*>(nullptr)), nullptr);
  auto fromText = KWLBaseModel::objectWithKeyValues<KWLUser>(Value("text"));
  ASSERT_TRUE(fromText);
  EXPECT_FALSE(fromText->userID());
  auto list = KWLBaseModel::objectArrayWithKeyValuesArray<KWLMedia>(Value::parse(R"([{"id": 1}, null, 5, {"id": 2}])"));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]->mediaID(), 1);
  EXPECT_FALSE(list[1]->mediaID());
  EXPECT_EQ(list[3]->mediaID(), 2);
  EXPECT_TRUE(KWLBaseModel::objectArrayWithKeyValuesArray<KWLMedia>(Value{{"id", 1}}).empty());

  // Set by property name; unknown names are dropped; null empties.
  KWLUser user;
  user.setValue(Value("Zed"), "userName");
  user.setValue(Value(1), "noSuchProperty");
  user.setValue(Value("5"), "userID");
  EXPECT_EQ(user.userName(), "Zed");
  EXPECT_EQ(user.userID(), 5);
  user.setValue(nullptr, "userName");
  EXPECT_FALSE(user.userName());

  // Key values nest dotted key paths, and build the same model again.
  auto original = KWLBaseModel::objectWithKeyValues<KWLUser>(Value::parse(
      R"({"id": 1, "settings_json": {"enable_no_disturb_at_night": true, "preferred_language": "en"},
          "followship_settings_json": null})"));
  auto again = KWLBaseModel::objectWithKeyValues<KWLUser>(original->keyValues());
  EXPECT_EQ(again->enableNoDisturbAtNight(), true);
  EXPECT_EQ(again->settingsJson()->preferredLanguage(), "en");
  EXPECT_NE(again->followshipSetting(), nullptr);
}

// An archive holds nested models under their property names too, and gives them back.
TEST(ModelMapping, ArchivesRestoreNestedModelsAndListsOfModels) {
  auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(
      Value::parse(R"({"id": 3, "phonenumber": {"calling_code": "86", "line_number": "138"}})"));
  KWLUser restoredUser;
  restoredUser.setArchivedValues(user->archivedValues());
  ASSERT_TRUE(restoredUser.phoneNumber());
  EXPECT_EQ(restoredUser.phoneNumber()->callingCode(), "86");
  EXPECT_EQ(restoredUser.phoneNumber()->lineNumber(), "138");
  EXPECT_EQ(restoredUser.archivedValues(), user->archivedValues());

  auto vote = KWLBaseModel::objectWithKeyValues<KWLVote>(
      Value::parse(R"({"id": 5, "vote_options": [{"id": 1, "name": "yes"}, {"id": 2, "name": "no"}]})"));
  KWLVote restoredVote;
  restoredVote.setArchivedValues(vote->archivedValues());
  ASSERT_TRUE(restoredVote.voteOptionsArray());
  ASSERT_EQ(restoredVote.voteOptionsArray()->size(), 2u);
  EXPECT_EQ((*restoredVote.voteOptionsArray())[1]->optTitle(), "no");
  EXPECT_EQ(restoredVote.archivedValues(), vote->archivedValues());
}

TEST(NeighbourModels, SmallTables) {
  struct Row {
    const char* json;
    std::optional<bool> noDisturb;
  };
  for (const auto& row : std::vector<Row>{{R"({"no_disturb": null})", false},
                                          {R"({"no_disturb": true})", true},
                                          {R"({"no_disturb": 0})", false},
                                          {R"({})", std::nullopt}}) {
    EXPECT_EQ(KWLBaseModel::objectWithKeyValues<KWLFollowshipSetting>(Value::parse(row.json))->noDisturb(), row.noDisturb)
        << row.json;
  }
  for (const auto& [status, number] : std::vector<std::pair<Value, int>>{
           {"unapproved", 0}, {"waiting", 1}, {"approved", 2}, {"failed", 0}, {nullptr, 0}, {3, 0}}) {
    EXPECT_EQ(KWLBaseModel::objectWithKeyValues<KWLVIP>(Value{{"status", status}})->VIPStatus(), number) << status;
  }
  auto vote = KWLBaseModel::objectWithKeyValues<KWLVote>(Value{{"ended_on", "2016-05-01T12:30:00.000+0800"}});
  EXPECT_EQ(vote->voteEndDate(), utc(2016, 5, 1, 4, 30, 0, 0));
  EXPECT_FALSE(KWLBaseModel::objectWithKeyValues<KWLVote>(Value{{"ended_on", "soon"}})->voteEndDate());
  EXPECT_FALSE(KWLBaseModel::objectWithKeyValues<KWLVote>(Value::object())->voteEndDate());

  auto relation = KWLBaseModel::objectWithKeyValues<KWLAgencyRelation>(Value{{"status", "invited"}, {"revenue", 3}});
  EXPECT_TRUE(relation->isInvited());
  EXPECT_FALSE(relation->isAccepted());
  EXPECT_EQ(relation->revenue(), 3.0);
}

TEST(NeighbourModels, UpdateInfoSurvivesTheArchiveAcrossARelaunch) {
  kwltest::TempDataRoot root;
  auto info = KWLBaseModel::objectWithKeyValues<KWLUpdateInfo>(Value::parse(
      R"({"download_url": "https://example.org/app", "is_new_version_available": 1, "latest_version": "2.0",
          "update_note": "新版本", "extra": 1})"));
  KWLPreferences::sharedInstance().setUpdateInfo(info->encodeWithCoder());
  root.relaunch();
  auto stored = KWLPreferences::sharedInstance().updateInfo();
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["downloadURL"], "https://example.org/app");  // archived under property names
  auto back = KWLUpdateInfo::initWithCoder(*stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->downloadURL(), "https://example.org/app");
  EXPECT_EQ(back->isNewVersionAvailable(), true);
  EXPECT_EQ(back->latestVersion(), "2.0");
  EXPECT_EQ(back->updateNote(), "新版本");
  EXPECT_FALSE(KWLBaseModel::objectWithKeyValues<KWLUpdateInfo>(Value{{"latest_version", "3"}})->isNewVersionAvailable());
  EXPECT_EQ(KWLUpdateInfo::initWithCoder(Value("x")), nullptr);
}

}  // namespace
