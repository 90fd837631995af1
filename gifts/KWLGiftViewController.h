#pragma once
// The gift panel: a modal screen over a live room or a chat that shows the broadcaster's
// gift catalogue in a grid, adds one gift per tap within each gift's limit and the gold
// bars left, shows that balance, offers the gold-bar purchase and hands the chosen
// packages to its delegate at confirm ("赞助", or "投票" when opened for a vote option).
// A tapped custom gift closes the panel and goes to the present block instead. Loads the
// catalogue and the balance once when its view loads; a reply after it has gone does
// nothing. Main queue only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "gifts/KWLGiftSelection.h"
#include "gifts/KWLGiftViewControllerDelegate.h"
#include "platform/foundation/NotificationCenter.h"

class KWLBroadcast;
class KWLGift;
class KWLGiftBoxView;
class KWLGiftPackage;
class KWLVoteOption;

class KWLGiftViewController : public KWLBaseViewController {
 public:
  using CustomGiftBlock = std::function<void(const std::shared_ptr<KWLGiftPackage>&)>;

  KWLGiftViewController() : KWLGiftViewController(nullptr, nullptr) {}
  KWLGiftViewController(CustomGiftBlock customGiftBlock, std::shared_ptr<KWLVoteOption> voteOption);
  ~KWLGiftViewController() override;

  void setGiftArray(std::vector<std::shared_ptr<KWLGift>> gifts);
  const std::vector<std::shared_ptr<KWLGift>>& giftArray() const { return giftArray_; }
  void setBroadcast(std::shared_ptr<KWLBroadcast> broadcast) { broadcast_ = std::move(broadcast); }
  void setDelegate(std::weak_ptr<KWLGiftViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  // A delegate this screen keeps alive while it lives (one made for it alone).
  void retainDelegate(std::shared_ptr<KWLGiftViewControllerDelegate> delegate) {
    delegate_ = delegate;
    ownedDelegate_ = std::move(delegate);
  }
  // Several different gifts together (the default), or one gift replacing the other.
  void setMultipleChoice(bool multiple);
  bool multipleChoice() const { return multipleChoice_; }

  const KWLGiftSelection::Packages& sponsorGiftsDict() const { return selection_.selection(); }
  std::int64_t listCost() const { return selection_.listCost(); }
  std::optional<std::int64_t> availableGoldBarNumber() const { return selection_.availableGoldBars(); }
  KWLGiftBoxView& giftBoxView();

  // What the box view's buttons and cells do.
  void tapGift(std::size_t index);
  void confirm();
  void close();
  void purchaseGoldBar();

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override { return true; }

 private:
  void loadCatalogueAndBalance();
  void showBalance();
  void showMessage(const std::string& text);

  std::shared_ptr<KWLBroadcast> broadcast_;
  std::weak_ptr<KWLGiftViewControllerDelegate> delegate_;
  std::shared_ptr<KWLGiftViewControllerDelegate> ownedDelegate_;
  std::vector<std::shared_ptr<KWLGift>> giftArray_;
  bool multipleChoice_ = true;
  CustomGiftBlock customGiftBlock_;
  std::shared_ptr<KWLVoteOption> voteOpt_;
  KWLGiftSelection selection_;
  std::shared_ptr<KWLGiftBoxView> giftBoxView_;
  foundation::Observer balanceObserver_;
};
