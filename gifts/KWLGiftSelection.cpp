/*
 * Keeps the packages, the chosen ones, the running cost and the available balance in step. A tap
 * makes its checks in a fixed order and changes nothing until they have passed; then count, cost,
 * balance and selection move together. Confirm hands over the chosen packages.
 */
#include "gifts/KWLGiftSelection.h"

#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"

namespace {

std::int64_t priceOf(const KWLGift& gift) { return gift.giftValueCount().value_or(0); }

}  // namespace

void KWLGiftSelection::setCatalogue(const std::vector<std::shared_ptr<KWLGift>>& gifts) {
  packages_.clear();
  for (const auto& gift : gifts) {
    // Keeps out null gifts and gifts without an id, since tap dereferences both without checking.
    if (gift && gift->giftID()) packages_.push_back(std::make_shared<KWLGiftPackage>(gift));
  }
}

KWLGiftSelection::TapOutcome KWLGiftSelection::tap(std::size_t packageIndex) {
  if (packageIndex >= packages_.size()) return TapOutcome::unknown;
  const auto package = packages_[packageIndex];
  const KWLGift& gift = *package->gift();
  if (gift.isInvalid()) return TapOutcome::refusedInvalid;
  if (package->gpCount() >= gift.giftMaxCombo()) return TapOutcome::refusedAtLimit;
  const std::int64_t price = priceOf(gift);
  const std::string key = std::to_string(*gift.giftID());
  // In single choice, a tap on another gift replaces the chosen one, whose cost comes back:
  // the balance needs to cover the new gift only after that refund.
  const bool replaces = choice_ == Choice::single && !selection_.empty() && selection_.begin()->first != key;
  // With 3 gifts of 10 bars chosen and 5 bars left, the refund is 30, so another gift costing 35
  // still passes: 5 + 30 covers it.
  const std::int64_t refund =
      replaces ? priceOf(*selection_.begin()->second->gift()) * selection_.begin()->second->gpCount() : 0;
  if (available_.value_or(0) + refund < price) return TapOutcome::refusedBalance;
  // Decided before any change, so a custom gift costs nothing here.
  if (gift.isCustomGift()) return TapOutcome::customChosen;

  if (replaces) {
    selection_.begin()->second->setGpCount(0);
    selection_.clear();
    listCost_ -= refund;
    available_ = available_.value_or(0) + refund;
  }
  package->setGpCount(package->gpCount() + 1);
  listCost_ += price;
  available_ = available_.value_or(0) - price;

  if (package->gpCount() > 0) {
    selection_[key] = package;
  } else {
    selection_.erase(key);
  }
  return TapOutcome::added;
}

KWLGiftSelection::ConfirmOutcome KWLGiftSelection::confirm(Packages* out) {
  if (selection_.empty()) return ConfirmOutcome::emptySelection;
  if (available_.value_or(0) < 0) return ConfirmOutcome::balanceTooLow;
  *out = std::move(selection_);
  // A moved-from map has unspecified contents; clearing makes it surely empty.
  selection_.clear();
  return ConfirmOutcome::sent;
}
