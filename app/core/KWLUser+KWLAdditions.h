#pragma once
// The user's extensions that need the signed-in session or the theme: the signed-in test
// and the display texts of rank lists, sponsor boards and agent lists. Main queue (named
// images and theme fonts).
#include <memory>
#include <optional>
#include <string_view>

#include "platform/ui/AttributedString.h"

class KWLUser;

// userID equals the signed-in user's identifier (false when either is missing).
bool kwl_isCurrentUser(const KWLUser& user);

// "收到", heart, likes with commas; nullopt when the count is missing or 0.
std::optional<ui::AttributedString> attribuedReceivedLike(const KWLUser& user);
// Heart and likes with commas; nullopt when the count is missing or 0.
std::optional<ui::AttributedString> attribuedLike(const KWLUser& user);
// "赞助" / "昨天赞助", gold bar, sponsoringBarsNumber ("0" when missing).
ui::AttributedString attribuedTotalSponsoringBars(const KWLUser& user);
ui::AttributedString attribuedSponsoringBars(const KWLUser& user);
// "昨天收到台券", Tai note, stationNotesGenerated with up to two decimals.
ui::AttributedString attribuedRevenue(const KWLUser& user);
// "主播台券", Tai note, the agency relation's Tai notes; the "lefited" form is all grey
// (a broadcaster who has left the agent).
ui::AttributedString attribuedContribution(const KWLUser& user);
ui::AttributedString attribuedContributionlefited(const KWLUser& user);

// The class-level builders of the texts above.
struct KWLUserAdditions {
  // Prefix (regular 10 pt), separator, the image with the bounds, separator, suffix
  // (medium 10 pt). A null image gives an empty attachment.
  static ui::AttributedString attribuedStringWithPrefix(std::string_view prefix, const ui::Color& prefixColor,
                                                        std::shared_ptr<const ui::Image> image,
                                                        const ui::Rect& attachmentBounds, std::string_view suffix,
                                                        const ui::Color& suffixColor);
  // One unstyled space.
  static ui::AttributedString separator();
};
