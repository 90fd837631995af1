/*
 * Fills a user from the server's JSON and turns its counts into small styled lines of text. The
 * key table feeds the fields, the identity and phone tests read them, and the display methods pass
 * them through shared helpers that join label, picture and number. Missing values are settled
 * here: the like texts disappear when there is nothing to count, while the bar and note texts fall
 * back to 0.
 */
#include "app/KWLUser.h"

#include "account/KWLAccountBindStatus.h"
#include "account/KWLPhoneNumber.h"
#include "account/KWLVIP.h"
#include "app/KWLBroadcast.h"
#include "app/KWLModelTable.h"
#include "app/KWLUtility.h"
#include "app/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "profile/KWLFollowshipSetting.h"
#include "profile/KWLUserExternalLink.h"
#include "settings/KWLSettings.h"
#include "sharing/KWLShareKvs.h"
#include "wallet/KWLAgencyRelation.h"

KWLUser::KWLUser() = default;
KWLUser::~KWLUser() = default;

const KWLModelTable& KWLUser::modelTable() const {
  // Built on the first call and shared by all users, so the table must not depend on the state of
  // one instance.
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // Two server keys feed two properties each: n_bars fills ownedGoldBarNumber and bars, and
    // revenue fills revenueNumber and revenue. If such a key changes, both rows must change.
    // settings_json is mapped whole as well as through dotted keys that pick out single settings.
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

bool KWLUser::kwl_isCurrentUser() const {
  const auto current = KWLUtility::currentUserId();
  // Both ids must be present before they are compared; otherwise a user without an id would equal
  // a missing current id and pass as the current user.
  return userID_ && current && *userID_ == *current;
}

bool KWLUser::kwl_isPhoneNumberBinded() const {
  // Tests presence only: the contents of the calling code and the line number are not examined.
  return phoneNumber_ && phoneNumber_->callingCode() && phoneNumber_->lineNumber();
}

std::string KWLUser::phoneNumberDiscription() const {
  // Without a line number the text is empty. Calling code 86 with line number 5550100 gives "+86
  // 5550100".
  if (!phoneNumber_ || !phoneNumber_->lineNumber()) return {};
  return "+" + phoneNumber_->callingCode().value_or("") + " " + *phoneNumber_->lineNumber();
}

// ---- Display texts.

namespace {
// Label and number share this size in all the display texts. The pictures below are 9 or 10 high,
// close to it, so a new size calls for new bounds too.
constexpr double kRankFontSize = 10;
const ui::Rect kBarBounds{{0, -1}, {10, 10}};
const ui::Rect kTaiNoteBounds{{0, -2}, {18, 10}};
const ui::Rect kHeartBounds{{0, -1.5}, {10, 9}};

ui::Color rankValueColor() { return ui::Color::rgb255(255, 188, 0); }
ui::Color formerMemberColor() { return ui::Color::rgb255(153, 153, 153); }

ui::TextAttributes styled(const ui::Font& font, const ui::Color& color) {
  ui::TextAttributes attributes;
  attributes.font = font;
  attributes.foregroundColor = color;
  return attributes;
}

std::string notesText(std::optional<double> notes) {
  // A missing amount reads "0", so the line keeps its number; likesText treats a missing count
  // differently and yields nothing.
  return notes ? kwl_formatStringWithCommaAndDecimalDigits(*notes) : std::string("0");
}

// The likes count with commas, or nothing when it is missing or 0.
std::optional<std::string> likesText(const std::optional<std::int64_t>& likes) {
  if (!likes) return std::nullopt;
  std::string text = kwl_formatStringWithComma(*likes);
  // The zero test is made on the formatted text and so relies on 0 being formatted as plain "0". A
  // count of 1234 gives "1,234" and passes.
  if (text == "0") return std::nullopt;
  return text;
}

// Expects a count that likesText has let through; it makes no test of its own and would show a
// heart beside a zero.
ui::AttributedString heartAndCount(const std::string& count) {
  ui::AttributedString text = kwl_attachmentAttributedStringWithImageNamed("icon_heart_like", kHeartBounds);
  text.append(KWLUser::separator());
  text.append(count, styled(KWLConfig::baseMediumFontWithSize(kRankFontSize), KWLConfig::defaultTintColor()));
  return text;
}
}  // namespace

// Returns a new space without attributes on each call, so appending to the result cannot alter a
// shared text.
ui::AttributedString KWLUser::separator() { return ui::AttributedString(" "); }

ui::AttributedString KWLUser::attribuedStringWithPrefix(std::string_view prefix, const ui::Color& prefixColor,
                                                        std::shared_ptr<const ui::Image> image,
                                                        const ui::Rect& attachmentBounds, std::string_view suffix,
                                                        const ui::Color& suffixColor) {
  // Built from left to right: regular-weight prefix, picture, medium-weight suffix, with a space
  // on either side of the picture. Prefix "赞助" and suffix "1,234" give "赞助 [picture] 1,234". Both
  // strings must arrive ready for display, with the prefix localized and the number formatted.
  ui::AttributedString text(std::string(prefix),
                            styled(KWLConfig::baseRegularFontWithSize(kRankFontSize), prefixColor));
  text.append(separator());
  text.append(kwl_attachmentAttributedStringWithImage(std::move(image), attachmentBounds));
  text.append(separator());
  text.append(suffix, styled(KWLConfig::baseMediumFontWithSize(kRankFontSize), suffixColor));
  return text;
}

std::optional<ui::AttributedString> KWLUser::attribuedReceivedLike() const {
  // No likes means no text at all, not a zero, so the caller must handle nullopt, for instance by
  // hiding the line.
  const auto count = likesText(likeReceivedNumber_);
  if (!count) return std::nullopt;
  ui::AttributedString text(KWLLocalizedString("收到"), styled(KWLConfig::baseRegularFontWithSize(kRankFontSize),
                                                              KWLConfig::rankCellEarningLabelTextColor()));
  text.append(separator());
  text.append(heartAndCount(*count));
  return text;
}

std::optional<ui::AttributedString> KWLUser::attribuedLike() const {
  // Uses the same count and the same rule for nullopt as attribuedReceivedLike, but leaves out the
  // leading label.
  const auto count = likesText(likeReceivedNumber_);
  if (!count) return std::nullopt;
  return heartAndCount(*count);
}

ui::AttributedString KWLUser::attribuedTotalSponsoringBars() const {
  // A count of 12000 gives "12,000", and a missing one gives "0", so this method has a text to
  // return in either case.
  const std::string bars = sponsoringBarsNumber_ ? kwl_formatStringWithComma(*sponsoringBarsNumber_) : "0";
  return attribuedStringWithPrefix(KWLLocalizedString("赞助"), KWLConfig::rankCellEarningLabelTextColor(),
                                   ui::Image::named("rank_bar_icon"), kBarBounds, bars, rankValueColor());
}

ui::AttributedString KWLUser::attribuedSponsoringBars() const {
  // Reads the same field as attribuedTotalSponsoringBars and differs only in its label, which says
  // yesterday. Nothing here selects a period, so the caller must pick the method that fits the
  // count this user was loaded with.
  const std::string bars = sponsoringBarsNumber_ ? kwl_formatStringWithComma(*sponsoringBarsNumber_) : "0";
  return attribuedStringWithPrefix(KWLLocalizedString("昨天赞助"), KWLConfig::rankCellEarningLabelTextColor(),
                                   ui::Image::named("rank_bar_icon"), kBarBounds, bars, rankValueColor());
}

ui::AttributedString KWLUser::attribuedRevenue() const {
  // The amount comes from stationNotesGenerated_, not from revenueGenerated_, and goes through
  // notesText, which formats with decimal digits, unlike the bar counts.
  return attribuedStringWithPrefix(KWLLocalizedString("昨天收到台券"), KWLConfig::rankCellEarningLabelTextColor(),
                                   ui::Image::named("taiNoteIcon"), kTaiNoteBounds,
                                   notesText(stationNotesGenerated_), rankValueColor());
}

ui::AttributedString KWLUser::attribuedContribution() const {
  // Two absences end alike: no agency relation, and a relation without an amount, both give
  // nullopt here and show as "0".
  const auto notes = agencyRelation_ ? agencyRelation_->stationNotes() : std::nullopt;
  return attribuedStringWithPrefix(KWLLocalizedString("主播台券"), KWLConfig::rankCellEarningLabelTextColor(),
                                   ui::Image::named("taiNoteIcon"), kTaiNoteBounds, notesText(notes),
                                   rankValueColor());
}

ui::AttributedString KWLUser::attribuedContributionlefited() const {
  // Same amount, label and picture as attribuedContribution; only the colour differs, with one
  // grey for both label and number. A change to the label or the source of the amount belongs in
  // both methods.
  const auto notes = agencyRelation_ ? agencyRelation_->stationNotes() : std::nullopt;
  return attribuedStringWithPrefix(KWLLocalizedString("主播台券"), formerMemberColor(),
                                   ui::Image::named("taiNoteIcon"), kTaiNoteBounds, notesText(notes),
                                   formerMemberColor());
}
