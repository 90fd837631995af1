/*
 * Divides the room overlay into transparent areas and places them from the current bounds, so a
 * rotation only needs another layout pass. The constructor creates the areas with empty frames and
 * layoutSubviews sizes them. The lower ones are stacked upwards from the input bar, the upper ones
 * hang from the top edge at fixed offsets. Touches that land on no element fall through both the
 * areas and this view.
 */
#include "player/KWLPlayerOrienSupportView.h"

#include <algorithm>

#include "app/core/KWLAppKey.h"
#include "platform/ui/Screen.h"
#include "room/KWLCommentUIMark.h"
#include "room/KWLPlayerInputBar.h"

namespace {
// An area that lets touches through where it has no element.
class Area : public ui::View {
 public:
  using ui::View::View;
  ui::View* hitTest(ui::Point point) override {
    ui::View* hit = ui::View::hitTest(point);
    return hit == this ? nullptr : hit;
  }
};
}  // namespace

std::shared_ptr<KWLPlayerOrienSupportView> KWLPlayerOrienSupportView::orientationSupportView() {
  return std::make_shared<KWLPlayerOrienSupportView>(ui::Screen::main().bounds());
}

KWLPlayerOrienSupportView::KWLPlayerOrienSupportView(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  for (auto& area : areas_) {
    area = std::make_shared<Area>(ui::Rect{});
    area->setBackgroundColor(ui::Color::clearColor());
    addSubview(area);
  }
  if (KWLAppKey::isPrimary() || KWLAppKey::isSecondary()) {
    // Distance of the link button from the right edge: at a width of 375, 10 puts its left side at
    // 335 and 30 at 315. With no key matching, the member keeps its initial value.
    outLinkTrailing_ = 10;
  } else if (KWLAppKey::isThird() || KWLAppKey::isFourth()) {
    outLinkTrailing_ = 30;
  }
}

void KWLPlayerOrienSupportView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  const bool landscape = W > H;
  const double input = KWLPlayerInputBar::kHeight;
  const double commentWidth = KWLCommentUIMark::shareInstance().commentUIWidth();
  // A height of 667 in portrait gives 200 (the cap), 375 in landscape gives 131.25. Equal sides
  // count as portrait.
  const double commentHeight = landscape ? std::min(140.0, H * 0.35) : std::min(200.0, H * 0.3);
  const double commentTop = H - input - commentHeight;
  fullAreaView().setFrame(bounds());
  broadcasterInfoAreaView().setFrame({10, 26, std::min(220.0, W - 130), 36});
  // The screen's close button (38 points square, 26 from the top) and its watermark hold the
  // top right corner, so the viewer count sits under them.
  peopleNumAreaView().setFrame({W - 110, 66, 100, 24});
  outLinkAreaView().setFrame({W - outLinkTrailing_ - 30, 96, 30, 30});
  sopsorAreaView().setFrame({10, 70, std::min(220.0, W - 60), 30});
  voteAreaView().setFrame({W - 120, 134, 110, 130});
  const double giftHeight = 2 * 66 + 10;  // the gift lines' two cards and the gap between them
  giftDanmakuAreaView().setFrame({0, commentTop - giftHeight, std::min(300.0, W), giftHeight});
  commentAreaView().setFrame({5, commentTop, commentWidth, commentHeight});
  inputAreaView().setFrame({0, H - input, W, input});
  userEnterLiveAreaView().setFrame({10, commentTop - 28, 202, 24});
  const double band = 80;
  // Sits 5 points above the gift lines but never higher than 110, a limit that takes over once
  // commentTop falls below 337 (142 + 80 + 5 + 110).
  advanceDanmakuAreaView().setFrame({0, std::max(110.0, commentTop - giftHeight - band - 5), W, band});
}

ui::View* KWLPlayerOrienSupportView::hitTest(ui::Point point) {
  ui::View* hit = ui::View::hitTest(point);
  return hit == this ? nullptr : hit;
}
