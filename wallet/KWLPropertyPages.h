#pragma once
// The four pages of the wallet screen, one per kind:
// - KWLPropertyGoldBarTableView: "可用金条" with the balance (counting up to a new one), the
//   packages on sale ("× N", description, "￥ price"), the tip; a tap hands the package to
//   the purchase entry (taps in the first second after it is set are ignored).
// - KWLPropertyTaiNoteTableView: "台券余额" with the available Tai notes and "累计收到台券…",
//   "购置金条" with today's notes (opens the exchange for gold bars) and "领微信红包" with
//   yesterday's (opens the cash-out).
// - KWLPropertyLikeTableView: "收到的赞" with the exchangeable likes and "累积收到…赞", the
//   four period rows, the button "升级为台券" (off for 1 s after a tap) and the tip; no
//   button before the data.
// - KWLPropertyExpTableView: a badge with the level and the progress in it ("25%") that a
//   wave fills, "我击败了 N% 用户", "距升级还需 N"; the point rows, each section's first
//   value yellow.
// Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "wallet/KWLPropertyPageTableView.h"

class KWLGoldBarPackage;
namespace ui {
class Button;
}

inline constexpr const char* KWLPropertyGoldBarUserAvailableGoldBarCountKey = "KWLPropertyGoldBarUserAvailableGoldBarCountKey";

class KWLPropertyGoldBarTableView : public KWLPropertyPageTableView {
 public:
  static std::shared_ptr<KWLPropertyGoldBarTableView> create();
  KWLPropertyGoldBarTableView();

  void setAvailableGoldBars(std::int64_t bars);  // no count
  void updateColdBarNum(std::int64_t bars);       // counts from the balance shown
  std::int64_t currentGoldBarNum() const { return current_; }
  void setGoldBarPackageModelArray(std::vector<std::shared_ptr<KWLGoldBarPackage>> packages);
  const std::vector<std::shared_ptr<KWLGoldBarPackage>>& goldBarPackageModelArray() const { return packages_; }
  void didSelectedGoldBarPackage(std::function<void(const std::shared_ptr<KWLGoldBarPackage>&)> block);

  long numberOfSections(ui::TableView&) override { return 1; }
  long numberOfRows(ui::TableView&, long) override { return static_cast<long>(packages_.size()); }
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 56; }

 protected:
  void configureCell(ui::TableViewCell& cell, ui::IndexPath path) override;
  void rowTapped(ui::IndexPath path) override;

 private:
  std::int64_t current_ = 0;
  std::vector<std::shared_ptr<KWLGoldBarPackage>> packages_;
  std::function<void(const std::shared_ptr<KWLGoldBarPackage>&)> selected_;
};

class KWLPropertyTaiNoteTableView : public KWLPropertyPageTableView {
 public:
  static std::shared_ptr<KWLPropertyTaiNoteTableView> create();
  KWLPropertyTaiNoteTableView();
  void setUserInfo(double available, double total);
  void updateTaiNoteNum(double available);
  double currentDisplayNumber() const { return current_; }
  void setExchangeGoldBarResponse(std::function<void()> f) { exchange_ = std::move(f); }
  void setCashoutResponse(std::function<void()> f) { cashout_ = std::move(f); }

 protected:
  void configureCell(ui::TableViewCell& cell, ui::IndexPath path) override;
  void rowTapped(ui::IndexPath path) override;

 private:
  double current_ = 0;
  std::function<void()> exchange_, cashout_;
};

class KWLPropertyLikeTableView : public KWLPropertyPageTableView {
 public:
  static std::shared_ptr<KWLPropertyLikeTableView> create();
  KWLPropertyLikeTableView();
  void setUserInfo(std::int64_t exchangeable, std::int64_t total);
  void updateLikesNum(std::int64_t exchangeable);
  void setCashoutLikeResponse(std::function<void()> f) { cashoutLike_ = std::move(f); }
  ui::Button& exchangeButton() { return *button_; }
  // The button's action: off for 1 s, then the exchange entry.
  void cashOutLikeAction();
  // With a text: the button above the tip. With anything else: the button alone. Until
  // the first call the page has no footer and so no button.
  void updateFooterInfo(const std::optional<std::string>& tip) override;

 protected:
  // Each section's first value in red, the others grey.
  void configureCell(ui::TableViewCell& cell, ui::IndexPath path) override;
  double footerExtraHeight() const override { return 94; }
  void layoutFooterExtra(ui::View& footer, double top) override;

 private:
  std::shared_ptr<ui::Button> button_;
  std::shared_ptr<foundation::Timer> buttonTimer_;
  std::function<void()> cashoutLike_;
};

class KWLWaveCoreView;

class KWLPropertyExpTableView : public KWLPropertyPageTableView {
 public:
  static std::shared_ptr<KWLPropertyExpTableView> create();
  KWLPropertyExpTableView();
  // Level, total points, points to the next level, share of users overtaken (0 to 1) and
  // progress within the level (0 to 1).
  void setUserExpInfo(std::int64_t level, std::int64_t total, std::int64_t toNext, double beaten, double progress);
  double waveProgress() const { return progress_; }
  ui::View& badge() { return *badge_; }
  KWLWaveCoreView& waveView() { return *wave_; }
  ui::Label& youBeatLabel() { return *youBeatLabel_; }
  ui::Label& beatedUserPercentLabel() { return *beatedUserPercentLabel_; }
  ui::Label& userLabel() { return *userLabel_; }
  ui::Label& toNextLevelLabel() { return *toNextLevelLabel_; }
  ui::Label& needExpNextLevelLabel() { return *needExpNextLevelLabel_; }
  ui::Label& userLevelLabel() { return *userLevelLabel_; }
  ui::Label& currentExpLabel() { return *currentExpLabel_; }

 protected:
  void configureCell(ui::TableViewCell& cell, ui::IndexPath path) override;

 private:
  std::shared_ptr<ui::View> badge_;
  std::shared_ptr<KWLWaveCoreView> wave_;
  std::shared_ptr<ui::Label> youBeatLabel_, beatedUserPercentLabel_, userLabel_, toNextLevelLabel_,
      needExpNextLevelLabel_, userLevelLabel_, currentExpLabel_;
  double progress_ = 0;
};
