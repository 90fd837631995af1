#pragma once
// What screens show of a broadcast apart from the model: how long ago it started, the label
// of its feed type, the information line of followed and shared broadcasts, and its cover,
// thumbnail and blurred cover addresses in the image service's forms. Main thread (the
// sizes come from the main screen, the texts from the app language).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"

class KWLBroadcast;

// The time since `date` by the current clock: whole days ("%@天前"), else whole hours
// ("%@小时前"), else whole minutes ("%@分钟前"), else (and for a date ahead) "刚开".
std::string kwl_humanReadableStringForStartedDate(foundation::WallTime date);
// "<n>小时" from 3600 s on, else "<n>分钟", whole units.
std::string kwl_humanReadableStringFromSecond(std::int64_t seconds);
// The time-ago text of started_on / shared_on; empty when the broadcast has none.
std::string kwl_formatStartedOnTime(const KWLBroadcast& broadcast);
std::string kwl_formatSharedOnTime(const KWLBroadcast& broadcast);

// The cover at screen size (format jpg); nullopt without a cover picture.
std::optional<std::string> kwl_coverURL(const KWLBroadcast& broadcast);
// The cover at 1.5 times the live card, scaled to the screen's aspect (format jpg): a 375 x
// 667 screen gives width 277, height 493.
std::optional<std::string> kwl_thumbnailURL(const KWLBroadcast& broadcast);
// The cover at twice the screen size, and its blurred form (blur 5, sigma 3).
std::optional<std::string> kwl_fullScreenCoverURL(const KWLBroadcast& broadcast);
std::optional<std::string> kwl_blurFullScreenCoverURL(const KWLBroadcast& broadcast);
