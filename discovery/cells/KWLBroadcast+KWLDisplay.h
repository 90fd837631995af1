#pragma once
// What the feeds show of a broadcast besides the time-ago texts and cover addresses of the
// app core (app/core/KWLBroadcast+KWLAdditions.h): the label of its feed type, the
// information line of shared, nearby and group broadcasts, and the cached thumbnail with
// its blurred form. The texts of one broadcast object are kept after their first call (a
// time-ago text does not move on while the same object is shown; an object made from a
// newer reply starts afresh). Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"

class KWLBroadcast;

namespace ui {
class Image;
}

// 0 gives "public", 1 "conversation", any other value nullopt.
std::optional<std::string> kwl_broadcastTypeStringForType(unsigned long type);
// The date format of the broadcasts' server dates.
const char* kwl_dateFormatForBroadCastDuringDate();

// The feed-type label in white, medium weight of `fontSize`: "关注" for public, "群播" for a
// group broadcast, for a nearby one its distance (style 1, "附近" when the distance is empty)
// or "附近" (style 0); empty for anything else.
ui::AttributedString kwl_attributedLiveTypeWithFontSize(const KWLBroadcast& live, double fontSize,
                                                        unsigned long displayStyle);
// The information line: "%@分享了直播" with the sharer for a shared broadcast, the location
// icon and distance ("附近" when none) for a nearby one, the group icon and group name for a
// group one; nullopt for a public one.
std::optional<ui::AttributedString> kwl_attributedLiveInfo(const KWLBroadcast& live);

// The time-ago texts of started_on and shared_on, kept on the object after the first call.
std::string kwl_formatStartedOnTime(const std::shared_ptr<KWLBroadcast>& live);
std::string kwl_formatSharedOnTime(const std::shared_ptr<KWLBroadcast>& live);

// The thumbnail as the image downloader's disk cache holds it (nullptr when it does not),
// and its blur of radius 3, kept once found.
std::shared_ptr<const ui::Image> kwl_thumbnail(const KWLBroadcast& live);
std::shared_ptr<const ui::Image> kwl_blurThumbnail(const std::shared_ptr<KWLBroadcast>& live);
// The blurred thumbnail, else the picture "live_cover_placeholder".
std::shared_ptr<const ui::Image> kwl_detailCoverPlaceholder(const std::shared_ptr<KWLBroadcast>& live);
