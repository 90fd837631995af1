#pragma once
// A gift of the catalogue with the count the user has chosen of it in the gift panel or on
// the custom gift screen. The gift is shared with the catalogue list; a count written here
// is seen by everyone holding the package. Main queue.
#include <cstdint>
#include <memory>

class KWLGift;

class KWLGiftPackage {
 public:
  explicit KWLGiftPackage(std::shared_ptr<KWLGift> gift) : gift_(std::move(gift)) {}

  const std::shared_ptr<KWLGift>& gift() const { return gift_; }
  std::int64_t gpCount() const { return gpCount_; }
  void setGpCount(std::int64_t count) { gpCount_ = count; }

 private:
  std::shared_ptr<KWLGift> gift_;
  std::int64_t gpCount_ = 0;
};
