#pragma once
// The gift lines' root view: it lets touches through where it shows nothing. It never takes
// a touch itself; its subviews take theirs as usual, also where they reach past its bounds
// (the full-screen layer of precious gifts). Main queue only.
#include "platform/ui/View.h"

class KWLGiftDanmakuHitView : public ui::View {
 public:
  using ui::View::View;
  ui::View* hitTest(ui::Point point) override;
};
