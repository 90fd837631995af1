/*
 * Turns a broadcast's dates and cover address into what screens need. The date functions reduce
 * elapsed seconds to one whole unit and put it into a localized text; the cover functions share
 * one check of the address and then ask for different sizes or a blur.
 */
#include "app/core/KWLBroadcast+KWLAdditions.h"

#include <cmath>

#include "app/core/KWLLiveCardUIMark.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLMedia.h"
#include "platform/ui/Screen.h"

namespace {

std::string fill(const std::string& format, std::int64_t count) {
  std::string text = format;
  // Only the first marker is replaced; a translation without one comes back unchanged, without the
  // count.
  if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
  return text;
}

std::optional<std::string> coverAddress(const KWLBroadcast& broadcast) {
  // No cover, no address and an empty address all become nullopt, so the functions below need a
  // single test.
  if (!broadcast.coverMedia() || !broadcast.coverMedia()->imageURL()) return std::nullopt;
  const std::string& address = *broadcast.coverMedia()->imageURL();
  if (address.empty()) return std::nullopt;
  return address;
}

std::string timeAgo(const std::optional<foundation::WallTime>& date) {
  return date ? kwl_humanReadableStringForStartedDate(*date) : std::string();
}

}  // namespace

std::string kwl_humanReadableStringForStartedDate(foundation::WallTime date) {
  const double elapsed =
      foundation::toUnixSeconds(foundation::Clock::current().wallNow()) - foundation::toUnixSeconds(date);
  // A date ahead gives a negative number, which fails the tests below and ends at the last text.
  const auto seconds = static_cast<std::int64_t>(std::floor(elapsed));
  // The largest unit must be tested first: 90000 s gives 1 day, while 86399 s falls through and
  // gives 23 hours.
  if (seconds >= 86400) return fill(KWLLocalizedString("%@天前"), seconds / 86400);
  if (seconds >= 3600) return fill(KWLLocalizedString("%@小时前"), seconds / 3600);
  if (seconds >= 60) return fill(KWLLocalizedString("%@分钟前"), seconds / 60);
  return KWLLocalizedString("刚开");
}

std::string kwl_humanReadableStringFromSecond(std::int64_t seconds) {
  // The remainder is dropped: 3599 s gives 59 minutes, and both 3600 s and 7199 s give 1 hour.
  if (seconds > 3599) return std::to_string(seconds / 3600) + KWLLocalizedString("小时");
  return std::to_string(seconds / 60) + KWLLocalizedString("分钟");
}

std::string kwl_formatStartedOnTime(const KWLBroadcast& broadcast) { return timeAgo(broadcast.startedOn()); }
std::string kwl_formatSharedOnTime(const KWLBroadcast& broadcast) { return timeAgo(broadcast.sharedOn()); }

std::optional<std::string> kwl_coverURL(const KWLBroadcast& broadcast) {
  const auto address = coverAddress(broadcast);
  if (!address) return std::nullopt;
  const ui::Rect screen = ui::Screen::main().bounds();
  return KWLUtility::imageURL(*address, 1, static_cast<int>(screen.width()), static_cast<int>(screen.height()),
                              "jpg");
}

std::optional<std::string> kwl_thumbnailURL(const KWLBroadcast& broadcast) {
  const auto address = coverAddress(broadcast);
  if (!address) return std::nullopt;
  const ui::Rect screen = ui::Screen::main().bounds();
  const double side = KWLLiveCardUIMark::liveCellSize().width;
  const double width = 1.5 * side;
  // Uses the width before it is cut to a whole number: a card 185 wide on a 375 x 667 screen gives
  // 277.5 and 493.58, sent as 277 and 493. A screen without width would mean dividing by zero, so
  // the picture becomes square.
  const double height = screen.width() > 0 ? width * screen.height() / screen.width() : width;
  return KWLUtility::imageURL(*address, 1, static_cast<int>(width), static_cast<int>(height), "jpg");
}

std::optional<std::string> kwl_fullScreenCoverURL(const KWLBroadcast& broadcast) {
  const auto address = coverAddress(broadcast);
  if (!address) return std::nullopt;
  const ui::Rect screen = ui::Screen::main().bounds();
  // No format is passed, unlike in the two functions above, so imageURL's default applies. A 375 x
  // 667 screen asks for 750 x 1334.
  return KWLUtility::imageURL(*address, 1, static_cast<int>(2 * screen.width()), static_cast<int>(2 * screen.height()));
}

std::optional<std::string> kwl_blurFullScreenCoverURL(const KWLBroadcast& broadcast) {
  const auto address = coverAddress(broadcast);
  if (!address) return std::nullopt;
  // The blur is appended as a query, so the address must not carry one already; no size is asked
  // for.
  return *address + "?imageMogr2/blur/5x3";
}
