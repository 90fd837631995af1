#pragma once
// A photo post: a picture a user publishes with a short description and an optional
// place, which the server destroys at a set time. Built from a photo dictionary of a reply
// ("photos", "photo"). Display helpers are in KWLPhoto+KWLAdditions.h. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/AttributedString.h"

class KWLUser;
class KWLMedia;
class KWLShareKvs;
class KWLPhotoComment;

class KWLPhoto : public KWLBaseModel {
 public:
  KWLPhoto();
  ~KWLPhoto() override;
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, photoID)                   // "id"; sent as "photo_id"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLUser>, user)                         // "user", the author
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLMedia>, media)                       // "media"
  KWL_READONLY_PROPERTY(std::optional<std::string>, locationText)               // "location_text"
  KWL_READONLY_PROPERTY(std::optional<std::string>, photoDescription)           // "description"
  // "user_permissions": "delete_photo" lets the signed-in user delete the post.
  KWL_READONLY_PROPERTY(std::optional<std::vector<std::string>>, userPermissions)
  KWL_PROPERTY(std::optional<std::int64_t>, comments, setComments)              // "n_comments"
  KWL_PROPERTY(std::optional<std::int64_t>, likes, setLikes)                    // "n_likes"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, watched)                   // "n_watched"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, authorUnreadComments)      // "n_author_unread_comments"
  KWL_READONLY_PROPERTY(std::optional<foundation::WallTime>, createdOn)         // "created_on"
  KWL_READONLY_PROPERTY(std::optional<foundation::WallTime>, deletedOn)         // "deleted_on", when it is destroyed
  KWL_PROPERTY(std::shared_ptr<KWLShareKvs>, shareKvs, setShareKvs)             // "sharing_kvs"
  KWL_PROPERTY(std::optional<std::vector<std::shared_ptr<KWLPhotoComment>>>, newestComments,
               setNewestComments)                                               // "newest_comments"
  // The scaled image that cards and grids load; set by kwl_generateThumbnailURL only.
  KWL_PROPERTY(std::optional<std::string>, thumbnailURL, setThumbnailURL)

  // The self-destruct state read from "state": "will_destruct" 1, "destructing" 2, any
  // other text 0; nullopt while the server sent no state (its value then counts as 0).
  std::optional<std::int64_t> state() const;
  enum : std::int64_t { kStateNormal = 0, kStateWillDestruct = 1, kStateDestructing = 2 };

 // Display texts built once and kept with the post (KWLPhoto+KWLAdditions.h).
  std::optional<ui::AttributedString>& storedAttributedDescription() const { return attributedDescription_; }
  std::optional<ui::AttributedString>& storedAttributedTimeToDestroy() const { return attributedTimeToDestroy_; }

 private:
  std::optional<std::string> stateText_;  // "state" as sent
  mutable std::optional<ui::AttributedString> attributedDescription_;
  mutable std::optional<ui::AttributedString> attributedTimeToDestroy_;
};
