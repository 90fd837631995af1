#pragma once
// The rules of the gift panel: one package per catalogue gift, taps that add one gift at a
// time within the gift's limit and the available gold bars, the selection handed over at
// confirm, and the available balance as it moves with taps and purchases. The screen shows
// what these outcomes say; this class holds no views. Main queue only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWLGift;
class KWLGiftPackage;

class KWLGiftSelection {
 public:
  enum class Choice { unknown, multiple, single };
  enum class TapOutcome {
    unknown,
    refusedInvalid,   // the gift cannot be given at present
    refusedAtLimit,   // the package already holds n_max; refused without a word
    refusedBalance,   // the available gold bars do not cover one more
    added,            // an ordinary gift gained one; the balance went down by its price
    customChosen,     // a custom gift: the panel closes and its screen opens for the package
  };
  enum class ConfirmOutcome { unknown, emptySelection, balanceTooLow, sent };
  using Packages = std::map<std::string, std::shared_ptr<KWLGiftPackage>>;  // by decimal gift id

  explicit KWLGiftSelection(Choice choice = Choice::multiple) : choice_(choice) {}

  void setChoice(Choice choice) { choice_ = choice; }
  // A new package (count 0) per gift with an id, in catalogue order; the selection and
  // the running cost stay.
  void setCatalogue(const std::vector<std::shared_ptr<KWLGift>>& gifts);
  const std::vector<std::shared_ptr<KWLGiftPackage>>& packages() const { return packages_; }

  // The balance read from the server when the panel opened.
  void setOwnedGoldBars(std::int64_t bars) { available_ = bars; }
  // A purchase's new total: what is left after the taps made so far.
  void applyPurchasedTotal(std::int64_t totalBars) { available_ = totalBars - listCost_; }
  // Empty until the balance arrives; an empty balance counts as 0.
  std::optional<std::int64_t> availableGoldBars() const { return available_; }
  std::int64_t listCost() const { return listCost_; }

  TapOutcome tap(std::size_t packageIndex);
  const Packages& selection() const { return selection_; }
  bool confirmEnabled() const { return !selection_.empty(); }

  // On `sent`, `*out` receives the selection, which is then empty; otherwise nothing moves
  // and the panel stays open.
  ConfirmOutcome confirm(Packages* out);

 private:
  Choice choice_;
  std::vector<std::shared_ptr<KWLGiftPackage>> packages_;
  Packages selection_;
  std::int64_t listCost_ = 0;
  std::optional<std::int64_t> available_;
};
