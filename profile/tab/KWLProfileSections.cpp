/*
 * Turns the tab's inputs into sections of row models, each made from a dictionary of texts, flags
 * and the selector name the row stands for. originDatasource lays out the fixed sections, and
 * build then inserts the sponsor and campaign sections by position, so a change to the fixed order
 * has to be matched there. Values that need colour or an icon are set on the model after it is
 * made, as attributed text. Reads of the user fall back when it is null, so the rows can be built
 * before a user is known.
 */
#include "profile/tab/KWLProfileSections.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "models/account/KWLAccountBindStatus.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Font.h"

namespace {
using foundation::Value;

std::shared_ptr<KWLProfileModel> row(const Value& dictionary) { return KWLProfileModel::modelWithDictionary(dictionary); }

// A count with comma grouping, a space and the icon; "0" and nothing show the icon alone.
ui::AttributedString propertyValue(std::optional<std::int64_t> count, double lineHeight, const char* icon,
                                   ui::Rect bounds) {
  std::optional<std::string> text;
  if (count) text = kwl_formatStringWithComma(*count);
  return KWLUtility::attributedText(text, lineHeight, ui::Font::systemFont(14), KWLConfig::fieldLabelColor(), bounds,
                                    ui::TextAlignment::Right, icon);
}

// An absent number gives an empty text, while a real 0 gives "0"; the sponsor row differs, as it
// blanks both.
std::string decimal(std::optional<std::int64_t> n) { return n ? std::to_string(*n) : std::string(); }
}  // namespace

std::shared_ptr<KWLProfileModel> KWLProfileSections::campaignRow(const Value& campaign) {
  // Anything but a string under the key, or a campaign that is not an object, reads as empty, so a
  // malformed element still yields a row instead of throwing.
  auto textOf = [&](const char* key) {
    if (!campaign.is_object()) return std::string();
    auto it = campaign.find(key);
    return it != campaign.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  Value d{{"titleLabelText", textOf("title")},   {"selector", "showCampaignViewController:"},
          {"action", textOf("action")},          {"image_url", textOf("image_url")},
          {"url", textOf("url")}};
  auto model = row(d);
  ui::TextAttributes red;
  red.foregroundColor = KWLConfig::defaultRedColor();
  model->setNumberLabelText(ui::AttributedString(textOf("description"), red));
  return model;
}

// Returns null for an empty list, which build takes as the sign to add no section.
std::shared_ptr<KWLProfileModel> KWLProfileSections::sponsorRow(const std::shared_ptr<KWLUser>& user,
                                                               const std::vector<std::shared_ptr<KWLUser>>& sponsors) {
  if (sponsors.empty()) return nullptr;
  Value d{{"titleLabelText", KWLLocalizedString("我的赞助人")}, {"selector", "showSponsorViewController:"}};
  // A missing number or 0 shows nothing.
  const auto number = user ? user->sponsorNumber() : std::nullopt;
  d["numberLabelText"] = number && *number != 0 ? std::to_string(*number) : std::string();
  static const char* const keys[] = {"firstAvatarURL", "secondAvatarURL", "thirdAvatarURL"};
  // The index ties each sponsor to its key: one that is null or has no avatar leaves its key out,
  // and those after it do not move up. Sponsors past the third are ignored.
  for (std::size_t i = 0; i < sponsors.size() && i < 3; ++i) {
    if (sponsors[i] && sponsors[i]->avatarURL()) d[keys[i]] = *sponsors[i]->avatarURL();
  }
  return row(d);
}

KWLProfileSections::Sections KWLProfileSections::originDatasource(const KWLProfileSectionInputs& in) {
  const auto& user = in.user;
  Sections sections;
  // A missing user or level counts as 0. The format puts the number before the unit, so level 5
  // reads "5级".
  const std::int64_t level = user ? user->userLevel().value_or(0) : 0;
  Value levelRow{{"titleLabelText", KWLLocalizedString("我的等级")},
                 {"numberLabelText", kwl_stringWithFormat(KWLLocalizedString("%@级"), {std::to_string(level)})},
                 {"userLevel", level},
                 {"showSlider", true},
                 {"selector", "showMyRankViewController:"}};
  // The key is set only when the share is known, so the model can tell a missing value from a real
  // 0.
  if (user && user->percentageOfExp()) levelRow["percentageOfExp"] = *user->percentageOfExp();
  sections.push_back({row(levelRow)});

  if (!in.international) {
    Value eligibility{{"titleLabelText", KWLLocalizedString("开播资格")}, {"selector", "showRealNameAuthentication:"}};
    if (user && user->bindStatus()) {
      const auto& status = *user->bindStatus();
      eligibility["showRedMark"] = status.isShowPoint().value_or(false);
      // The progress text and the flag that reveals its label are set together; without progress
      // the label stays off, while the red mark is decided on its own.
      if (status.progress()) {
        eligibility["bindProgressText"] = *status.progress();
        eligibility["showProgressLabel"] = true;
      }
    }
    sections.push_back({row(eligibility)});
  }

  // This group is present in both editions, with or without a user. The duration row hides its
  // arrow, which also moves its value closer to the edge in the cell.
  sections.push_back(
      {row(Value{{"titleLabelText", KWLLocalizedString("直播时长")},
                 {"numberLabelText", KWLUtility::durationWithNumber(user ? user->broadcastDuration() : std::nullopt)},
                 {"accessoryHide", true},
                 {"selector", ""}}),
       row(Value{{"titleLabelText", KWLLocalizedString("我的关注")},
                 {"numberLabelText", decimal(user ? user->followingNumber() : std::nullopt)},
                 {"selector", "showProfileFollower:"}}),
       row(Value{{"titleLabelText", KWLLocalizedString("我的粉丝")},
                 {"numberLabelText", decimal(user ? user->followerNumber() : std::nullopt)},
                 {"haveNewFollower", in.haveNewFollower},
                 {"selector", "showProfileFans:"}})});

  std::vector<std::shared_ptr<KWLProfileModel>> property;
  auto likes = row(Value{{"titleLabelText", KWLLocalizedString("收到的赞")}, {"selector", "showReceivedHeartViewController:"}});
  likes->setNumberLabelText(
      propertyValue(user ? user->likeReceivedNumber() : std::nullopt, 14, "icon_heart_like", {0, -2, 12, 12}));
  property.push_back(likes);
  if (in.taiNoteEnabled) {
    auto notes = row(Value{{"titleLabelText", KWLLocalizedString("我的台券")}, {"selector", "showMoneyBalancesViewController:"}});
    std::optional<std::int64_t> count;
    // The balance is converted to the whole number propertyValue takes, dropping any fraction.
    // With no balance count stays empty and the row shows the icon alone.
    if (user && user->stationNoteNumber()) count = static_cast<std::int64_t>(*user->stationNoteNumber());
    notes->setNumberLabelText(propertyValue(count, 14, "taiNoteIcon", {0, -2, 21, 12}));
    property.push_back(notes);
  }
  auto bars = row(Value{{"titleLabelText", KWLLocalizedString("购置金条")}, {"selector", "showPurchaseBarViewController:"}});
  bars->setNumberLabelText(propertyValue(user ? user->bars() : std::nullopt, 14, "profile_goldbar_icon", {0, -2, 12, 12}));
  property.push_back(bars);
  if (user && user->hasCustomedGift().value_or(false)) {
    auto gifts = row(Value{{"titleLabelText", KWLLocalizedString("自定义礼物")}, {"selector", "showCustomGiftViewController:"}});
    // No count is passed, so only the gift icon appears at the right.
    gifts->setNumberLabelText(propertyValue(std::nullopt, 18, "gift-logo-list", {0, -9, 17, 17}));
    property.push_back(gifts);
  }
  sections.push_back(std::move(property));

  // Settings has to stay the last section, since build places the campaigns relative to the end.
  sections.push_back({row(Value{{"titleLabelText", KWLLocalizedString("设置")}, {"selector", "showSettingsViewController:"}})});
  return sections;
}

KWLProfileSections::Sections KWLProfileSections::build(const KWLProfileSectionInputs& in) {
  auto sections = originDatasource(in);
  if (auto sponsors = sponsorRow(in.user, in.topSponsors)) {
    // The index counts the fixed sections ahead of the sponsors: only level in the international
    // edition, level and eligibility otherwise.
    const std::size_t at = in.international ? 1 : 2;
    sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(at), {sponsors});
  }
  // The settings section guarantees that end() - 1 is valid, and the campaigns go right before it.
  // Counting from the end keeps this independent of the sponsor insert: a domestic tab with both
  // has seven sections, with sponsors third and campaigns sixth. The campaign models are shared
  // with the inputs, not copied.
  if (!in.campaigns.empty()) sections.insert(sections.end() - 1, in.campaigns);
  return sections;
}
