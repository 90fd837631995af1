#pragma once
// Told which option a viewer chose on the voting panel. Main queue only.
#include <memory>

class KWLVoteOption;

class KWLVotingControllerDelegate {
 public:
  virtual ~KWLVotingControllerDelegate() = default;
  virtual void votingControllerVoteWithVoteOption(const std::shared_ptr<KWLVoteOption>& /*option*/) {}
};
