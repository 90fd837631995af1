#pragma once
// A live label: a topic defined on the server (name, description, picture) under which
// broadcasters are grouped. Built from a label dictionary of a feed reply ("tags", "tag").
// Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLMedia;

class KWLTag : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, tagID)             // "id"; sent as "tag_id"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, orderNo)           // "order_no"
  KWL_READONLY_PROPERTY(std::optional<std::string>, name)               // "name"
  KWL_READONLY_PROPERTY(std::optional<std::string>, tagDescription)     // "description"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLMedia>, media)               // "media"
};
