#pragma once
// Opens the gift panel over a live room the way the viewer's overlay asks for it: the
// overlay's catalogue and broadcast, the vote option the gifts count for, and one block
// that receives every confirmed choice (the panel's, with no note, or the custom gift
// screen's, with its note). A custom gift tapped in the panel opens the custom gift screen
// with the same vote option once the panel has closed. Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWLBroadcast;
class KWLGift;
class KWLGiftPackage;
class KWLGiftViewController;
class KWLVoteOption;
namespace ui {
class ViewController;
}

class KWLGiftPanelPresenter {
 public:
  using SponsorGifts = std::function<void(const std::vector<std::shared_ptr<KWLGiftPackage>>& packages,
                                          const std::shared_ptr<KWLVoteOption>& voteOption,
                                          const std::optional<std::string>& note)>;

  // The panel presented (animated) from `presenter`; null without a presenter.
  static std::shared_ptr<KWLGiftViewController> present(const std::shared_ptr<ui::ViewController>& presenter,
                                                        std::shared_ptr<KWLBroadcast> broadcast,
                                                        std::shared_ptr<KWLVoteOption> voteOption,
                                                        std::vector<std::shared_ptr<KWLGift>> giftArray,
                                                        SponsorGifts sponsorGifts);
};
