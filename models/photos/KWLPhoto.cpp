/*
 * Binds a photo post's fields to their JSON keys and interprets its self-destruct state. The table
 * stores the state as the text that was sent, and state() translates it on each read.
 */
#include "models/photos/KWLPhoto.h"

#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLModelTable.h"
#include "models/photos/KWLPhotoComment.h"
#include "models/sharing/KWLShareKvs.h"

// Defined here, where the includes complete the types that the header only declares.
KWLPhoto::KWLPhoto() = default;
KWLPhoto::~KWLPhoto() = default;

const KWLModelTable& KWLPhoto::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // thumbnailURL and the two stored display texts have no entry, so they do not come from a
    // reply's dictionary.
    t.map<&KWLPhoto::photoID_>("photoID", "id")
        .map<&KWLPhoto::user_>("user")
        .map<&KWLPhoto::media_>("media")
        .map<&KWLPhoto::locationText_>("locationText", "location_text")
        .map<&KWLPhoto::photoDescription_>("photoDescription", "description")
        .map<&KWLPhoto::userPermissions_>("userPermissions", "user_permissions")
        .map<&KWLPhoto::comments_>("comments", "n_comments")
        .map<&KWLPhoto::likes_>("likes", "n_likes")
        .map<&KWLPhoto::watched_>("watched", "n_watched")
        .map<&KWLPhoto::authorUnreadComments_>("authorUnreadComments", "n_author_unread_comments")
        .map<&KWLPhoto::createdOn_>("createdOn", "created_on")
        .map<&KWLPhoto::deletedOn_>("deletedOn", "deleted_on")
        .map<&KWLPhoto::stateText_>("state")
        .map<&KWLPhoto::shareKvs_>("shareKvs", "sharing_kvs")
        .map<&KWLPhoto::newestComments_>("newestComments", "newest_comments");
    return t;
  }();
  return table;
}

std::optional<std::int64_t> KWLPhoto::state() const {
  // Tested first, since dereferencing an empty optional is undefined.
  if (!stateText_) return std::nullopt;
  if (*stateText_ == "will_destruct") return kStateWillDestruct;
  if (*stateText_ == "destructing") return kStateDestructing;
  // An unknown word counts as normal: "archived" gives 0, whereas a post without any state text
  // has already returned nullopt.
  return kStateNormal;
}
