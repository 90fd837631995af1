#pragma once
// A broadcast's vote (the broadcast's "vote"). Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"
#include "platform/foundation/Clock.h"

class KWLVoteOption;

class KWLVote : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, voteID)
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, voteUserID)
  // "voting" while it runs, "finished" after its end.
  KWL_READONLY_PROPERTY(std::optional<std::string>, voteStatus)
  // End time as text.
  KWL_READONLY_PROPERTY(std::optional<std::string>, voteEndDateString)
  // The options in server order.
  KWL_READONLY_PROPERTY(std::optional<std::vector<std::shared_ptr<KWLVoteOption>>>, voteOptionsArray)

  // voteEndDateString read as "yyyy-MM-dd'T'HH:mm:ss.SSSZ" (offset such as +0800), on every
  // read; nullopt when missing or unreadable.
  std::optional<foundation::WallTime> voteEndDate() const;
};
