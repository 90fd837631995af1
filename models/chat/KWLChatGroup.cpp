/*
 * Ties each chat group property to a server key of another name, such as groupOwnerID to
 * owner_user_id, in one table built on the first call.
 */
#include "models/chat/KWLChatGroup.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLChatGroup::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLChatGroup::groupName_>("groupName", "name")
        .map<&KWLChatGroup::groupType_>("groupType", "type")
        .map<&KWLChatGroup::groupID_>("groupID", "id")
        .map<&KWLChatGroup::groupAvatarURLs_>("groupAvatarURLs", "avatar_urls")
        .map<&KWLChatGroup::groupOwnerID_>("groupOwnerID", "owner_user_id");
    return t;
  }();
  return table;
}
