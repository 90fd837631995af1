#pragma once
// One comment on a photo post. Built from "photo_comment", the entries of "photo_comments"
// and a photo's "newest_comments". Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/AttributedString.h"

class KWLUser;

class KWLPhotoComment : public KWLBaseModel {
 public:
  KWLPhotoComment();
  ~KWLPhotoComment() override;
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, commentID)            // "id"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, photoID)              // "photo_id"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLUser>, owner)                   // "user", the writer
  KWL_READONLY_PROPERTY(std::optional<std::string>, body)                  // "body"
  KWL_READONLY_PROPERTY(std::optional<foundation::WallTime>, createdOn)    // "created_on"

  // The "owner body" line, built once and kept with the comment (KWLPhoto+KWLAdditions.h).
  std::optional<ui::AttributedString>& storedAttributedContent() const { return attributedContent_; }

 private:
  mutable std::optional<ui::AttributedString> attributedContent_;
};
