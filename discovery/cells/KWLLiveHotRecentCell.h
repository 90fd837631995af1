#pragma once
// The "最近的直播" strip as a grid cell: the strip's content on a cover view that turns the
// highlight colour while the cell is touched. Main queue only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewCell.h"

class KWLRecentBroadcastersStrip;
class KWLUser;

class KWLLiveHotRecentCell : public ui::CollectionViewCell {
 public:
  static constexpr const char* kIdentifier = "liveHotRecentCellID";
  explicit KWLLiveHotRecentCell(std::string reuseIdentifier = kIdentifier);
  ~KWLLiveHotRecentCell() override;

  void recentCellUsers(const std::vector<std::shared_ptr<KWLUser>>* users);
  KWLRecentBroadcastersStrip& strip() { return *strip_; }
  ui::View& coverView() { return *coverView_; }

  void setHighlighted(bool highlighted) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> coverView_;
  std::unique_ptr<KWLRecentBroadcastersStrip> strip_;
};
