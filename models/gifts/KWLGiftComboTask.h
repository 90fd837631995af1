/*
 * Carries the parts of one gift event from whoever builds it to whoever shows it. The constructor
 * takes them over, and afterwards only the count can be changed, through resetComboCount.
 */
#pragma once
// One gift event of a live room: who sent which gift how many times, with an optional
// vote option and note. Main queue.
#include <cstdint>
#include <memory>
#include <string>

// Forward declarations are enough because a task only holds shared pointers to these types.
class KWLGift;
class KWLUser;
class KWLVoteOption;

class KWLGiftComboTask {
 public:
  // The gift comes before the sender in the arguments, while the initialisers follow the order of
  // the member declarations, which is the order C++ runs them in. Pointers and count are stored
  // unchecked.
  KWLGiftComboTask(std::shared_ptr<KWLGift> gift, std::shared_ptr<KWLUser> sender,
                   std::shared_ptr<KWLVoteOption> voteOption, std::int64_t comboCount, std::string note)
      : giftSender_(std::move(sender)),
        gift_(std::move(gift)),
        comboCount_(comboCount),
        note_(std::move(note)),
        voteOption_(std::move(voteOption)) {}

  const std::shared_ptr<KWLUser>& giftSender() const { return giftSender_; }
  const std::shared_ptr<KWLUser>& toUser() const { return toUser_; }
  const std::shared_ptr<KWLGift>& gift() const { return gift_; }
  std::int64_t comboCount() const { return comboCount_; }
  // Replaces the count and does not add to it: a task built with 3 and reset to 5 reads 5.
  void resetComboCount(std::int64_t count) { comboCount_ = count; }
  std::int64_t type() const { return type_; }
  const std::string& note() const { return note_; }
  const std::shared_ptr<KWLVoteOption>& voteOption() const { return voteOption_; }

 private:
  std::shared_ptr<KWLUser> giftSender_;
  std::shared_ptr<KWLUser> toUser_;
  std::shared_ptr<KWLGift> gift_;
  std::int64_t comboCount_ = 1;
  std::int64_t type_ = 0;
  std::string note_;
  std::shared_ptr<KWLVoteOption> voteOption_;
};
