#pragma once
// A verification picture: either chosen on this device (it carries the picture and no URL)
// or stored on the server (a KWLMedia with its URL). Main queue.
#include <memory>
#include <optional>
#include <string>

#include "models/app/KWLMedia.h"

namespace ui {
class Image;
}

class KWLAuthMedia : public KWLMedia {
 public:
  // A new entry for a picture chosen on this device.
  static std::shared_ptr<KWLAuthMedia> mediaWithImage(std::shared_ptr<const ui::Image> image);

  const std::shared_ptr<const ui::Image>& authImage() const { return authImage_; }

 private:
  std::shared_ptr<const ui::Image> authImage_;
};

// The local picture of an entry, or null (server pictures have none).
std::shared_ptr<const ui::Image> kwl_authImage(const std::shared_ptr<KWLMedia>& media);
// The URL of an entry's stored picture, or none.
std::optional<std::string> kwl_authImageURL(const std::shared_ptr<KWLMedia>& media);
