/*
 * Pairs a room activity's fields with the server's keys in a table built once and shared by all
 * activities.
 */
#include "models/room/KWLActivity.h"

#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLModelTable.h"
#include "models/room/KWLExtra.h"

const KWLModelTable& KWLActivity::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // The extra part is read from "extra_json", while KWLCommentModel reads its own from "extra";
    // the two keys are not interchangeable.
    t.map<&KWLActivity::createdDate_>("createdDate", "created_on")
        .map<&KWLActivity::verb_>("verb", "verb")
        .map<&KWLActivity::chatID_>("chatID", "id")
        .map<&KWLActivity::timeOffset_>("timeOffset", "time_offset")
        .map<&KWLActivity::broadcast_>("broadcast", "broadcast")
        .map<&KWLActivity::user_>("user", "user")
        .map<&KWLActivity::extra_>("extra", "extra_json");
    return t;
  }();
  return table;
}
