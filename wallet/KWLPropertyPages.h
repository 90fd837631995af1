#pragma once
// The four pages of the wallet screen, one per kind:
// - KWLPropertyGoldBarTableView: "可用金条" with the balance (counting up to a new one), the
//   packages on sale ("× N", description, "￥ price"), the tip; a tap hands the package to
//   the purchase entry (taps in the first second after it is set are ignored).
// - KWLPropertyTaiNoteTableView: "台券余额" with the available Tai notes and "累计收到台券…",
//   rows whose first opens the exchange for gold bars and whose second the cash-out.
// - KWLPropertyLikeTableView: "收到的赞" with the exchangeable likes and "累积收到…赞", the
//   four period rows, the button "升级为台券" and the tip.
// - KWLPropertyExpTableView: the level, the share of users overtaken, the points to the
//   next level and a badge that fills to the progress in the level; the point rows.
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

 protected:
  double footerExtraHeight() const override { return 94; }
  void layoutFooterExtra(ui::View& footer, double top) override;

 private:
  std::shared_ptr<ui::Button> button_;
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

 private:
  std::shared_ptr<ui::View> badge_;
  std::shared_ptr<KWLWaveCoreView> wave_;
  std::shared_ptr<ui::Label> levelLabel_;
  double progress_ = 0;
};
