#pragma once
// The broadcaster overlay's layout: thirteen empty areas whose frames it sets for portrait
// and for landscape; the overlay places its room views in them. No area takes touches of
// its own, and the view lets touches through like the overlay's root view, so only the
// hosted views and controls answer touches. Main queue only.
#include <array>
#include <memory>

#include "platform/ui/View.h"

class KWLBroadcasterOrienSupportView : public ui::View {
 public:
  // A new area view with the main screen's bounds.
  static std::shared_ptr<KWLBroadcasterOrienSupportView> broadcasterOrienSupportView();
  explicit KWLBroadcasterOrienSupportView(const ui::Rect& frame);

  ui::View& fullScreenArea() { return *areas_[0]; }
  ui::View& topInfoArea() { return *areas_[1]; }
  ui::View& sponsorArea() { return *areas_[2]; }
  ui::View& voteArea() { return *areas_[3]; }
  ui::View& commentArea() { return *areas_[4]; }
  ui::View& peopleNumArea() { return *areas_[5]; }
  ui::View& bottomControlArea() { return *areas_[6]; }
  ui::View& giftDanmakuArea() { return *areas_[7]; }
  ui::View& outLinkArea() { return *areas_[8]; }
  ui::View& UserEnterArea() { return *areas_[9]; }
  ui::View& advancedDanmakuAera() { return *areas_[10]; }
  ui::View& marqueeAreaView() { return *areas_[11]; }
  ui::View& closeButtonArea() { return *areas_[12]; }

  // Space kept free at the bottom for the overlay's buttons.
  static constexpr double kBottomBarHeight = 56;

  void layoutSubviews() override;
  bool pointInside(ui::Point point) const override;

 private:
  std::array<std::shared_ptr<ui::View>, 13> areas_;
};
