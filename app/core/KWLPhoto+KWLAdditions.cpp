#include "app/core/KWLPhoto+KWLAdditions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "models/app/KWLUser.h"
#include "models/photos/KWLPhotoComment.h"
#include "models/app/KWLMedia.h"
#include "models/photos/KWLPhoto.h"
#include "platform/ui/Screen.h"

namespace {

std::string fill(const std::string& format, std::int64_t count) {
  std::string text = format;
  if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
  return text;
}

}  // namespace

bool kwl_canBeDeletedByCurrentUser(const KWLPhoto& photo) {
  const auto& permissions = photo.userPermissions();
  return permissions && std::find(permissions->begin(), permissions->end(), "delete_photo") != permissions->end();
}

std::string kwl_timeToDestroy(const KWLPhoto& photo) {
  double r = 0;
  if (photo.deletedOn()) {
    r = foundation::toUnixSeconds(*photo.deletedOn()) -
        foundation::toUnixSeconds(foundation::Clock::current().wallNow());
  }
  const auto wholeDays = static_cast<std::int64_t>(r) / 86400;
  r -= static_cast<double>(wholeDays * 86400);
  const auto s = static_cast<std::int64_t>(r);
  if (s >= 3600) return fill(KWLLocalizedString("%@小时后销毁"), s / 3600);
  const auto m = static_cast<std::int64_t>(r - static_cast<double>((s / 3600) * 3600));
  const std::int64_t count = m >= 60 ? m / 60 : 1;
  return fill(KWLLocalizedString("%@分钟后销毁"), count);
}

void kwl_generateThumbnailURL(KWLPhoto& photo) {
  const double w = KWLLivePhotoFollowingUIMark::photoCellSize().width;
  const auto screen = ui::Screen::main().size();
  const int width = static_cast<int>(2 * w);
  const int height = screen.width > 0 ? static_cast<int>(2 * w * screen.height / screen.width) : 0;
  const std::string address = photo.media() && photo.media()->imageURL() ? *photo.media()->imageURL() : "";
  photo.setThumbnailURL(KWLUtility::imageURL(address, 1, width, height, std::string_view("jpg")));
}

namespace {

const ui::Color kAccent = ui::Color::rgb255(255, 83, 83);
const ui::Color kGrey = ui::Color::rgb255(153, 153, 153);

ui::TextAttributes attributes(const ui::Color& colour, double size) {
  ui::TextAttributes a;
  a.foregroundColor = colour;
  a.font = KWLConfig::baseRegularFontWithSize(size);
  return a;
}

}  // namespace

ui::AttributedString kwl_formatRemainingTime(const KWLPhoto& photo) {
  return ui::AttributedString(kwl_timeToDestroy(photo), attributes(ui::Color::whiteColor(), 12));
}

ui::AttributedString kwl_attribuedTimeToDestory(const KWLPhoto& photo) {
  auto& stored = photo.storedAttributedTimeToDestroy();
  if (!stored) stored = kwl_formatRemainingTime(photo);
  return *stored;
}

ui::AttributedString kwl_attributedLikeString(const KWLPhoto& photo) {
  ui::AttributedString text = kwl_attachmentAttributedStringWithImageNamed("icon_heart_like", {0, -2, 12, 12});
  text.append(" ");
  const std::int64_t likes = photo.likes().value_or(0);
  text.append(likes >= 1 ? fill(KWLLocalizedString("%@次赞"), likes) : KWLLocalizedString("还未收到赞"), attributes(kAccent, 14));
  return text;
}

ui::AttributedString kwl_attributedDescription(const KWLPhoto& photo) {
  auto& stored = photo.storedAttributedDescription();
  if (stored) return *stored;
  ui::AttributedString text(photo.user() ? photo.user()->userName().value_or("") : "", attributes(kAccent, 14));
  text.append(" ");
  const std::string description = kwl_trim(photo.photoDescription().value_or(""));
  text.append(description.empty() ? KWLLocalizedString("限时照片") : description, attributes(kGrey, 14));
  stored = text;
  return text;
}

ui::AttributedString kwl_attributedContent(const KWLPhotoComment& comment) {
  auto& stored = comment.storedAttributedContent();
  if (stored) return *stored;
  ui::AttributedString text(comment.owner() ? comment.owner()->userName().value_or("") : "", attributes(kAccent, 14));
  text.append(" ", attributes(kAccent, 14));
  text.append(comment.body().value_or(""), attributes(kGrey, 14));
  stored = text;
  return text;
}
