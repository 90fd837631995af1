/*
 * Connects the gift panel and the custom gift screen to one relay, so that choices from both reach
 * the same block. The panel is set up completely before it is presented. Its custom-gift handler
 * builds the second screen only when it is called.
 */
#include "gifts/KWLGiftPanelPresenter.h"

#include "gifts/KWLCustomGiftViewController.h"
#include "gifts/KWLGiftViewController.h"
#include "gifts/KWLGiftViewControllerDelegate.h"

namespace {

// Hands each confirmed choice to the overlay's block, as a list in key order.
class SponsorRelay : public KWLGiftViewControllerDelegate {
 public:
  explicit SponsorRelay(KWLGiftPanelPresenter::SponsorGifts block) : block_(std::move(block)) {}
  void giftViewControllerDidSponsorGifts(const Packages& gifts, const std::shared_ptr<KWLVoteOption>& voteOption,
                                         const std::optional<std::string>& note) override {
    // An empty block is allowed; choices are then dropped.
    if (!block_) return;
    std::vector<std::shared_ptr<KWLGiftPackage>> packages;
    for (const auto& [key, package] : gifts) packages.push_back(package);
    block_(packages, voteOption, note);
  }

 private:
  KWLGiftPanelPresenter::SponsorGifts block_;
};

}  // namespace

std::shared_ptr<KWLGiftViewController> KWLGiftPanelPresenter::present(
    const std::shared_ptr<ui::ViewController>& presenter, std::shared_ptr<KWLBroadcast> broadcast,
    std::shared_ptr<KWLVoteOption> voteOption, std::vector<std::shared_ptr<KWLGift>> giftArray,
    SponsorGifts sponsorGifts) {
  if (!presenter) return nullptr;
  auto relay = std::make_shared<SponsorRelay>(std::move(sponsorGifts));
  // Held weakly so that the panel's handler does not keep the presenter alive; once it has gone, a
  // custom gift opens nothing.
  std::weak_ptr<ui::ViewController> weakPresenter = presenter;
  auto panel = std::make_shared<KWLGiftViewController>(
      [weakPresenter, relay, voteOption](const std::shared_ptr<KWLGiftPackage>& package) {
        auto from = weakPresenter.lock();
        if (!from) return;
        auto custom = std::make_shared<KWLCustomGiftViewController>(package, voteOption);
        custom->retainDelegate(relay);
        from->presentViewController(custom, true);
      },
      voteOption);
  panel->retainDelegate(relay);
  panel->setBroadcast(std::move(broadcast));
  // An empty list is not handed over, so the panel keeps the gift list it has of its own.
  if (!giftArray.empty()) panel->setGiftArray(std::move(giftArray));
  presenter->presentViewController(panel, true);
  return panel;
}
