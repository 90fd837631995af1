/*
 * Sizes a wrapped label to its text, centres it over the anchor within the container's side
 * margins, and schedules its removal on a timer.
 */
#include "broadcast/KWLBroadcastPopTip.h"

#include <algorithm>
#include <functional>

#include "app/ui/KWLConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kMaxWidth = 90;
constexpr double kPadding = 8;
constexpr double kOffset = 3;
constexpr double kEdgeMargin = 3;
}  // namespace

std::shared_ptr<ui::Label> kwl_showBroadcastPopTip(ui::View& container, const ui::Rect& anchor, const std::string& text,
                                                   double seconds, std::function<void()> removed) {
  auto tip = std::make_shared<ui::Label>();
  tip->setText(text);
  tip->setFont(KWLConfig::baseRegularFontWithSize(14));
  tip->setTextColor(ui::Color::whiteColor());
  tip->setTextAlignment(ui::TextAlignment::Center);
  tip->setNumberOfLines(0);
  tip->setPreferredMaxLayoutWidth(kMaxWidth - 2 * kPadding);
  tip->setBackgroundColor(ui::Color::rgb255(38, 39, 40, 0.8));
  tip->layer().setCornerRadius(8);
  tip->setClipsToBounds(true);
  const ui::Size size = tip->intrinsicContentSize();
  const double width = std::min(kMaxWidth, size.width + 2 * kPadding);
  const double height = size.height + 2 * kPadding;
  double x = anchor.midX() - width / 2;
  // The side margins win over centring: in a container 320 wide, a 90-wide tip for a button
  // centred at 310 would start at 265 and is pulled back to 227, leaving 3 points at the right.
  x = std::max(kEdgeMargin, std::min(x, container.bounds().size.width - width - kEdgeMargin));
  tip->setFrame({x, anchor.minY() - kOffset - height, width, height});
  container.addSubview(tip);
  // The timer's block owns the label, so the tip lasts its full time even when the caller drops
  // the returned pointer.
  foundation::afterSeconds(seconds, [tip, removed = std::move(removed)] {
    tip->removeFromSuperview();
    if (removed) removed();
  });
  return tip;
}
