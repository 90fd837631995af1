#pragma once
// What the gift panel and the custom gift screen tell the screen that sends the gifts.
// Both operations are optional. Main queue only.
#include <map>
#include <memory>
#include <optional>
#include <string>

class KWLGiftPackage;
class KWLVoteOption;

class KWLGiftViewControllerDelegate {
 public:
  using Packages = std::map<std::string, std::shared_ptr<KWLGiftPackage>>;  // by decimal gift id
  virtual ~KWLGiftViewControllerDelegate() = default;

  // The chosen packages, read during the call (the sender empties its dictionary afterwards),
  // the vote option the gifts count for, and the custom gift's note (none from the panel).
  virtual void giftViewControllerDidSponsorGifts(const Packages& /*gifts*/,
                                                 const std::shared_ptr<KWLVoteOption>& /*voteOption*/,
                                                 const std::optional<std::string>& /*note*/) {}
  // The panel is about to close through its confirm or close paths.
  virtual void giftViewWillDismiss() {}
};
