#pragma once
// The sender or receiver of a room comment, as the comment dictionary names it. Main queue.
#include <cstdint>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLCommentUserModel : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::string>, commentUserName)       // "username"
  KWL_READONLY_PROPERTY(std::optional<std::string>, commentUserAvatarURL)  // "avatar_url"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, likeReceivedCount)    // "n_like_received"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, commentUserID)        // "id"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, commentUserLevel)     // "user_level"
};
