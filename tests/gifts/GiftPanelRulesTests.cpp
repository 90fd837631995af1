// The gift panel's rules: which taps are accepted against the gift's limit and the gold
// bars left, what confirm hands over, how a purchase and a replaced single choice move the
// balance; and the gift model's reading of catalogue entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gifts/KWLGiftSelection.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "platform/foundation/Json.h"
#include "wallet/KWLGoldBarNumberUpdate.h"

namespace {

using Tap = KWLGiftSelection::TapOutcome;

// Builds the gift through the model's own reading of key values rather than through setters, so
// the rows below also test the field names. The parse result is dereferenced without a check, so
// json has to be well formed.
std::shared_ptr<KWLGift> gift(const std::string& json) {
  return KWLBaseModel::objectWithKeyValues<KWLGift>(*foundation::parseJson(json));
}

TEST(GiftModel, CatalogueEntriesReadAsThePanelNeeds) {
  struct Row {
    const char* json;
    std::int64_t maxCombo;
    bool custom;
    bool invalid;
  };
  // A missing n_max reads as a limit of 0, a missing type as not custom and a missing is_invalid
  // as valid. The type is compared with its case: "user" makes a custom gift, "User" does not.
  const Row rows[] = {
      {R"({"id": 1, "n_bars": 5})", 0, false, false},
      {R"({"id": 1, "n_max": 9, "type": "user"})", 9, true, false},
      {R"({"id": 1, "type": "normal", "is_invalid": true})", 0, false, true},
      {R"({"id": 1, "type": "User"})", 0, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    const auto g = gift(row.json);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->giftMaxCombo(), row.maxCombo);
    EXPECT_EQ(g->isCustomGift(), row.custom);
    EXPECT_EQ(g->isInvalid(), row.invalid);
  }
}

// One row: a catalogue, a balance (none: not arrived), taps by index with their expected
// outcomes, and the balance and selection counts after them.
struct TapRow {
  const char* why;
  std::vector<std::string> catalogue;
  std::optional<std::int64_t> balance;
  KWLGiftSelection::Choice choice;
  std::vector<std::pair<std::size_t, Tap>> taps;
  std::int64_t availableAfter;
  // Keyed by the gift's id as text, so id 3 tapped three times is {"3", 3}. An empty map also
  // means that confirm must be disabled afterwards.
  std::map<std::string, std::int64_t> selectedAfter;
};

// Replays the taps in order on one fresh selection, so each expected outcome depends on the taps
// before it. The catalogue has to be set first because a tap names its gift by index.
void runTapRow(const TapRow& row) {
  SCOPED_TRACE(row.why);
  std::vector<std::shared_ptr<KWLGift>> gifts;
  for (const auto& json : row.catalogue) gifts.push_back(gift(json));
  KWLGiftSelection selection(row.choice);
  selection.setCatalogue(gifts);
  // Without a balance the setter is not called at all, which differs from setting 0: the selection
  // then has no balance yet.
  if (row.balance) selection.setOwnedGoldBars(*row.balance);
  for (std::size_t i = 0; i < row.taps.size(); ++i) {
    EXPECT_EQ(selection.tap(row.taps[i].first), row.taps[i].second) << "tap " << i + 1;
  }
  // A selection whose balance has not arrived counts as 0 here, so such a row gives 0 as its
  // availableAfter.
  EXPECT_EQ(selection.availableGoldBars().value_or(0), row.availableAfter);
  std::map<std::string, std::int64_t> selected;
  for (const auto& [key, package] : selection.selection()) selected[key] = package->gpCount();
  // The whole maps are compared, so a refused gift must leave no entry behind, not even one with a
  // count of 0.
  EXPECT_EQ(selected, row.selectedAfter);
  EXPECT_EQ(selection.confirmEnabled(), !row.selectedAfter.empty());
}

TEST(GiftPanelRules, TapsAreAcceptedWithinTheLimitAndTheBalance) {
  using C = KWLGiftSelection::Choice;
  const std::string rose = R"({"id": 3, "n_bars": 10, "n_max": 5})";
  const std::string heart = R"({"id": 1, "n_bars": 1, "n_max": 2})";
  const std::string free = R"({"id": 7, "n_bars": 0, "n_max": 3})";
  // In the replacement rows the old cost comes back before the new one is checked. With 100 bars,
  // two roses leave 80; choosing the heart returns 20 and takes 1, leaving 99. With 10 bars the
  // heart leaves 9, its refund makes 10 and the rose takes all of it. With 9 bars the refund makes
  // only 9, so the rose is refused and the heart stays with 8 left.
  const TapRow rows[] = {
      {"three of 30 bars, the fourth is refused", {rose}, 30, C::multiple,
       {{0, Tap::added}, {0, Tap::added}, {0, Tap::added}, {0, Tap::refusedBalance}}, 0, {{"3", 3}}},
      {"at n_max further taps do nothing, without alert", {heart}, 100, C::multiple,
       {{0, Tap::added}, {0, Tap::added}, {0, Tap::refusedAtLimit}}, 98, {{"1", 2}}},
      {"before the balance arrives only a free gift is taken", {rose, free}, std::nullopt, C::multiple,
       {{0, Tap::refusedBalance}, {1, Tap::added}}, 0, {{"7", 1}}},
      {"an unavailable gift never gains a count", {R"({"id": 9, "n_bars": 1, "n_max": 9, "is_invalid": true})"}, 50,
       C::multiple, {{0, Tap::refusedInvalid}, {0, Tap::refusedInvalid}}, 50, {}},
      {"a gift without n_max is never chosen", {R"({"id": 4, "n_bars": 1})"}, 50, C::multiple,
       {{0, Tap::refusedAtLimit}}, 50, {}},
      {"a custom gift opens its screen and joins no selection", {R"({"id": 8, "n_bars": 100, "n_max": 9, "type": "user"})"},
       100, C::multiple, {{0, Tap::customChosen}}, 100, {}},
      {"a custom gift the balance does not cover is refused", {R"({"id": 8, "n_bars": 100, "n_max": 9, "type": "user"})"},
       99, C::multiple, {{0, Tap::refusedBalance}}, 99, {}},
      {"several gifts together", {rose, heart}, 100, C::multiple, {{0, Tap::added}, {1, Tap::added}}, 89,
       {{"3", 1}, {"1", 1}}},
      {"a replaced single choice gives its cost back", {rose, heart}, 100, C::single,
       {{0, Tap::added}, {0, Tap::added}, {1, Tap::added}}, 99, {{"1", 1}}},
      {"a replacement the balance covers only after the refund is taken", {heart, rose}, 10, C::single,
       {{0, Tap::added}, {1, Tap::added}}, 0, {{"3", 1}}},
      {"a replacement the refund does not cover keeps the first choice", {heart, rose}, 9, C::single,
       {{0, Tap::added}, {1, Tap::refusedBalance}}, 8, {{"1", 1}}},
  };
  for (const auto& row : rows) runTapRow(row);
}

TEST(GiftPanelRules, ConfirmHandsOverTheSelectionOnlyWhenThereIsOne) {
  KWLGiftSelection selection;
  selection.setCatalogue({gift(R"({"id": 3, "n_bars": 10, "n_max": 5})")});
  selection.setOwnedGoldBars(30);
  KWLGiftSelection::Packages sent;
  // The out-parameter must stay untouched by a refused confirm, which the next check reads from
  // the still empty map.
  EXPECT_EQ(selection.confirm(&sent), KWLGiftSelection::ConfirmOutcome::emptySelection) << "nothing is sent";
  EXPECT_TRUE(sent.empty());

  ASSERT_EQ(selection.tap(0), Tap::added);
  ASSERT_EQ(selection.tap(0), Tap::added);
  // A successful confirm moves the choice out: sent holds one package counting both taps, and the
  // selection is empty, so a second confirm has nothing to hand over.
  EXPECT_EQ(selection.confirm(&sent), KWLGiftSelection::ConfirmOutcome::sent);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.at("3")->gpCount(), 2);
  EXPECT_TRUE(selection.selection().empty());
  EXPECT_EQ(selection.confirm(&sent), KWLGiftSelection::ConfirmOutcome::emptySelection) << "sent once";
}

// The posted number is a total, not an increase. Two roses take 20 of 20 bars, so a new total of
// 320 leaves 320 - 20 = 300 and the taps made before the purchase stay paid for.
TEST(GiftPanelRules, APurchaseLeavesTheNewTotalLessTheTapsSoFar) {
  // A center of its own keeps these posts away from observers of any shared one.
  foundation::NotificationCenter center;
  KWLGiftSelection selection;
  selection.setCatalogue({gift(R"({"id": 3, "n_bars": 10, "n_max": 5})")});
  selection.setOwnedGoldBars(20);
  ASSERT_EQ(selection.tap(0), Tap::added);
  ASSERT_EQ(selection.tap(0), Tap::added);
  ASSERT_EQ(selection.tap(0), Tap::refusedBalance);

  // The lambda refers to selection, which is declared earlier and therefore outlives the observer
  // variable. totalOf gives nothing for a notification without a total, and the balance is then
  // left alone.
  auto observer = center.addObserver(KWLPropertyGoldBarNumberUpdateNotification, [&](const foundation::Notification& n) {
    if (auto total = KWLGoldBarNumberUpdate::totalOf(n)) selection.applyPurchasedTotal(*total);
  });
  center.post(KWLPropertyGoldBarNumberUpdateNotification);  // without a total: ignored
  EXPECT_EQ(selection.availableGoldBars(), 0);
  KWLGoldBarNumberUpdate::post(320, center);
  EXPECT_EQ(selection.availableGoldBars(), 300);
  // The same tap was refused at 0 bars. Now it is the third of at most five, so neither the
  // balance nor the limit stands in its way.
  EXPECT_EQ(selection.tap(0), Tap::added);
}

}  // namespace
