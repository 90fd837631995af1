#pragma once
// The viewer overlay's layout: eleven empty areas whose frames it sets for portrait and
// for landscape; the overlay puts one room element in each. Main queue only.
#include <memory>

#include "platform/ui/View.h"

class KWLPlayerOrienSupportView : public ui::View {
 public:
  static std::shared_ptr<KWLPlayerOrienSupportView> orientationSupportView();
  explicit KWLPlayerOrienSupportView(const ui::Rect& frame);

  ui::View& fullAreaView() { return *areas_[0]; }
  ui::View& broadcasterInfoAreaView() { return *areas_[1]; }
  ui::View& peopleNumAreaView() { return *areas_[2]; }
  ui::View& outLinkAreaView() { return *areas_[3]; }
  ui::View& sopsorAreaView() { return *areas_[4]; }
  ui::View& voteAreaView() { return *areas_[5]; }
  ui::View& giftDanmakuAreaView() { return *areas_[6]; }
  ui::View& commentAreaView() { return *areas_[7]; }
  ui::View& inputAreaView() { return *areas_[8]; }
  ui::View& userEnterLiveAreaView() { return *areas_[9]; }
  ui::View& advanceDanmakuAreaView() { return *areas_[10]; }
  // The external-link area's distance from the right edge (by the app variant).
  double outLinkTrailingCons() const { return outLinkTrailing_; }

  void layoutSubviews() override;
  // Touches pass through where no element takes them.
  ui::View* hitTest(ui::Point point) override;

 private:
  std::shared_ptr<ui::View> areas_[11];
  double outLinkTrailing_ = 0;
};
