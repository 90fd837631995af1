#pragma once
// An image stored on the server (a broadcast cover, a photo, a certificate picture, a
// link logo). Built from a dictionary by its key table. Main queue.
#include <cstdint>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLMedia : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, mediaID)      // "id"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, imageHeight)  // "image_height", pixels
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, imageWidth)   // "image_width", pixels
  KWL_READONLY_PROPERTY(std::optional<std::string>, mimeType)      // "mime_type"
  // The full-size image's address on the image service ("url").
  KWL_READONLY_PROPERTY(std::optional<std::string>, imageURL)
};
