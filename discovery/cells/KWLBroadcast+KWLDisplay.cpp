/*
 * Turns a broadcast's fields into display texts and pictures. Labels and information lines are
 * built anew on each call, while the time texts and the blurred picture go through one static map
 * keyed by object identity, so all rows showing the same object share them. The blur is made from
 * the disk-cached thumbnail, and the detail cover falls back to a named picture while there is no
 * blur.
 */
#include "discovery/cells/KWLBroadcast+KWLDisplay.h"

#include <map>

#include "app/core/KWLBroadcast+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/chat/KWLChatGroup.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Image.h"

namespace {

// What is kept per broadcast object, as long as the object lives.
struct Kept {
  // An unset optional means not computed yet, so a text that comes out empty is still kept.
  std::optional<std::string> startedOn;
  std::optional<std::string> sharedOn;
  std::shared_ptr<const ui::Image> blurThumbnail;
};

// Keys compare by owner, so two objects with equal content get separate entries. Expired entries
// stay until the map holds more than 512, then one sweep drops them before the lookup; entries of
// living objects survive it, so 512 is no hard cap. The returned reference stays valid while the
// caller holds `live`, because std::map does not move its nodes. Callers turn null away first.
Kept& keptFor(const std::shared_ptr<KWLBroadcast>& live) {
  static std::map<std::weak_ptr<KWLBroadcast>, Kept, std::owner_less<std::weak_ptr<KWLBroadcast>>> kept;
  if (kept.size() > 512) std::erase_if(kept, [](const auto& entry) { return entry.first.expired(); });
  return kept[live];
}

ui::TextAttributes attributes(const ui::Color& color, const ui::Font& font) {
  ui::TextAttributes a;
  a.foregroundColor = color;
  a.font = font;
  return a;
}

// Replaces the first "%@" only, and a format without one comes back unchanged: "%@分享了直播" with
// "Ann" gives "Ann分享了直播".
std::string filled(std::string format, const std::string& value) {
  if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
  return format;
}

// The icon, a space and the text; the icon carries no text attributes.
ui::AttributedString iconLine(std::string_view icon, const ui::Rect& bounds, const std::string& text,
                              const ui::TextAttributes& style) {
  ui::AttributedString line = kwl_attachmentAttributedStringWithImageNamed(icon, bounds);
  line.append(" ", style);
  line.append(text, style);
  return line;
}

}  // namespace

// The kinds 2 (shared) and 3 (nearby) that kwl_attributedLiveInfo tells apart have no string here
// and give nullopt.
std::optional<std::string> kwl_broadcastTypeStringForType(unsigned long type) {
  if (type == 0) return "public";
  if (type == 1) return "conversation";
  return std::nullopt;
}

const char* kwl_dateFormatForBroadCastDuringDate() { return "yyyy-MM-dd'T'HH:mm:ss.SSSSSSZZZZ"; }

ui::AttributedString kwl_attributedLiveTypeWithFontSize(const KWLBroadcast& live, double fontSize,
                                                        unsigned long displayStyle) {
  const std::string type = live.type().value_or("");
  std::string text;
  if (type == "public") {
    text = KWLLocalizedString("关注");
  } else if (type == "conversation") {
    text = KWLLocalizedString("群播");
  } else if (type == "nearby" && displayStyle == 1) {
    // A missing and an empty distance both end as "附近".
    const std::string distance = live.displayDistance().value_or("");
    text = distance.empty() ? KWLLocalizedString("附近") : distance;
  } else if (type == "nearby" && displayStyle == 0) {
    text = KWLLocalizedString("附近");
  }
  return ui::AttributedString(text, attributes(ui::Color::whiteColor(), KWLConfig::baseMediumFontWithSize(fontSize)));
}

std::optional<ui::AttributedString> kwl_attributedLiveInfo(const KWLBroadcast& live) {
  const auto kind = live.typeNum();
  if (kind == 2) {
    // A missing sharer or name leaves the placeholder's place empty; the rest of the sentence
    // still shows.
    const std::string sharer = live.sharedByUser() ? live.sharedByUser()->userName().value_or("") : "";
    return ui::AttributedString(filled(KWLLocalizedString("%@分享了直播"), sharer),
                                attributes(ui::Color::rgb255(153, 153, 153), KWLConfig::baseRegularFontWithSize(12)));
  }
  const auto style = attributes(ui::Color::rgb255(244, 153, 153), KWLConfig::baseLightFontWithSize(12));
  if (kind == 3) {
    const std::string distance =
        live.displayDistance() ? *live.displayDistance() : KWLLocalizedString("附近");
    return iconLine("live_cell_location", {-1, -1, 10, 12}, distance, style);
  }
  if (kind == 1) {
    const std::string group = live.conversation() ? live.conversation()->groupName().value_or("") : "";
    return iconLine("live_cell_group", {-2, -2, 12, 12}, group, style);
  }
  return std::nullopt;
}

std::string kwl_formatStartedOnTime(const std::shared_ptr<KWLBroadcast>& live) {
  if (!live) return {};
  Kept& kept = keptFor(live);
  // Passing `*live` selects the app core's overload for a reference, which does the formatting;
  // passing the pointer would call this function again.
  if (!kept.startedOn) kept.startedOn = kwl_formatStartedOnTime(*live);
  return *kept.startedOn;
}

std::string kwl_formatSharedOnTime(const std::shared_ptr<KWLBroadcast>& live) {
  if (!live) return {};
  Kept& kept = keptFor(live);
  if (!kept.sharedOn) kept.sharedOn = kwl_formatSharedOnTime(*live);
  return *kept.sharedOn;
}

std::shared_ptr<const ui::Image> kwl_thumbnail(const KWLBroadcast& live) {
  const auto url = kwl_thumbnailURL(live);
  if (!url) return nullptr;
  const auto decoded = net::ImageDownloader::shared().cachedOnDisk(*url);
  if (!decoded || decoded->frames.empty()) return nullptr;
  // Takes the first frame only, so an animated cover gives a still picture.
  return ui::Image::fromRGBA(decoded->width, decoded->height, decoded->frames.front().rgba.data(), 1);
}

std::shared_ptr<const ui::Image> kwl_blurThumbnail(const std::shared_ptr<KWLBroadcast>& live) {
  if (!live) return nullptr;
  Kept& kept = keptFor(live);
  if (!kept.blurThumbnail) {
    // A miss is not kept, so a later call tries again and finds the thumbnail once it is in the
    // disk cache.
    if (auto thumbnail = kwl_thumbnail(*live)) kept.blurThumbnail = kwl_blurImageWithRadius(thumbnail, 3);
  }
  return kept.blurThumbnail;
}

std::shared_ptr<const ui::Image> kwl_detailCoverPlaceholder(const std::shared_ptr<KWLBroadcast>& live) {
  if (auto blurred = kwl_blurThumbnail(live)) return blurred;
  return ui::Image::named("live_cover_placeholder");
}
