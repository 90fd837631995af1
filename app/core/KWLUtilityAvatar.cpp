// The current user's avatar from the image caches.
#include "app/core/KWLUtility.h"
#include "platform/net/ImageDownloader.h"

std::shared_ptr<const net::DecodedImage> KWLUtility::currentUserAvatar() { return currentUserAvatarWithSize(60, 60); }

std::shared_ptr<const net::DecodedImage> KWLUtility::currentUserAvatarWithSize(double width, double height) {
  auto url = currentUserAvatarURLWithSize(width, height);
  if (!url) return nullptr;
  auto& downloader = net::ImageDownloader::shared();
  if (auto image = downloader.cachedInMemory(*url)) return image;
  downloader.prefetch({*url});
  return nullptr;
}
