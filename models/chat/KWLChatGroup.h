#pragma once
// A chat group as the server describes it (a broadcast's "conversation"). Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLChatGroup : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::string>, groupName)
  // "group" or "followers_group".
  KWL_READONLY_PROPERTY(std::optional<std::string>, groupType)
  // The server's conversation id.
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, groupID)
  KWL_READONLY_PROPERTY(std::optional<std::vector<std::string>>, groupAvatarURLs)
  KWL_PROPERTY(std::optional<std::int64_t>, groupOwnerID, setGroupOwnerID)
};
