/*
 * Pairs a photo comment's fields with their JSON keys in a table built once and shared by all
 * comments. The cached display line has no entry in it.
 */
#include "models/photos/KWLPhotoComment.h"

#include "models/app/KWLUser.h"
#include "models/base/KWLModelTable.h"

KWLPhotoComment::KWLPhotoComment() = default;
KWLPhotoComment::~KWLPhotoComment() = default;

const KWLModelTable& KWLPhotoComment::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // "id" is the comment's own number and "photo_id" that of the post it belongs to.
    t.map<&KWLPhotoComment::commentID_>("commentID", "id")
        .map<&KWLPhotoComment::photoID_>("photoID", "photo_id")
        .map<&KWLPhotoComment::owner_>("owner", "user")
        .map<&KWLPhotoComment::body_>("body")
        .map<&KWLPhotoComment::createdOn_>("createdOn", "created_on");
    return t;
  }();
  return table;
}
