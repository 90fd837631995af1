#include "models/room/KWLVote.h"

#include "models/base/KWLModelTable.h"
#include "models/room/KWLVoteOption.h"
#include "platform/foundation/DateFormatter.h"

const KWLModelTable& KWLVote::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLVote::voteID_>("voteID", "id")
        .map<&KWLVote::voteUserID_>("voteUserID", "user_id")
        .map<&KWLVote::voteStatus_>("voteStatus", "status")
        .map<&KWLVote::voteEndDateString_>("voteEndDateString", "ended_on")
        .map<&KWLVote::voteOptionsArray_>("voteOptionsArray", "vote_options");
    return t;
  }();
  return table;
}

std::optional<foundation::WallTime> KWLVote::voteEndDate() const {
  if (!voteEndDateString_) return std::nullopt;
  static const foundation::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss.SSSZ");
  return formatter.parse(*voteEndDateString_);
}
