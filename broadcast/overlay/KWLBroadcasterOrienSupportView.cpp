#include "broadcast/overlay/KWLBroadcasterOrienSupportView.h"

#include <algorithm>

#include "broadcast/overlay/KWLBroadcastContainerHitTestView.h"
#include "platform/ui/Screen.h"
#include "room/KWLCommentUIMark.h"
#include "room/KWLSponsorsRankView.h"

namespace {
// An area: it holds views but answers no touch of its own.
class Area : public ui::View {
 public:
  using ui::View::View;
  bool pointInside(ui::Point point) const override { return kwl_subviewClaimsPoint(*this, point); }
};
}  // namespace

std::shared_ptr<KWLBroadcasterOrienSupportView> KWLBroadcasterOrienSupportView::broadcasterOrienSupportView() {
  return std::make_shared<KWLBroadcasterOrienSupportView>(ui::Screen::main().bounds());
}

KWLBroadcasterOrienSupportView::KWLBroadcasterOrienSupportView(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  for (auto& area : areas_) {
    area = std::make_shared<Area>(ui::Rect{});
    area->setBackgroundColor(ui::Color::clearColor());
    addSubview(area);
  }
  layoutSubviews();
}

bool KWLBroadcasterOrienSupportView::pointInside(ui::Point point) const {
  return kwl_subviewClaimsPoint(*this, point);
}

void KWLBroadcasterOrienSupportView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  const bool landscape = W > H;
  const double commentWidth = KWLCommentUIMark::shareInstance().commentUIWidth();
  const double commentHeight = landscape ? std::min(120.0, H * 0.3) : std::min(180.0, H * 0.28);
  const double commentBottom = H - kBottomBarHeight;
  const double commentTop = commentBottom - commentHeight;
  const double giftHeight = 2 * 66 + 10;  // the gift lines' two cards and the gap between them
  const double band = 80;
  fullScreenArea().setFrame(bounds());
  topInfoArea().setFrame({10, 20, std::max(0.0, W - 66), 44});
  closeButtonArea().setFrame({W - 46, 24, 36, 36});
  // Three 20-point avatars in 29-point slots, the gold bar and the arrow.
  sponsorArea().setFrame({10, 66, 3 * 29 + KWLSponsorsRankView::kTailWidth + 10, 30});
  outLinkArea().setFrame({W - 43, 66, 30, 30});
  marqueeAreaView().setFrame({0, 102, W, 36});
  voteArea().setFrame({W - 120, 146, 110, 130});
  peopleNumArea().setFrame({W - 112, commentBottom - 40, 100, 30});
  bottomControlArea().setFrame({0, commentBottom, W, kBottomBarHeight});
  commentArea().setFrame({5, commentTop, commentWidth, commentHeight});
  UserEnterArea().setFrame({10, commentTop - 30, 202, 24});
  giftDanmakuArea().setFrame({0, commentTop - 34 - giftHeight, std::min(300.0, W), giftHeight});
  advancedDanmakuAera().setFrame({0, std::max(140.0, commentTop - 34 - giftHeight - band - 4), W, band});
}
