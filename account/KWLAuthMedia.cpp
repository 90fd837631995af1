/*
 * Wraps a locally chosen picture as a media entry, and reads the picture or the URL back from an
 * entry of either kind.
 */
#include "account/KWLAuthMedia.h"

std::shared_ptr<KWLAuthMedia> KWLAuthMedia::mediaWithImage(std::shared_ptr<const ui::Image> image) {
  auto media = std::make_shared<KWLAuthMedia>();
  media->authImage_ = std::move(image);
  return media;
}

std::shared_ptr<const ui::Image> kwl_authImage(const std::shared_ptr<KWLMedia>& media) {
  // A null entry and a server entry both cast to null.
  auto local = std::dynamic_pointer_cast<KWLAuthMedia>(media);
  return local ? local->authImage() : nullptr;
}

std::optional<std::string> kwl_authImageURL(const std::shared_ptr<KWLMedia>& media) {
  if (!media || !media->imageURL() || media->imageURL()->empty()) return std::nullopt;
  return media->imageURL();
}
