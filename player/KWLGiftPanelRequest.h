#pragma once
// What the viewer's room overlay hands to the gift panel when it opens it: the screen to
// present from, the broadcast, the vote option the gifts will be votes for (none from the
// gift button), the catalogue the overlay has, and where the chosen gifts go. The panel
// calls `sponsorGifts` once per confirmed choice, after its own balance check, with the
// chosen packages and the note of a custom gift (none from the panel itself). Main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWLBroadcast;
class KWLGift;
class KWLGiftPackage;
class KWLVoteOption;

namespace ui {
class ViewController;
}

struct KWLGiftPanelRequest {
  using SponsorGifts = std::function<void(const std::vector<std::shared_ptr<KWLGiftPackage>>& packages,
                                          const std::shared_ptr<KWLVoteOption>& voteOption,
                                          const std::optional<std::string>& note)>;

  std::shared_ptr<ui::ViewController> presenter;
  std::shared_ptr<KWLBroadcast> broadcast;
  std::shared_ptr<KWLVoteOption> voteOption;
  std::vector<std::shared_ptr<KWLGift>> giftArray;
  SponsorGifts sponsorGifts;
};
