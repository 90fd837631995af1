#include "app/core/KWLPhoto+KWLAdditions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/models/KWLMedia.h"
#include "app/core/KWLUtility.h"
#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "photos/models/KWLPhoto.h"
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
