#include "app/core/KWLUser+KWLAdditions.h"

#include <string>

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "models/app/KWLUser.h"
#include "models/wallet/KWLAgencyRelation.h"
#include "platform/ui/Image.h"

bool kwl_isCurrentUser(const KWLUser& user) {
  const auto current = KWLUtility::currentUserId();
  return user.userID() && current && *user.userID() == *current;
}


namespace {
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
  return notes ? kwl_formatStringWithCommaAndDecimalDigits(*notes) : std::string("0");
}

// The likes count with commas, or nothing when it is missing or 0.
std::optional<std::string> likesText(const std::optional<std::int64_t>& likes) {
  if (!likes) return std::nullopt;
  std::string text = kwl_formatStringWithComma(*likes);
  if (text == "0") return std::nullopt;
  return text;
}

ui::AttributedString heartAndCount(const std::string& count) {
  ui::AttributedString text = kwl_attachmentAttributedStringWithImageNamed("icon_heart_like", kHeartBounds);
  text.append(KWLUserAdditions::separator());
  text.append(count, styled(KWLConfig::baseMediumFontWithSize(kRankFontSize), KWLConfig::defaultTintColor()));
  return text;
}
}  // namespace

ui::AttributedString KWLUserAdditions::separator() { return ui::AttributedString(" "); }

ui::AttributedString KWLUserAdditions::attribuedStringWithPrefix(std::string_view prefix, const ui::Color& prefixColor,
                                                        std::shared_ptr<const ui::Image> image,
                                                        const ui::Rect& attachmentBounds, std::string_view suffix,
                                                        const ui::Color& suffixColor) {
  ui::AttributedString text(std::string(prefix),
                            styled(KWLConfig::baseRegularFontWithSize(kRankFontSize), prefixColor));
  text.append(KWLUserAdditions::separator());
  text.append(kwl_attachmentAttributedStringWithImage(std::move(image), attachmentBounds));
  text.append(KWLUserAdditions::separator());
  text.append(suffix, styled(KWLConfig::baseMediumFontWithSize(kRankFontSize), suffixColor));
  return text;
}

std::optional<ui::AttributedString> attribuedReceivedLike(const KWLUser& user) {
  const auto count = likesText(user.likeReceivedNumber());
  if (!count) return std::nullopt;
  ui::AttributedString text(KWLLocalizedString("收到"), styled(KWLConfig::baseRegularFontWithSize(kRankFontSize),
                                                              KWLConfig::rankCellEarningLabelTextColor()));
  text.append(KWLUserAdditions::separator());
  text.append(heartAndCount(*count));
  return text;
}

std::optional<ui::AttributedString> attribuedLike(const KWLUser& user) {
  const auto count = likesText(user.likeReceivedNumber());
  if (!count) return std::nullopt;
  return heartAndCount(*count);
}

ui::AttributedString attribuedTotalSponsoringBars(const KWLUser& user) {
  const std::string bars = user.sponsoringBarsNumber() ? kwl_formatStringWithComma(*user.sponsoringBarsNumber()) : "0";
  return KWLUserAdditions::attribuedStringWithPrefix(KWLLocalizedString("赞助"), KWLConfig::rankCellEarningLabelTextColor(),
                                   ui::Image::named("rank_bar_icon"), kBarBounds, bars, rankValueColor());
}

ui::AttributedString attribuedSponsoringBars(const KWLUser& user) {
  const std::string bars = user.sponsoringBarsNumber() ? kwl_formatStringWithComma(*user.sponsoringBarsNumber()) : "0";
  return KWLUserAdditions::attribuedStringWithPrefix(KWLLocalizedString("昨天赞助"), KWLConfig::rankCellEarningLabelTextColor(),
                                   ui::Image::named("rank_bar_icon"), kBarBounds, bars, rankValueColor());
}

ui::AttributedString attribuedRevenue(const KWLUser& user) {
  return KWLUserAdditions::attribuedStringWithPrefix(KWLLocalizedString("昨天收到台券"), KWLConfig::rankCellEarningLabelTextColor(),
                                   ui::Image::named("taiNoteIcon"), kTaiNoteBounds,
                                   notesText(user.stationNotesGenerated()), rankValueColor());
}

ui::AttributedString attribuedContribution(const KWLUser& user) {
  const auto notes = user.agencyRelation() ? user.agencyRelation()->stationNotes() : std::nullopt;
  return KWLUserAdditions::attribuedStringWithPrefix(KWLLocalizedString("主播台券"), KWLConfig::rankCellEarningLabelTextColor(),
                                   ui::Image::named("taiNoteIcon"), kTaiNoteBounds, notesText(notes),
                                   rankValueColor());
}

ui::AttributedString attribuedContributionlefited(const KWLUser& user) {
  const auto notes = user.agencyRelation() ? user.agencyRelation()->stationNotes() : std::nullopt;
  return KWLUserAdditions::attribuedStringWithPrefix(KWLLocalizedString("主播台券"), formerMemberColor(),
                                   ui::Image::named("taiNoteIcon"), kTaiNoteBounds, notesText(notes),
                                   formerMemberColor());
}
