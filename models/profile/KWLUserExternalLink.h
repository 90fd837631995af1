#pragma once
// A user's personal link and its logo; its JSON keys are its property names. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLMedia;

class KWLUserExternalLink : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  // The link's address as the user saved it.
  KWL_PROPERTY(std::optional<std::string>, url, setUrl)
  // The logo image; its imageURL is what the link buttons load.
  KWL_PROPERTY(std::shared_ptr<KWLMedia>, logo_media, setLogo_media)
};
