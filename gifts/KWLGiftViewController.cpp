/*
 * Connects the box view to the selection rules: a tap or button reaches the selection, and its
 * outcome decides whether the panel redraws, shows a message, offers gold bars or closes. The
 * catalogue and the balance are requested separately when the view loads, so either may arrive
 * first. Callbacks from the network, the box view and notifications hold the controller weakly and
 * stop when it is gone. At confirm the delegate gets the gifts before the closing notice.
 */
#include "gifts/KWLGiftViewController.h"

#include "app/core/KWLUtility.h"
#include "gifts/KWLGiftBoxView.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "platform/foundation/Json.h"
#include "platform/ui/TopBarMessage.h"
#include "wallet/KWLGoldBarNumberUpdate.h"
#include "wallet/KWLGoldBarShortageAlert.h"
#include "wallet/KWLPropertyBaseController.h"

namespace {

constexpr double kMessageOffsetY = 20;

// The unchecked cast is valid only for weak pointers made from a KWLGiftViewController, as the
// callers here do; an expired one gives null.
std::shared_ptr<KWLGiftViewController> lock(const std::weak_ptr<ui::Responder>& weak) {
  return std::static_pointer_cast<KWLGiftViewController>(weak.lock());
}

}  // namespace

KWLGiftViewController::KWLGiftViewController(CustomGiftBlock customGiftBlock, std::shared_ptr<KWLVoteOption> voteOption)
    : customGiftBlock_(std::move(customGiftBlock)), voteOpt_(std::move(voteOption)) {
  // Over the full screen, the room staying visible around the panel.
  setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

KWLGiftViewController::~KWLGiftViewController() = default;

KWLGiftBoxView& KWLGiftViewController::giftBoxView() {
  // Made on first use, so the catalogue can be set before the view loads and loadView later shows
  // that same box.
  if (!giftBoxView_) giftBoxView_ = KWLGiftBoxView::giftBoxView();
  return *giftBoxView_;
}

void KWLGiftViewController::setMultipleChoice(bool multiple) {
  multipleChoice_ = multiple;
  // The flag is only the readable copy; the selection's own choice decides whether a tap replaces
  // the chosen gift.
  selection_.setChoice(multiple ? KWLGiftSelection::Choice::multiple : KWLGiftSelection::Choice::single);
}

void KWLGiftViewController::setGiftArray(std::vector<std::shared_ptr<KWLGift>> gifts) {
  giftArray_ = std::move(gifts);
  // The packages must be rebuilt first: the box view gets them in this order, and a tapped index
  // is looked up in the same list.
  selection_.setCatalogue(giftArray_);
  giftBoxView().setGift2DArray({selection_.packages()});
}

void KWLGiftViewController::loadView() {
  giftBoxView();
  setView(giftBoxView_);
}

void KWLGiftViewController::viewDidLoad() {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  KWLGiftBoxView& box = giftBoxView();
  // A strong capture could form a cycle, since the controller owns the box view that receives
  // these blocks.
  box.selectedGiftRepsonse([weak](std::size_t index) {
    if (auto self = lock(weak)) self->tapGift(index);
  });
  box.willConfirmSponsorGift([weak] {
    if (auto self = lock(weak)) self->confirm();
  });
  box.purchaseGoldBarButtonClicked([weak] {
    if (auto self = lock(weak)) self->purchaseGoldBar();
  });
  box.topClickedResponse([weak] {
    if (auto self = lock(weak)) self->close();
  });
  balanceObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLPropertyGoldBarNumberUpdateNotification, [weak](const foundation::Notification& note) {
        auto self = lock(weak);
        const auto total = KWLGoldBarNumberUpdate::totalOf(note);
        if (!self || !total) return;
        // The total still includes bars already spent on taps: with 200 in total and a list cost
        // of 30, the panel shows 170.
        self->selection_.applyPurchasedTotal(*total);
        self->showBalance();
      });
  box.setConfirmButtonTitle(KWLLocalizedString(voteOpt_ ? "投票" : "赞助"));
  loadCatalogueAndBalance();
}

void KWLGiftViewController::viewDidLayoutSubviews() { giftBoxView().setFrame(view()->bounds()); }

ui::InterfaceOrientationMask KWLGiftViewController::supportedInterfaceOrientations() const {
  return ui::InterfaceOrientations::AllButUpsideDown;
}

void KWLGiftViewController::loadCatalogueAndBalance() {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  // Without a broadcast the owner is null and the catalogue is asked for without a user id. The
  // conditional makes a temporary pointer, which the reference keeps alive to the end of the
  // function.
  const auto& owner = broadcast_ ? broadcast_->user() : nullptr;
  KWLNetworkingManagerWallet::sponsorProductsWithBroadcastUserID(
      owner ? owner->userID() : std::nullopt,
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        const auto* list = foundation::findPath(reply, "data.sponsor_products");
        if (!list || !list->is_array()) return;
        self->setGiftArray(KWLBaseModel::objectArrayWithKeyValuesArray<KWLGift>(*list));
        self->view()->setNeedsLayout();
      },
      [](const net::HttpError&) {});
  KWLNetworkingManagerSession::readMeSuccess(
      [weak](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        const auto bars = foundation::integerAt(reply, "data.me.n_bars");
        // An absent number leaves the balance as it was; while it is empty, taps on gifts with a
        // price above 0 are refused.
        if (!bars) return;
        // The balance from the server; taps made before it arrived are not subtracted.
        self->selection_.setOwnedGoldBars(*bars);
        self->showBalance();
      },
      [](const net::HttpError&) {});
}

void KWLGiftViewController::showBalance() { giftBoxView().setGoldBarNumber(selection_.availableGoldBars()); }

void KWLGiftViewController::showMessage(const std::string& text) {
  ui::TopBarMessageOptions options;
  options.offsetY = kMessageOffsetY;
  ui::TopBarMessage::show(*view(), text, options);
}

void KWLGiftViewController::tapGift(std::size_t index) {
  using Tap = KWLGiftSelection::TapOutcome;
  switch (selection_.tap(index)) {
    case Tap::refusedInvalid:
      showMessage(KWLLocalizedString("该礼物暂不支持赠送"));
      return;
    case Tap::refusedBalance:
      kwl_showGoldBarShortageAlert(weakAs<ui::ViewController>());
      return;
    case Tap::customChosen: {
      const auto package = selection_.packages().at(index);
      // Copied so that the completion does not depend on this controller still being alive.
      auto block = customGiftBlock_;
      // The panel closes first; its presenter then opens the custom gift screen.
      dismissViewController(true, [block, package] {
        if (block) block(package);
      });
      return;
    }
    case Tap::added:
      giftBoxView().reloadGifts();
      giftBoxView().setConfirmButtonEnable(selection_.confirmEnabled());
      showBalance();
      return;
    // Nothing changed, so nothing is redrawn.
    case Tap::refusedAtLimit:
    case Tap::unknown:
      return;
  }
}

void KWLGiftViewController::confirm() {
  KWLGiftSelection::Packages chosen;
  switch (selection_.confirm(&chosen)) {
    case KWLGiftSelection::ConfirmOutcome::emptySelection:
      showMessage(KWLLocalizedString("请选择礼物"));
      return;
    case KWLGiftSelection::ConfirmOutcome::balanceTooLow:
      kwl_showGoldBarShortageAlert(weakAs<ui::ViewController>());
      return;
    case KWLGiftSelection::ConfirmOutcome::sent:
      // The local map keeps the packages alive during the call, although the selection is already
      // empty.
      if (auto delegate = delegate_.lock()) delegate->giftViewControllerDidSponsorGifts(chosen, voteOpt_, std::nullopt);
      close();
      return;
    case KWLGiftSelection::ConfirmOutcome::unknown:
      return;
  }
}

void KWLGiftViewController::close() {
  if (auto delegate = delegate_.lock()) delegate->giftViewWillDismiss();
  dismissViewController(true);
}

void KWLGiftViewController::purchaseGoldBar() { KWLPropertyBaseController::presentGoldBarPurchaseFrom(*this); }
