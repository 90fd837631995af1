#include "models/room/KWLCommentUserModel.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLCommentUserModel::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLCommentUserModel::commentUserName_>("commentUserName", "username")
        .map<&KWLCommentUserModel::commentUserAvatarURL_>("commentUserAvatarURL", "avatar_url")
        .map<&KWLCommentUserModel::likeReceivedCount_>("likeReceivedCount", "n_like_received")
        .map<&KWLCommentUserModel::commentUserID_>("commentUserID", "id")
        .map<&KWLCommentUserModel::commentUserLevel_>("commentUserLevel", "user_level");
    return t;
  }();
  return table;
}
